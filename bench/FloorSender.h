#pragma once
// The floor the benchmarks measure the program against: a bare stop-and-wait sender that sends
// the receiver exactly what Velnor Update sends, with nothing of the program around it.
//
// One thread and one plain blocking loop on the device: open it raw at 9600 baud, send the probe
// (the "SS" command with record id 24) every 300 ms until the boot loader answers with its board
// code, switch the line to 115200 baud when the engine would for that code, then send every
// block command of the transfer, each one only after the acknowledgement of the one before, and
// for a two-part (dual-mode) image wait for the completion reply. The block commands are the
// engine's own, built before the transfer starts (EngineBlockFrames.h). No session, no serial
// port object, no reader or writer thread, no events: blocking read() and write() on the device
// only, so the floor wakes as soon as the driver has the acknowledgement.
//
// The transfer is timed as the benchmarks time the program: from the moment the board code is
// known (the program then waits its 20 ms pause before the first block, and so does the floor)
// to the last acknowledgement, or to the completion reply of a two-part update.
//
// Threads: any thread; each call opens the device for itself and closes it before returning.

#include <chrono>
#include <cstdint>
#include <string>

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
