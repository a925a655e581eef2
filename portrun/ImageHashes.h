#pragma once
// The SHA-256 of the image bytes an update sends, as the command line prints them: so that what
// went into a receiver can be traced to a file (`sha256sum image_H.bin`).
//
// Any thread (the digests are computed once per image, see update/images/ImageDigest.h).

#include <string>
#include <vector>

class CJsonObject;

// ["<hex>"] for an image A..N, ["<PXA271 hex>","<FPGA hex>"] for the two-part update ('*'),
// in the order sent; a missing part is null.
std::string ImageSha256Json(char image);

// One line per part: "H sha256 <hex>", "PXA271 sha256 <hex>" ...
std::vector<std::string> ImageSha256Lines(char image);

// "key_id" and "release" (the trusted comment) of the signed folder the images came from; both
// null for the built-in images or a folder taken without a trusted key.
void AddImageSignature(CJsonObject& object);
