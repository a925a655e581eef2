#pragma once
// The SHA-256 of the image bytes an update sends, as the command line and the records print
// them: so that what went into a receiver can be traced to a file (`sha256sum image_H.bin`).
// The digests and the signature are taken when a receiver is identified, from the image source
// its update sends from, and kept in its PortRunStatus.
//
// Any thread.

#include <optional>
#include <string>
#include <vector>

#include "portrun/PortRunStatus.h"
#include "update/images/ImageDigest.h"
#include "update/images/ImageSource.h"

class CJsonObject;

// Keeps in `status` the digests of the image its identity names and the signature of the folder
// the images came from, as `images` hands them out now.
void NoteImageDigests(PortRunStatus& status, const CImageSource& images);

// ["<hex>"] for an image A..N, ["<PXA271 hex>","<FPGA hex>"] for the two-part update ('*'),
// in the order sent; a missing part is null.
std::string ImageSha256Json(const std::vector<ImagePartDigest>& digests);

// One line per part: "H sha256 <hex>", "PXA271 sha256 <hex>" ...
std::vector<std::string> ImageSha256Lines(const std::vector<ImagePartDigest>& digests);

// "key_id" and "release" (the trusted comment) of the signed folder the images came from; both
// null for the built-in images or a folder taken without a trusted key.
void AddImageSignature(CJsonObject& object, const std::optional<ImageSignature>& signature);

// What the JSON lines say of the image an identified receiver's update sends: "label", "image",
// "baud", "blocks", "bytes", "sha256", then the signature's fields. `status` has an identity
// with an image.
void AddImageFields(CJsonObject& object, const PortRunStatus& status);
