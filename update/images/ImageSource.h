#pragma once

// The firmware images the program carries: fourteen record images, A to N, and two raw resource
// images, "PXA271" (id 157) and "FPGA" (id 158), which the dual mode sends one after the other.
// All bytes are built into the program and never change or move, so callers keep plain pointers
// and spans for the whole run. Nothing is read from files here: a firmware folder is read by
// CFirmwareFolder (FirmwareFolder.h), which hands its images in as below.
//
// A record image is a run of 129-byte records: the record id byte (25 or 24), then one 128-byte
// data block. The build checks every image's structure before embedding it; see
// docs/firmware.md.
//
// A front end may replace the record images for a run with images read from files and checked
// by the same checker the build uses (SetRecordImages), and the resource images with a resource
// module of its own (SetResourceModule); a folder that passed its signature check also names
// its key and release (SetSignature), for the records of what went into a receiver.
//
// Threads: every function here may be called from any thread. The setters are meant for
// start-up, before a transfer reads an image.

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "update/engine/ImageSupply.h"

struct EmbeddedImage {
    const std::uint8_t* bytes;  // the stored array
    std::uint32_t lengthWord;   // bytes the transfer takes (record id bytes included)
    std::uint32_t storedSize;   // bytes stored; may be longer than lengthWord (image D)
};

// Image 'A' to 'N'; any other letter is a programming error (assert) — return a reference to
// an empty image in release builds.
const EmbeddedImage& GetEmbeddedImage(char letter);

// A module that supplies resources by type name and numeric id: the program's own built-in
// module, or the language library when one is loaded.
class IResourceModule {
public:
    virtual ~IResourceModule() = default;
    // The resource's bytes, or an empty span when the module lacks it.
    virtual std::span<const std::uint8_t> FindResource(std::string_view typeName, int id) const = 0;
};

// The program's own module: "PXA271" 157 and "FPGA" 158 (type names compared exactly). Any
// other pair of type name and id is lacking.
const IResourceModule& BuiltInResourceModule();

// What the signature of a signed firmware folder said about the images it supplied, for the
// records and events that name what went into a receiver.
struct ImageSignature {
    std::string keyId;    // the minisign key id, as minisign prints it
    std::string release;  // the signature's trusted comment
};

// Read-only access to every image for the whole run. A front end that changes the images (a
// language library, --firmware) owns one, fills it at start-up and hands it to its sessions and
// to whatever names the images' digests; BuiltInImages() is the one that never changes.
class CImageSource final : public IImageSupply {
public:
    CImageSource() = default;
    ~CImageSource() override = default;

    CImageSource(const CImageSource&) = delete;
    CImageSource& operator=(const CImageSource&) = delete;

    // The module that now supplies resources; nullptr restores the built-in one. No fall-back:
    // a resource the active module lacks is missing. The caller keeps the module alive until
    // it is replaced, and spans handed out from it stay valid only as long as the module does.
    void SetResourceModule(const IResourceModule* module);

    // Images 'A' to 'N' in order, used instead of the built-in ones; nullptr restores those. The
    // caller keeps the table and the bytes it points to alive until it is replaced, and checks
    // every image first (lengthWord not above storedSize, whole records).
    void SetRecordImages(const std::array<EmbeddedImage, 14>* images);

    // The signature of the images now handed out, or nullptr (built-in images, or a folder taken
    // without a trusted key). The caller keeps it alive until it is replaced.
    void SetSignature(const ImageSignature* signature);
    const ImageSignature* Signature() const { return signature_.load(std::memory_order_acquire); }

    // The module set by SetResourceModule; nullptr while the built-in one is in use.
    const IResourceModule* ResourceModule() const {
        return activeModule_.load(std::memory_order_acquire);
    }

    const EmbeddedImage& Embedded(char letter) const;
    // The bytes of Embedded(letter) the transfer takes (its length word).
    std::span<const std::uint8_t> RecordImage(char letter) const override;

    // Empty optional when the active module lacks the resource.
    std::optional<std::span<const std::uint8_t>> ResourceImage(std::string_view typeName,
                                                               int id) const override;

    // The SHA-256 of `bytes`, a span this source handed out, as lower-case hex. Images never
    // change while they are handed out, and a megabyte takes milliseconds to hash: each span is
    // hashed once, until the images are replaced.
    std::string Sha256Of(std::span<const std::uint8_t> bytes) const;

private:
    void ForgetDigests();

    // Read on any thread, replaced at start-up; nullptr means the built-in module.
    std::atomic<const IResourceModule*> activeModule_{nullptr};
    // Likewise for the record images; nullptr means the embedded ones.
    std::atomic<const std::array<EmbeddedImage, 14>*> externalImages_{nullptr};
    std::atomic<const ImageSignature*> signature_{nullptr};
    // Digests of the spans handed out since the images were last replaced, by where the bytes
    // are and how many: a replaced folder's buffer may be reused at the same address.
    mutable std::mutex digestsMutex_;
    mutable std::map<std::pair<const std::uint8_t*, std::size_t>, std::string> digests_;
};

// The images built into the program, in a source nobody can change.
const CImageSource& BuiltInImages();
