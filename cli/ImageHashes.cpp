/*
 * Formats the SHA-256 digests of an image's parts, as a JSON array or as text lines, in the order
 * ImageDigests gives them.
 */
#include "cli/ImageHashes.h"

#include "cli/JsonWriter.h"
#include "update/images/ImageDigest.h"

std::string ImageSha256Json(char image) {
    std::string list = "[";
    for (const ImagePartDigest& part : ImageDigests(image)) {
        // A size of 1 is just the opening bracket, so the first part gets no comma; no parts give
        // "[]".
        if (list.size() > 1) {
            list += ',';
        }
        list += part.sha256.empty() ? std::string("null") : JsonString(part.sha256);
    }
    return list + "]";
}

std::vector<std::string> ImageSha256Lines(char image) {
    std::vector<std::string> lines;
    for (const ImagePartDigest& part : ImageDigests(image)) {
        lines.push_back(part.part + " sha256 " + (part.sha256.empty() ? "-" : part.sha256));
    }
    return lines;
}
