#pragma once
// The milestones of one port's update, as the JSON events and the plain progress lines name them.

enum class PortEvent {
    Connecting,  // the port is being opened
    Probing,     // connected, Update given: the receiver is to be switched off and on
    Identified,  // the boot loader answered with a known board code; the image is chosen
    Progress,    // blocks went out
    Completed,   // the receiver has the whole image
    Failed,      // the port's update ended without it (the status says why)
};

// "connecting", "probing", ...
const char* PortEventName(PortEvent event);
