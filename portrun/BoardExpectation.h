#pragma once
// --expect-board: the boards a port may update. A receiver that reports another board is refused
// after its identification, before anything is sent to it (reason unexpected-board).

#include <optional>
#include <string>
#include <vector>

// Adds the codes of "1903,19S5" to `codes`, each normalised as the catalogue normalises a
// reported code. Nothing, with `error` set, when an item is empty or no board of the catalogue
// has that code (such a board could never be updated, so the line is taken for a typing error).
bool AddExpectedBoards(const std::string& value, std::vector<std::string>& codes,
                       std::string& error);

// The codes as --expect-board takes them: "1903,1955".
std::string ExpectedBoardsList(const std::vector<std::string>& codes);

// "the receiver reports board 1300, not the board expected (--expect-board 1903,1955). Nothing
// was sent; ..."
std::string UnexpectedBoardText(const std::string& board, const std::vector<std::string>& expected);
