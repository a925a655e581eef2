#pragma once
// What a session is told at its start: the port, what it does at start, the bounded waits, how
// it meets a device that vanishes, and the list lines it writes itself in the front end's
// language.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "serial/PortMap.h"
#include "update/images/ImageSource.h"

struct SessionOptions {
    // The port: the stored PortOfMonitor text ("COM3"), or a number that overrides it.
    std::string monitorPortSetting;
    std::optional<std::int32_t> portNumber;
    // What the COM numbers name (devices, remote addresses): the front end builds it from its
    // Ports group; without one, the fixed table. The probe and every connect go through it.
    CPortMap portMap;
    // The images the updates send: the front end's own (filled at start-up from a language
    // library or a firmware folder), or the built-in ones.
    const CImageSource* images = &BuiltInImages();
    // Probe COM1..COM255 at start for the Port dialog's list (opens every mapped device).
    bool probePorts = true;
    // Connect at start, as the window does when it is created.
    bool connectAtStart = true;
    // Bounded waits; zero waits for ever.
    std::chrono::milliseconds boardCodeWait{0};   // from Update until the board code
    std::chrono::milliseconds blockAckWait{0};    // from each block until its acknowledgement
    std::chrono::milliseconds completionWait{0};  // for the completion reply of a two-part update
    // A reply that came while a frame was still being written cannot be that frame's answer:
    // drop it (the command line). Off, it is taken once the frame is out (the window, which acts
    // on every acknowledgement).
    bool dropRepliesBeforeFrameWhole = false;
    // A device that vanishes is waited for at the same address and opened again when it comes
    // back (DeviceAwaited, then Connected{reopened}), as a USB receiver's device does when the
    // receiver is switched off and on. An update that was probing goes on probing across the
    // gap (its board-code wait still runs); one that was transferring still ends as DeviceLost.
    // Off for the window, which shows the connection as lost and waits for Link.
    bool reopenVanishedDevice = false;
    // With reopenVanishedDevice: a device absent when the session connects at start is waited
    // for as well, instead of ConnectFailed.
    bool awaitAbsentDevice = false;
    // Boards (normalised codes) an update may go on with; a receiver that reports another
    // board in the catalogue ends the update as UnexpectedBoard before anything is sent to it.
    // Empty (the window): any board.
    std::vector<std::string> expectedBoards;
    // An update probes, reports the identity and ends (IdentifiedOnly), sending nothing but probes.
    bool identifyOnly = false;
    // The session's thread stays on one processor while it sends an update's blocks
    // (ProcessorHold.h): for the window, which runs one receiver at a time. Off where many
    // sessions share the processors, so that the kernel can spread them.
    bool keepProcessorWhileTransferring = false;
};
