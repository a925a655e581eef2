#pragma once
// The Station group of the settings file Dovrel.conf: what the station window keeps between
// runs, set in the window.
//
//   [Station]
//   Folder=/srv/firmware/6.5.2     the firmware folder (empty: the built-in images); checked
//                                  with the Firmware group's TrustedKey, as everywhere
//   Log=/srv/records/bench-3.jsonl the record of every update
//   Operator=Li Wei                who runs the bench
//   Lot=L2026-118                  the lot being updated
//   ExpectBoards=1903,1955         the boards this bench takes (codes separated by commas);
//                                  empty: any board of the catalogue
//   Language=zh                    en or zh; empty: from the locale
//   SuccessSound=1                 a sound on every pass too, not only on failures
//
// Threads: builds its own settings objects, so any one thread may call it; needs no
// application object.

#include <string>

struct StationSettings {
    std::string folder;
    std::string log;
    std::string operatorName;
    std::string lot;
    std::string expectBoards;
    std::string language;
    bool successSound = false;
};

StationSettings ReadStationSettings();
// Writes every entry; returns the error, empty when the file holds them.
std::string WriteStationSettings(const StationSettings& settings);
