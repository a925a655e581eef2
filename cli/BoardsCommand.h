#pragma once
// `velnor boards`: the board catalogue and the normalisation table, as a table or JSON.

#include <ostream>

void PrintBoards(std::ostream& out, bool json);
