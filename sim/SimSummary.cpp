/*
 * Turns the figures gathered during a run into the exit report and writes the received data to
 * disk. FormatSimSummary collects its lines in a CLines, letting the small formatting helpers turn
 * lists and timing figures into text. SaveSimData works from the received records alone and
 * returns the paths it wrote; such a list is what the summary prints under "saved", so saving has
 * to come before formatting.
 */
#include "sim/SimSummary.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <system_error>

#include "sim/SimWire.h"

namespace {

// 129 bytes: the record id byte, then the 128 data bytes.
constexpr std::size_t kRecordSize = 1 + kSimBlockDataSize;

// An empty list gives an empty string, so its key appears with nothing after the blank; 21 and 20
// give "21,20", in the order held.
template <typename T>
std::string JoinNumbers(const std::vector<T>& values) {
    std::string text;
    for (const T& value : values) {
        if (!text.empty()) {
            text.push_back(',');
        }
        text += std::to_string(static_cast<std::uint64_t>(value));
    }
    return text;
}

std::string Join(const std::vector<std::string>& values) {
    std::string text;
    for (const std::string& value : values) {
        if (!text.empty()) {
            text.push_back(',');
        }
        text += value;
    }
    return text;
}

// 1234 ns becomes "1.2". Even the largest 32-bit figure, "4294967.3", fits the buffer easily.
std::string Microseconds(double nanoseconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", nanoseconds / 1000.0);
    return text;
}

// The median, mean and 99th percentile (nearest rank) of nanosecond figures, in microseconds
// with one decimal; "none" without any.
struct Spread {
    std::string median = "none";
    std::string mean = "none";
    std::string p99 = "none";
};
// Takes its own copy because sorting reorders it; the caller's figures keep their order.
Spread SpreadOf(std::vector<std::uint32_t> nanoseconds) {
    Spread spread;
    if (nanoseconds.empty()) {
        return spread;
    }
    std::sort(nanoseconds.begin(), nanoseconds.end());
    const std::size_t count = nanoseconds.size();
    // With an even count this is the upper of the two middle values: 1000, 2000, 3000 and 4000 ns
    // give 3.0.
    spread.median = Microseconds(nanoseconds[count / 2]);
    // Summed as double, since a 32-bit total would wrap after about 4.3 seconds of turn-around.
    double sum = 0;
    for (const std::uint32_t value : nanoseconds) {
        sum += value;
    }
    spread.mean = Microseconds(sum / static_cast<double>(count));
    // For 150 values the rank is 14949 / 100 = 149, so index 148 is read; for one value it is 1.
    const std::size_t rank = (count * 99 + 99) / 100;  // ceil(0.99 * count), at least 1
    spread.p99 = Microseconds(nanoseconds[rank - 1]);
    return spread;
}

class CLines {
public:
    void Add(const std::string& key, const std::string& value) {
        text_ += key;
        text_ += ": ";
        text_ += value;
        text_ += '\n';
    }
    void Add(const std::string& key, std::uint64_t value) { Add(key, std::to_string(value)); }
    void AddYesNo(const std::string& key, bool value) {
        Add(key, std::string(value ? "yes" : "no"));
    }
    // Moves the text out, so it has to be the last call on the object.
    std::string Take() { return std::move(text_); }

private:
    std::string text_;
};

void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so a disk that fills up only at this point still shows in the
    // check below.
    file.close();
    if (!file) {
        throw std::system_error(errno != 0 ? errno : EIO, std::generic_category(), path);
    }
}

}  // namespace

std::string FormatSimSummary(const SimSummaryInput& input) {
    const SimStats& stats = input.stats;
    CLines lines;
    lines.Add("probes", stats.probes);
    lines.Add("probes_ignored", stats.probesIgnored);
    lines.Add("probes_answered", stats.probesAnswered);
    lines.Add("frames", stats.frames);
    lines.Add("frames_bad_checksum", stats.framesBadChecksum);
    lines.Add("frames_bad_layout", stats.framesBadLayout);
    lines.Add("frames_cut", stats.framesCut);
    lines.Add("frames_other", stats.framesOther);
    lines.Add("garbage_bytes", input.garbageBytes);
    lines.Add("stray_blocks", stats.strayBlocks);
    lines.Add("line_speeds", JoinNumbers(stats.lineSpeeds));
    lines.Add("hangups", input.line.hangups);
    lines.Add("replies_lost", input.line.repliesLost);
    lines.Add("transfers", static_cast<std::uint64_t>(stats.transfers.size()));
    for (std::size_t i = 0; i < stats.transfers.size(); ++i) {
        const SimTransfer& transfer = stats.transfers[i];
        const std::string prefix = "transfer." + std::to_string(i + 1) + ".";
        lines.Add(prefix + "mode", std::string(transfer.Dual() ? "dual" : "normal"));
        lines.Add(prefix + "blocks", transfer.blocks);
        lines.Add(prefix + "blocks_acked", transfer.blocksAcked);
        lines.Add(prefix + "acks_dropped", transfer.acksDropped);
        lines.Add(prefix + "record_ids", JoinNumbers(transfer.recordIds));
        // Each id listed in recordIds must have an entry in blocksByRecordId, as at() throws for a
        // missing one.
        for (std::uint8_t recordId : transfer.recordIds) {
            lines.Add(prefix + "blocks_id_" + std::to_string(recordId),
                      transfer.blocksByRecordId.at(recordId));
        }
        lines.Add(prefix + "data_bytes", transfer.dataBytes);
        lines.Add(prefix + "address_errors", transfer.addressErrors);
        lines.Add(prefix + "frames_bad_checksum", transfer.framesBadChecksum);
        lines.Add(prefix + "frames_bad_layout", transfer.framesBadLayout);
        lines.AddYesNo(prefix + "completion_sent", transfer.completionSent);
        lines.Add(prefix + "line_speeds", JoinNumbers(transfer.lineSpeeds));
        // A transfer without a turn-around list gets none of these three keys; one with an empty
        // list gets them with the value "none".
        if (i < input.line.blockTurnarounds.size()) {
            const Spread turnaround = SpreadOf(input.line.blockTurnarounds[i]);
            lines.Add(prefix + "block_turnaround_us", turnaround.median);
            lines.Add(prefix + "block_turnaround_mean_us", turnaround.mean);
            lines.Add(prefix + "block_turnaround_p99_us", turnaround.p99);
        }
    }
    lines.Add("saved", input.savedFiles.empty() ? std::string("none") : Join(input.savedFiles));
    lines.Add("exit", std::string(input.stopReason == SimStopReason::Signal ? "signal" : "time"));
    return lines.Take();
}

std::vector<std::string> SaveSimData(const std::string& prefix, const SimReceivedData& data,
                                     std::uint64_t pxaSize, std::uint64_t fpgaSize) {
    if (data.records.empty()) {
        return {};
    }
    if (!data.dual) {
        const std::string path = prefix + ".bin";
        WriteFile(path, data.records);
        return {path};
    }
    std::vector<std::uint8_t> pxa;
    std::vector<std::uint8_t> fpga;
    // Steps over whole records only; an incomplete one at the end is left out.
    for (std::size_t at = 0; at + kRecordSize <= data.records.size(); at += kRecordSize) {
        const auto first = data.records.begin() + static_cast<std::ptrdiff_t>(at + 1);
        const auto last = first + static_cast<std::ptrdiff_t>(kSimBlockDataSize);
        // Blocks with any other record id go into neither image.
        if (data.records[at] == kSimRecordIdPxa) {
            pxa.insert(pxa.end(), first, last);
        } else if (data.records[at] == kSimRecordIdFpga) {
            fpga.insert(fpga.end(), first, last);
        }
    }
    // The last block of each part is padded to 128 bytes; the image ends before the pad.
    pxa.resize(std::min<std::uint64_t>(pxa.size(), pxaSize));
    // Only ever shortens: 8006 blocks hold 1024768 bytes, and a size of 1024660 drops the last
    // 108. An image that arrived incomplete stays short instead of being filled with zeros.
    fpga.resize(std::min<std::uint64_t>(fpga.size(), fpgaSize));
    const std::string pxaPath = prefix + "-PXA271.bin";
    const std::string fpgaPath = prefix + "-FPGA.bin";
    // Both files are written even if one part is empty. If the second fails, the first stays on
    // disk.
    WriteFile(pxaPath, pxa);
    WriteFile(fpgaPath, fpga);
    return {pxaPath, fpgaPath};
}
