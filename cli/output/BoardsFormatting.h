#pragma once
// What `velnor boards` prints: the board catalogue and the normalisation table, as a table or
// JSON, with the SHA-256 of each image the updates send.

#include <ostream>

class CImageSource;

void PrintBoards(std::ostream& out, bool json, const CImageSource& images);
