#pragma once
// What opening a port found, for every kind of port: the transports fill it, the port report
// reads it.

#include <optional>
#include <string>

#include "serial/LinkFailure.h"
#include "serial/RemoteFault.h"

// What Open found. The words for the operator are the front end's business: this says what
// failed, with the system's own values.
struct SerialOpenResult {
    // The device is open (also when a configuration step failed afterwards).
    bool opened = false;
    // The device path the port map gave; empty when the number has no device.
    std::string device;
    // When not opened: the errno value of the failed open (DeviceError.h), EMFILE when no event
    // descriptor could be made, or 0 when the number has no device.
    int openError = 0;
    // The configuration step that failed, if one did (the device stays open).
    std::optional<DeviceStepFailure> configurationFault;
    // For a remote port (rfc2217://, socket://): what failed, which wait ran out, within what
    // bound, and the system's text (a connect's strerror, the resolver's text, the server's
    // words). device then holds the address.
    // The device is the active system console, which is never opened.
    bool systemConsole = false;
    RemoteFault remoteFault = RemoteFault::None;
    RemoteStep remoteStep = RemoteStep::None;
    long long remoteBoundMs = 0;
    std::string remoteDetail;
};
