/*
 * Turns a simulator's key and value summary into one line of verdict. The first transfer serves as
 * the reference: the later ones are compared with it as text, key by key, and differences are
 * gathered rather than stopping at the first. Error counters are held against 0 instead, since the
 * same error in all transfers would otherwise pass as alike.
 */
#include "SimTransfersCheck.h"

#include <cstdlib>
#include <vector>

namespace {

// What must be the same in every transfer.
constexpr const char* kAlikeKeys[] = {"mode",       "blocks",      "blocks_acked",   "record_ids",
                                      "data_bytes", "line_speeds", "completion_sent"};
// What must be 0 in every transfer.
constexpr const char* kZeroKeys[] = {"address_errors", "frames_bad_checksum", "frames_bad_layout"};

// A missing key becomes a value of its own: missing on both sides compares equal, missing on one
// side is a difference, and a missing error counter is reported because it is not "0".
std::string Value(const std::map<std::string, std::string>& summary, const std::string& key) {
    const auto found = summary.find(key);
    return found == summary.end() ? std::string("(none)") : found->second;
}

}  // namespace

std::string CheckSimTransfers(const std::map<std::string, std::string>& summary) {
    const int transfers = std::atoi(Value(summary, "transfers").c_str());
    if (transfers == 0) {
        return "the simulator saw no transfer";
    }
    std::string differences;
    const auto key = [](int transfer, const std::string& name) {
        return "transfer." + std::to_string(transfer) + "." + name;
    };
    // Starts at 1, although that compares the first transfer with itself, because its error
    // counters need the check too.
    for (int t = 1; t <= transfers; ++t) {
        std::vector<std::string> names(std::begin(kAlikeKeys), std::end(kAlikeKeys));
        // The blocks of each record id, for the ids the transfer names.
        std::string ids = Value(summary, key(t, "record_ids"));
        // For "24,25" the first pass finds the comma at 2 and adds blocks_id_24; the second starts
        // at 3, finds no comma and takes the rest, blocks_id_25.
        for (std::size_t at = 0; at < ids.size();) {
            const std::size_t comma = ids.find(',', at);
            names.push_back("blocks_id_" + ids.substr(at, comma - at));
            at = comma == std::string::npos ? ids.size() : comma + 1;
        }
        for (const std::string& name : names) {
            if (Value(summary, key(t, name)) != Value(summary, key(1, name))) {
                differences += "; transfer " + std::to_string(t) + " " + name + " " +
                               Value(summary, key(t, name)) + " against " +
                               Value(summary, key(1, name));
            }
        }
        for (const char* name : kZeroKeys) {
            if (Value(summary, key(t, name)) != "0") {
                differences += "; transfer " + std::to_string(t) + " " + name + " " +
                               Value(summary, key(t, name));
            }
        }
    }
    const std::string head = std::to_string(transfers) + " transfers of " +
                             Value(summary, key(1, "blocks")) + " blocks (record ids " +
                             Value(summary, key(1, "record_ids")) + ")";
    if (differences.empty()) {
        return head + " alike, no address errors, no bad frames";
    }
    return head + " NOT alike" + differences;
}
