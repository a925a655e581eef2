#pragma once
// The version every program reports with --version, in a bug report or a script: the project's
// version, and the commit it was built from when it was built in a git checkout.

#include <string>

// "6.5.2", or "6.5.2 (git 3a5679e)" and "6.5.2 (git 3a5679e-dirty)" for a build from a checkout
// (dirty: with changes not yet committed).
std::string VelnorVersion();

// The parts of it, for a record that names the tool that wrote it: "6.5.2"; "3a5679e" or
// "3a5679e-dirty", empty outside a git checkout.
std::string VelnorProjectVersion();
std::string VelnorCommit();

// The line `--version` prints: the program's name, then VelnorVersion().
std::string VelnorVersionLine(const std::string& programName);
