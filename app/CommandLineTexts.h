#pragma once
// What `velnor-update --help` prints. The window takes no options of its own beyond --help and
// --version; both are answered before any window exists, so they work without a display.

inline constexpr char kVelnorUpdateHelp[] = R"(Usage: velnor-update [OPTIONS]

Writes new firmware into GPS receivers over a serial line, in a window. At start the program
connects to the port named by PortOfMonitor in the settings file (COM1 when none is set). Give
Update and switch the receiver off and on: the program probes the boot loader until it answers
with its board code, picks the matching firmware image built into the program and sends it
block by block, each acknowledged by the receiver before the next.

With Folder=DIR in the [Firmware] group of the settings file, the images are taken from DIR
instead, checked at each Update; with TrustedKey=FILE there too, DIR must be signed by that
minisign public key (SHA256SUMS and SHA256SUMS.minisig), or Update is refused with the reason.

Options:
  -h, --help     print this text
  --version      print the version and, for a build from a git checkout, the commit

Qt's own options, such as -platform offscreen, work as in every Qt program.

For a terminal or a script, the same update on many ports at once: velnor update PORT...
)";
