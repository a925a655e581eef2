/*
 * Turns the comma-separated value of --expect-board into normalised board codes that the catalogue
 * knows, and turns such a list back into text for the message that refuses a receiver. Parsing
 * gathers the codes in a list of its own, so the caller's list grows only once the whole value has
 * proved good.
 */
#include "portrun/BoardExpectation.h"

#include "update/engine/BoardCatalogue.h"

bool AddExpectedBoards(const std::string& value, std::vector<std::string>& codes,
                       std::string& error) {
    std::vector<std::string> added;
    std::size_t begin = 0;
    for (;;) {
        const std::size_t comma = value.find(',', begin);
        // With "1903,1955" the first round cuts "1903" at comma 4 and goes on from 5; the second
        // finds no comma and takes the rest.
        std::string code = value.substr(begin, comma == std::string::npos ? comma : comma - begin);
        // An empty value, a doubled comma and a trailing comma all end here: after "1903," begin
        // equals the length, where substr gives an empty string and does not throw.
        if (code.empty()) {
            error =
                "option --expect-board takes board codes separated by commas, such as "
                "1903,1955, not \"" +
                value + "\"";
            return false;
        }
        // Normalised before the lookup, so that the search, the error text and the stored code
        // share one form.
        NormaliseBoardCode(code);
        if (FindCatalogueEntry(code) == nullptr) {
            error = "option --expect-board: no board of the catalogue has the code \"" + code +
                    "\" (velnor boards lists them)";
            return false;
        }
        added.push_back(std::move(code));
        if (comma == std::string::npos) {
            break;
        }
        begin = comma + 1;
    }
    // Appended, not assigned: codes already in the list stay, and duplicates are kept.
    codes.insert(codes.end(), added.begin(), added.end());
    return true;
}

std::string ExpectedBoardsList(const std::vector<std::string>& codes) {
    std::string list;
    for (const std::string& code : codes) {
        list += (list.empty() ? "" : ",") + code;
    }
    return list;
}

std::string UnexpectedBoardText(const std::string& board,
                                const std::vector<std::string>& expected) {
    const std::string list = ExpectedBoardsList(expected);
    return "the receiver reports board " + board + ", not a board this port expects " +
           "(--expect-board " + list +
           "). Nothing was sent to it; put the right receiver on the port, or run again with its "
           "board among --expect-board.";
}
