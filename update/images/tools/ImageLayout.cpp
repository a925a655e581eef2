/*
 * Turns the rows of the layout tables into file names and byte counts, so that the generator and
 * the checker work from the same figures.
 */
#include "update/images/tools/ImageLayout.h"

namespace imagetool {

std::string RecordImageFileName(char letter) {
    return std::string("image_") + letter + ".bin";
}

bool IsFirmwareFileName(std::string_view name) {
    if (name == kLengthsFileName) {
        return true;
    }
    for (const ResourceImageLayout& layout : kResourceImages) {
        if (name == layout.fileName) {
            return true;
        }
    }
    for (const RecordImageLayout& layout : kRecordImages) {
        if (name == RecordImageFileName(layout.letter)) {
            return true;
        }
    }
    return false;
}

// Image D gives (0 + 605) * 129 = 78,045 here, and StoredSize adds 6 * 129 for 78,819; for the
// other images the two are equal.
std::uint32_t LengthWord(const RecordImageLayout& layout) {
    return (layout.id25Records + layout.id24Records) * kRecordSize;
}

std::uint32_t StoredSize(const RecordImageLayout& layout) {
    return LengthWord(layout) + layout.unsentRecords * kRecordSize;
}

}  // namespace imagetool
