#pragma once
// What every port of a station is run with, however the station was started (`velnor station`'s
// options, a station window's settings).

#include <chrono>
#include <string>
#include <vector>

#include "update/images/ImageSource.h"

struct StationOptions {
    // The bound on each block's acknowledgement.
    std::chrono::milliseconds blockAckWait{10'000};
    // The bound on the completion reply after the last block of a dual-mode update.
    std::chrono::milliseconds completionWait{300'000};
    // The boards a receiver may report, normalised; empty: any board in the catalogue.
    std::vector<std::string> expectedBoards;
    // The images the updates send; they must outlive the station.
    const CImageSource* images = &BuiltInImages();
};
