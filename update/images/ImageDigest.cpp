/*
 * Looks up the bytes an update would send for one image code and has the image source hash them,
 * so digests it already holds are reused.
 */
#include "update/images/ImageDigest.h"

#include "update/images/ImageSource.h"

namespace {

constexpr char kDualImage = '*';

ImagePartDigest ResourceDigest(const CImageSource& images, std::string_view typeName, int id) {
    const auto bytes = images.ResourceImage(typeName, id);
    return {std::string(typeName),
            bytes && !bytes->empty() ? images.Sha256Of(*bytes) : std::string()};
}

}  // namespace

std::vector<ImagePartDigest> ImageDigests(const CImageSource& images, char image) {
    if (image == kDualImage) {
        return {ResourceDigest(images, kPxa271ResourceType, kPxa271ResourceId),
                ResourceDigest(images, kFpgaResourceType, kFpgaResourceId)};
    }
    // Other codes get an empty list here, because Embedded would assert on them in a debug build.
    if (image < 'A' || image > 'N') {
        return {};
    }
    const EmbeddedImage& embedded = images.Embedded(image);
    return {{std::string(1, image), images.Sha256Of({embedded.bytes, embedded.lengthWord})}};
}
