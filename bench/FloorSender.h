#pragma once
// The floor the benchmarks measure the program against: a bare stop-and-wait sender that sends
// the receiver exactly what Velnor Update sends, with nothing of the program around it.
//
// One thread and one plain loop on the device: open it raw at 9600 baud, send the probe (the
// "SS" command with record id 24) every 300 ms until the boot loader answers with its board
// code, switch the line to 115200 baud when the board catalogue says so for that code, then send
// every block command of the image the catalogue names, each one only after the acknowledgement
// of the one before, and for a two-part (dual-mode) image wait for the completion reply. Blocks
// carry the record ids, header values and data the engine's block transfer gives them (see
// CFloorBlockSequence). No session, no serial port object, no reader or writer thread, no
// events: poll(), read() and write() on the device only.
//
// The transfer is timed as the benchmarks time the program: from the moment the board code is
// known (the program then waits its 20 ms pause before the first block, and so does the floor)
// to the last acknowledgement, or to the completion reply of a two-part update.
//
// Threads: any thread; each call opens the device for itself and closes it before returning.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

struct FloorRun {
    bool completed = false;
    double seconds = 0;        // first block (its pause included) to the end of the transfer
    std::uint32_t blocks = 0;  // block commands sent
    std::string boardCode;     // as the receiver reported it, normalised
    std::string error;         // why it did not complete; empty when it did
};

// Runs one whole update against the receiver on `devicePath` (a simulated receiver's
// pseudo-terminal). Everything, probing included, must end within `deadline`; otherwise the run
// is reported as not completed, with the reason in `error`.
FloorRun RunFloorSender(const std::string& devicePath, std::chrono::milliseconds deadline);

// The block commands of one transfer, in the order the engine's block transfer produces them:
// record images go record by record (the record id byte becomes the frame's record id, each
// record's 128 data bytes one block, the block address counting from 0 within each run of equal
// record ids); a two-part update sends the "PXA271" image with record id 21, then the "FPGA"
// image with record id 20, each in whole blocks filled up with 0xFF and addressed from 0.
class CFloorBlockSequence {
public:
    // A record image (record id byte, then 128 data bytes, per record; `length` as the image's
    // length word says).
    CFloorBlockSequence(const std::uint8_t* image, std::uint32_t length);
    // A two-part update.
    CFloorBlockSequence(std::span<const std::uint8_t> pxa271, std::span<const std::uint8_t> fpga);

    // The next block command's frame bytes; false when every block has gone.
    bool Next(std::vector<std::uint8_t>& frame);
    bool DualMode() const { return dual_; }

private:
    // Mirrors of the engine's ReadBlock: the next block's data into `data`, the record id into
    // recordId_; the number of image bytes placed (0: no block left).
    std::uint32_t ReadRecordBlock(std::uint8_t* data);
    std::uint32_t ReadDualBlock(std::uint8_t* data);
    std::uint32_t CopyBlock(std::uint8_t* data) const;

    bool dual_ = false;
    const std::uint8_t* image_ = nullptr;
    std::uint32_t imageLength_ = 0;
    std::span<const std::uint8_t> fpga_;
    bool secondPart_ = false;
    std::uint32_t readPos_ = 0;
    std::uint32_t blockAddress_ = 0;
    std::uint8_t lastRecordId_ = 0;
    std::uint8_t recordId_ = 24;  // the program's record id before any transfer
};
