#include "update/images/ImageDigest.h"

#include <map>
#include <mutex>
#include <utility>

#include "update/images/ImageSource.h"
#include "update/images/Sha256.h"

namespace {

constexpr char kDualImage = '*';

// Images never change while they are handed out, and a megabyte takes milliseconds to hash:
// each span is hashed once. Keyed by where the bytes are and how many, so images replaced
// (--firmware, a language library) are hashed afresh.
std::string CachedSha256(std::span<const std::uint8_t> bytes) {
    static std::mutex mutex;
    static std::map<std::pair<const std::uint8_t*, std::size_t>, std::string> digests;
    const std::pair key(bytes.data(), bytes.size());
    {
        std::lock_guard hold(mutex);
        if (const auto found = digests.find(key); found != digests.end()) {
            return found->second;
        }
    }
    std::string digest = Sha256Hex(bytes);
    std::lock_guard hold(mutex);
    digests.emplace(key, digest);
    return digest;
}

ImagePartDigest ResourceDigest(std::string_view typeName, int id) {
    const auto bytes = CImageSource::Instance().ResourceImage(typeName, id);
    return {std::string(typeName), bytes && !bytes->empty() ? CachedSha256(*bytes) : std::string()};
}

}  // namespace

std::vector<ImagePartDigest> ImageDigests(char image) {
    if (image == kDualImage) {
        return {ResourceDigest(kPxa271ResourceType, kPxa271ResourceId),
                ResourceDigest(kFpgaResourceType, kFpgaResourceId)};
    }
    if (image < 'A' || image > 'N') {
        return {};
    }
    const EmbeddedImage& embedded = CImageSource::Instance().Embedded(image);
    return {{std::string(1, image), CachedSha256({embedded.bytes, embedded.lengthWord})}};
}
