/*
 * Hands out record and resource images, either the ones linked into the program or replacements
 * set by a front end. Lookups in CImageSource load an atomic pointer and use the built-in table or
 * module when it is null. The setters publish only a pointer, so what it points to must be
 * complete before the call and stay alive afterwards. Replacing record or resource images also
 * empties the digest cache that Sha256Of fills, since that cache knows spans only by address and
 * size.
 */
#include "update/images/ImageSource.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cassert>
#include <cstddef>

#include "update/images/FirmwareResourceSymbols.h"
#include "update/images/Sha256.h"

// The record images, embedded by velnor_embed_record_images (cmake/VelnorImages.cmake).
#define VELNOR_RECORD_IMAGE_SYMBOLS(letter)                \
    extern "C" {                                           \
    VELNOR_EMBEDDED_BYTES velnor_image_##letter##_begin[]; \
    VELNOR_EMBEDDED_BYTES velnor_image_##letter##_end[];   \
    }

VELNOR_RECORD_IMAGE_SYMBOLS(A)
VELNOR_RECORD_IMAGE_SYMBOLS(B)
VELNOR_RECORD_IMAGE_SYMBOLS(C)
VELNOR_RECORD_IMAGE_SYMBOLS(D)
VELNOR_RECORD_IMAGE_SYMBOLS(E)
VELNOR_RECORD_IMAGE_SYMBOLS(F)
VELNOR_RECORD_IMAGE_SYMBOLS(G)
VELNOR_RECORD_IMAGE_SYMBOLS(H)
VELNOR_RECORD_IMAGE_SYMBOLS(I)
VELNOR_RECORD_IMAGE_SYMBOLS(J)
VELNOR_RECORD_IMAGE_SYMBOLS(K)
VELNOR_RECORD_IMAGE_SYMBOLS(L)
VELNOR_RECORD_IMAGE_SYMBOLS(M)
VELNOR_RECORD_IMAGE_SYMBOLS(N)

// The program's own copy of the two resource images.
VELNOR_FIRMWARE_RESOURCE_SYMBOLS(velnor_builtin)

namespace {

constexpr std::size_t kImageCount = 14;
constexpr char kFirstLetter = 'A';
constexpr char kLastLetter = 'N';

// Written by the build's firmware check, which passes only images whose length word is a
// multiple of 129 and not above the stored size.
constexpr std::array<std::uint32_t, kImageCount> kLengthWords = {
#include "update/images/ImageLengths.inc"
};

struct Stored {
    const std::uint8_t* begin;
    const std::uint8_t* end;
};

#define VELNOR_STORED(letter)                                      \
    Stored {                                                       \
        velnor_image_##letter##_begin, velnor_image_##letter##_end \
    }

// The order must stay A to N: the position is both the letter's offset from 'A' and the index of
// its length in kLengthWords.
const std::array<Stored, kImageCount> kStored = {
    VELNOR_STORED(A), VELNOR_STORED(B), VELNOR_STORED(C), VELNOR_STORED(D), VELNOR_STORED(E),
    VELNOR_STORED(F), VELNOR_STORED(G), VELNOR_STORED(H), VELNOR_STORED(I), VELNOR_STORED(J),
    VELNOR_STORED(K), VELNOR_STORED(L), VELNOR_STORED(M), VELNOR_STORED(N),
};

#undef VELNOR_STORED

// Subtracts the addresses as integers, since subtracting pointers that do not belong to one array
// is undefined in C++.
std::uint32_t Distance(const std::uint8_t* begin, const std::uint8_t* end) {
    // begin and end are two symbols of one assembler object, not one C++ array.
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(end) -
                                      reinterpret_cast<std::uintptr_t>(begin));
}

// Builds the table on the first call. Initialization of a function-local static is thread-safe, so
// several threads may make that first call together, and the returned reference stays valid.
const std::array<EmbeddedImage, kImageCount>& Images() {
    static const std::array<EmbeddedImage, kImageCount> images = [] {
        std::array<EmbeddedImage, kImageCount> table{};
        for (std::size_t i = 0; i < kImageCount; ++i) {
            const std::uint32_t storedSize = Distance(kStored[i].begin, kStored[i].end);
            assert(kLengthWords[i] <= storedSize);
            // The build's check rules this out; should a stale table ever slip through, the
            // transfer still never reads past the stored bytes.
            table[i] = {kStored[i].begin, std::min(kLengthWords[i], storedSize), storedSize};
        }
        return table;
    }();
    return images;
}

class CBuiltInResourceModule final : public IResourceModule {
public:
    std::span<const std::uint8_t> FindResource(std::string_view typeName, int id) const override {
        if (typeName == kPxa271ResourceType && id == kPxa271ResourceId) {
            return VELNOR_FIRMWARE_RESOURCE_SPAN(velnor_builtin, pxa271);
        }
        if (typeName == kFpgaResourceType && id == kFpgaResourceId) {
            return VELNOR_FIRMWARE_RESOURCE_SPAN(velnor_builtin, fpga);
        }
        return {};
    }
};

}  // namespace

const EmbeddedImage& GetEmbeddedImage(char letter) {
    // Static, so the reference returned for an unknown letter does not dangle. Its zero length
    // makes RecordImage yield an empty span.
    static constexpr EmbeddedImage kEmpty{nullptr, 0, 0};
    const bool known = letter >= kFirstLetter && letter <= kLastLetter;
    assert(known && "embedded images are 'A' to 'N'");
    if (!known) {
        return kEmpty;
    }
    return Images()[static_cast<std::size_t>(letter - kFirstLetter)];
}

const IResourceModule& BuiltInResourceModule() {
    static const CBuiltInResourceModule module;
    return module;
}

const CImageSource& BuiltInImages() {
    static const CImageSource source;
    return source;
}

void CImageSource::SetResourceModule(const IResourceModule* module) {
    // The release store pairs with the acquire load in ResourceImage: a thread that sees the new
    // pointer also sees what was written to the module before this call.
    activeModule_.store(module, std::memory_order_release);
    ForgetDigests();
}

void CImageSource::SetRecordImages(const std::array<EmbeddedImage, kImageCount>* images) {
    externalImages_.store(images, std::memory_order_release);
    ForgetDigests();
}

void CImageSource::SetSignature(const ImageSignature* signature) {
    // The digests are kept, because a signature only describes the images and changes none of
    // their bytes.
    signature_.store(signature, std::memory_order_release);
}

std::string CImageSource::Sha256Of(std::span<const std::uint8_t> bytes) const {
    // The size is part of the key because two spans can start at the same address: the first 129
    // bytes of an image and the whole image need separate digests.
    const std::pair key(bytes.data(), bytes.size());
    {
        std::lock_guard hold(digestsMutex_);
        if (const auto found = digests_.find(key); found != digests_.end()) {
            return found->second;
        }
    }
    // Hashed without the lock, so other threads can still look up digests meanwhile. Two threads
    // may then hash the same span; emplace keeps the first entry, and both return equal text.
    std::string digest = Sha256Hex(bytes);
    std::lock_guard hold(digestsMutex_);
    digests_.emplace(key, digest);
    return digest;
}

void CImageSource::ForgetDigests() {
    std::lock_guard hold(digestsMutex_);
    digests_.clear();
}

const EmbeddedImage& CImageSource::Embedded(char letter) const {
    const auto* images = externalImages_.load(std::memory_order_acquire);
    // The range test guards the index into the replacement table: 'C' gives 2 and 'N' gives 13. A
    // letter outside it goes on to GetEmbeddedImage, which asserts or returns the empty image.
    if (images != nullptr && letter >= kFirstLetter && letter <= kLastLetter) {
        return (*images)[static_cast<std::size_t>(letter - kFirstLetter)];
    }
    return GetEmbeddedImage(letter);
}

std::span<const std::uint8_t> CImageSource::RecordImage(char letter) const {
    const EmbeddedImage& image = Embedded(letter);
    return {image.bytes, image.lengthWord};
}

std::optional<std::span<const std::uint8_t>> CImageSource::ResourceImage(std::string_view typeName,
                                                                         int id) const {
    const IResourceModule* module = activeModule_.load(std::memory_order_acquire);
    const IResourceModule& source = module != nullptr ? *module : BuiltInResourceModule();
    const std::span<const std::uint8_t> bytes = source.FindResource(typeName, id);
    // An empty span is how a module reports a missing resource, so a resource of zero length
    // counts as missing too.
    if (bytes.empty()) {
        return std::nullopt;
    }
    return bytes;
}
