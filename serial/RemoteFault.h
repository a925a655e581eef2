#pragma once
// What went wrong opening a port behind a serial device server. The sentences for the operator
// are made from it by the port report (PortReport.h), so every front end words it alike.

enum class RemoteFault {
    None,
    Refused,         // nothing listens on the TCP port (the connection was refused)
    UnknownHost,     // the host name has no address
    NoAnswer,        // a network wait ran out: look-up, connect or negotiation
    NoValidAnswer,   // the negotiation's wait ran out while the server sent only what does not
                     // answer it (telnet chatter, junk)
    InUse,           // the server closed the connection at once: another client holds the port
    NotRfc2217,      // the server refused COM-PORT-OPTION
    SettingRefused,  // the server answered a line setting with another value
    Failed,          // any other failure; the detail holds the system's text
    Stopped,         // the owner stopped the port while it was being opened: nothing to report
};

// Which network wait ran out, for RemoteFault::NoAnswer.
enum class RemoteStep { None, LookUp, Connect, Negotiation };
