#pragma once
// The SHA-256 of the image bytes an update sends, as an image source hands them out now (the
// built-in images, or those of --firmware, or the language library's resources): for an image
// 'A'..'N' its first lengthWord bytes (the bytes the transfer takes, record id bytes included);
// for the two-part update '*' the "PXA271" resource, then the "FPGA" resource, in the order
// they are sent.
//
// Threads: any; the images must not be replaced meanwhile (CImageSource).

#include <string>
#include <vector>

class CImageSource;

struct ImagePartDigest {
    std::string part;    // "A".."N", "PXA271", "FPGA"
    std::string sha256;  // 64 lower-case hex digits; empty when the part is missing
};

std::vector<ImagePartDigest> ImageDigests(const CImageSource& images, char image);
