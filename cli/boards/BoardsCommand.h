#pragma once
// `velnor boards`: the images it shows are read (a firmware folder checked), then the catalogue
// is printed (cli/output/BoardsFormatting.h).

#include <optional>
#include <ostream>
#include <string>

// With the SHA-256 of each image the updates send: the built-in images, or those of
// `firmwareFolder` (checked first, against `trustedKey` or the setting when one is set; a bad
// folder is exit status 2).
int RunBoardsCommand(const std::optional<std::string>& firmwareFolder,
                     const std::optional<std::string>& trustedKey, bool json, std::ostream& out,
                     std::ostream& err);
