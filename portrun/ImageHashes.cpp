/*
 * Records in a port's status the digests and the signature of the images its update uses, and
 * writes them out as JSON fields or as plain lines. NoteImageDigests has to run once the identity
 * is known and before AddImageFields, which reads the stored digests and computes none.
 */
#include "portrun/ImageHashes.h"

#include "portrun/JsonWriter.h"
#include "portrun/RunWords.h"

void NoteImageDigests(PortRunStatus& status, const CImageSource& images) {
    // Without an identity no image is named, and whatever the status held before stays as it was.
    if (!status.identity) {
        return;
    }
    status.imageDigests = ImageDigests(images, status.identity->image);
    // The signature is copied into the status, so no pointer into the image source is kept.
    const ImageSignature* signature = images.Signature();
    status.imageSignature =
        signature != nullptr ? std::optional<ImageSignature>(*signature) : std::nullopt;
}

std::string ImageSha256Json(const std::vector<ImagePartDigest>& digests) {
    CJsonArray list;
    for (const ImagePartDigest& part : digests) {
        // A part without a digest still takes its place in the array, so the second item remains
        // the second part.
        list.AddRaw(part.sha256.empty() ? std::string("null") : JsonString(part.sha256));
    }
    return list.Text();
}

std::vector<std::string> ImageSha256Lines(const std::vector<ImagePartDigest>& digests) {
    std::vector<std::string> lines;
    for (const ImagePartDigest& part : digests) {
        lines.push_back(part.part + " sha256 " + (part.sha256.empty() ? "-" : part.sha256));
    }
    return lines;
}

void AddImageSignature(CJsonObject& object, const std::optional<ImageSignature>& signature) {
    // Both keys are written either way, so a reader finds the same fields in each line.
    if (signature) {
        object.Add("key_id", signature->keyId).Add("release", signature->release);
    } else {
        object.AddNull("key_id").AddNull("release");
    }
}

void AddImageFields(CJsonObject& object, const PortRunStatus& status) {
    const UpdateIdentity& id = *status.identity;
    object.Add("label", id.label)
        .Add("image", ImageName(status))
        .Add("baud", id.baudRate)
        .Add("blocks", id.blocks)
        .Add("bytes", id.bytes)
        .AddRaw("sha256", ImageSha256Json(status.imageDigests));
    AddImageSignature(object, status.imageSignature);
}
