#pragma once
// What every port of a station is run with, however the station was started (`velnor station`'s
// options, a station window's settings).

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "update/images/ImageSource.h"

// A KEY=VALUE a record carries (`--tag`; the operator and the lot in a window).
using StationTag = std::pair<std::string, std::string>;

struct StationOptions {
    // The bound on each block's acknowledgement.
    std::chrono::milliseconds blockAckWait{10'000};
    // The bound on the completion reply after the last block of a dual-mode update.
    std::chrono::milliseconds completionWait{300'000};
    // The boards a receiver may report, normalised; empty: any board in the catalogue.
    std::vector<std::string> expectedBoards;
    // The tool that writes the records, as the program knows it: "6.5.2", and the commit it was
    // built from ("3a5679e"; empty when unknown).
    std::string toolVersion;
    std::string toolCommit;
    // Written into every record, in this order; keys are plain words (StationTagKeyError).
    std::vector<StationTag> tags;
    // The program run after each record is synced, and its arguments (no shell); empty: none.
    std::vector<std::string> resultHook;
    // How long it may run before it is killed.
    std::chrono::milliseconds resultHookWait{30'000};
    // The images the updates send; they must outlive the station.
    const CImageSource* images = &BuiltInImages();
};

// Why `key` cannot name a tag (empty when it can): a plain word of letters, digits, '_' and '-',
// starting with a letter, at most 32 characters.
std::string StationTagKeyError(const std::string& key);
