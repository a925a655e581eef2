#include "portrun/ImageHashes.h"

#include "portrun/JsonWriter.h"
#include "update/images/ImageDigest.h"
#include "update/images/ImageSource.h"

std::string ImageSha256Json(char image) {
    CJsonArray list;
    for (const ImagePartDigest& part : ImageDigests(image)) {
        list.AddRaw(part.sha256.empty() ? std::string("null") : JsonString(part.sha256));
    }
    return list.Text();
}

std::vector<std::string> ImageSha256Lines(char image) {
    std::vector<std::string> lines;
    for (const ImagePartDigest& part : ImageDigests(image)) {
        lines.push_back(part.part + " sha256 " + (part.sha256.empty() ? "-" : part.sha256));
    }
    return lines;
}

void AddImageSignature(CJsonObject& object) {
    if (const ImageSignature* signature = CImageSource::Instance().Signature()) {
        object.Add("key_id", signature->keyId).Add("release", signature->release);
    } else {
        object.AddNull("key_id").AddNull("release");
    }
}
