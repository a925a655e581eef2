#pragma once
// The Firmware group of the settings file Dovrel.conf, read by every front end:
//
//   [Firmware]
//   TrustedKey=/etc/velnor/release.pub     a minisign public key: firmware folders must be
//                                          signed by it (velnor --trusted-key overrides it)
//   Folder=/srv/firmware/6.5.2             the window only: take the images from this folder
//                                          instead of the built-in ones
//
// Both hold absolute paths; a missing Folder or TrustedKey entry means none. An entry that is not
// an absolute path is not guessed at: it is kept as written and the front end refuses it when it
// is used, naming the entry. So is a TrustedKey that is unclear (TrustedKeyEntries.h): written
// in another case or group, hidden by a damaged line, given twice with different values, or
// given empty; only leaving the entry out means no key.
//
// Threads: builds its own settings objects, so any one thread may call it; needs no
// application object.

#include <string>
#include <vector>

struct FirmwareSettings {
    std::string trustedKey;  // empty: no trusted key set
    std::string folder;      // empty: the built-in images
    std::string fileName;    // the settings file, for messages
    // Why the settings file could not be read (it exists but is no regular file, is far too
    // large or may not be read); empty when it was read or does not exist. Whether a trusted key
    // is set is then unknown, and a front end must not take a firmware folder as if none were.
    std::string readError;
    // Why the file does not say clearly whether a trusted key is set, one "line N: ..." each;
    // empty when it does. A front end then refuses a firmware folder it would check with the
    // setting, as for readError.
    std::vector<std::string> trustedKeyProblems;
};

FirmwareSettings ReadFirmwareSettings();
