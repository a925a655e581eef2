#pragma once
// `velnor boards`: the board catalogue and the normalisation table, as a table or JSON.

#include <optional>
#include <ostream>
#include <string>

class CImageSource;

// With the SHA-256 of each image the updates send: the built-in images, or those of
// `firmwareFolder` (checked first, against `trustedKey` or the setting when one is set; a bad
// folder is exit status 2).
void PrintBoards(std::ostream& out, bool json, const CImageSource& images);
int RunBoardsCommand(const std::optional<std::string>& firmwareFolder,
                     const std::optional<std::string>& trustedKey, bool json, std::ostream& out,
                     std::ostream& err);
