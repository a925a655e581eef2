/*
 * Keeps the wording of the reports apart from the logic that picks it. PortReport.cpp chooses a
 * template by the outcome of an open and has PortText or Fill put the values in; PortText also
 * gets the report, from which {port} and {com} come. The names in braces are therefore a contract
 * with the callers: a field renamed here must be renamed in the argument lists there.
 */
#pragma once

#include <string_view>

// Texts of the port inspection that the operator reads, one sentence each, spelled exactly as
// shown. Fields in braces are filled in: {port} is "COM33 (/dev/ttyUSB0)", {com} "COM33".

inline constexpr std::string_view kPortFreeText = "{port} is free.";
inline constexpr std::string_view kPortAbsentText =
    "{port} is absent: there is no such device; plug the receiver's adapter in, or map {com} to "
    "another device in the Ports settings.";
// Used when sysfs reports no hardware although the device may well exist, so it does not advise
// plugging anything in.
inline constexpr std::string_view kPortNoHardwareText =
    "{port} is absent: its driver has no serial hardware behind it; use another port.";
// {command} is kJoinGroupCommand with the group already filled in. The new login is part of the
// advice because a running session keeps the groups it started with.
inline constexpr std::string_view kPortNotInGroupText =
    "{port} may not be opened: it belongs to group {group}, which you are not in; run {command}, "
    "then log out and in.";
// Chosen when the group file lists the user but the process runs without the group; it names no
// command, since none is left to run.
inline constexpr std::string_view kPortNewLoginText =
    "{port} may not be opened yet: you were added to group {group} after this login began; log "
    "out and in to use it.";
// {mode} has the form ls shows, such as crw-------, so the operator can compare it with a listing.
inline constexpr std::string_view kPortNoRightsText =
    "{port} may not be opened: its permissions ({mode}, group {group}) do not let you read and "
    "write it; ask the administrator for access to it.";
// The fallback when the device could not be examined with stat: neither group nor mode is known,
// only the error.
inline constexpr std::string_view kPortDeniedText =
    "{port} may not be opened: {error}; ask the administrator for access to it.";
// {holders} is a finished list built from kPortHolderText, never empty here; the next two texts
// serve when no holder was found.
inline constexpr std::string_view kPortInUseByText =
    "{port} is in use by {holders}; close that program, then try again.";
inline constexpr std::string_view kPortHeldText =
    "{port} is held by another program; close it, then try again.";
// Only for EBUSY without a visible holder; any other in-use error without one gets kPortHeldText.
inline constexpr std::string_view kPortExclusiveLeftText =
    "{port} is marked for exclusive use, but no program that holds it can be found: a program "
    "of another user holds it, or one that was killed while it had the port open left the mark "
    "behind (it stays while the device is open anywhere); close that program, or unplug the "
    "adapter and plug it in again, then try again.";
// For a port that did open while another process has it open too. Bytes read by one program are
// gone for the other, so the replies would be split between them.
inline constexpr std::string_view kPortSharedText =
    "{port} is open in {holders} as well; close that program first, or both would read the "
    "receiver's replies.";
// Also the answer for a mapped file or pipe, which InspectPort reports as ENOTTY without opening
// it.
inline constexpr std::string_view kPortNotSerialText =
    "{port} is not a serial device; map {com} to a serial device in the Ports settings.";
inline constexpr std::string_view kPortOpenFailedText = "{port} could not be opened: {error}.";

// One holder in {holders}; several are joined with ", ".
inline constexpr std::string_view kPortHolderText = "{name} (pid {pid})";

// {ms} stands here three times and all must be filled with the same value; {command} is
// kLatencyTimerCommand, filled beforehand.
inline constexpr std::string_view kLatencyNoteText =
    "latency timer {ms} ms: replies wait up to {ms} ms; low latency could not be set, so every "
    "block waits up to {ms} ms longer; to lower it until the adapter is plugged in again, run "
    "{command}.";

// Commands an operator may copy.
inline constexpr std::string_view kJoinGroupCommand = "sudo usermod -aG {group} $USER";
// {tty} is the bare name: "ttyUSB0" gives /sys/bus/usb-serial/devices/ttyUSB0/latency_timer. The
// value goes through tee because a plain redirection would be opened by the user's own shell,
// without the rights sudo gives.
inline constexpr std::string_view kLatencyTimerCommand =
    "echo 1 | sudo tee /sys/bus/usb-serial/devices/{tty}/latency_timer";

// Status names for tables.
inline constexpr std::string_view kPortStatusFree = "free";
// The order that counts is the one in kPortStatusNames, which must follow PortStatus; the order of
// these lines does not matter.
inline constexpr std::string_view kPortStatusAbsent = "absent";
inline constexpr std::string_view kPortStatusNoPermission = "no permission";
inline constexpr std::string_view kPortStatusInUse = "in use";
inline constexpr std::string_view kPortStatusUnusable = "unusable";

// Remote ports: {port} is "COM5 (rfc2217://bench-3:4001)".
inline constexpr std::string_view kRemoteFreeText = "{port} is free: connected and negotiated.";
// A raw TCP connection has no way to set the line, so the operator is pointed to the server for
// the speed.
inline constexpr std::string_view kRemoteRawFreeText =
    "{port} is free: connected; its line speed is the one set on the server.";
inline constexpr std::string_view kRemoteRefusedText =
    "{port} is absent: the connection was refused; check that the server runs and serves this "
    "TCP port.";
inline constexpr std::string_view kRemoteUnknownHostText =
    "{port} is absent: the host {host} is not known; check the name in the address.";
// For silence; when bytes did arrive but none answered the step, the next text applies.
inline constexpr std::string_view kRemoteNoAnswerText =
    "{port} is absent: {step} got no answer within {ms} ms; check that the server is on and "
    "reachable.";
inline constexpr std::string_view kRemoteNoValidAnswerText =
    "{port} is unusable: {step} got no valid answer within {ms} ms (the server sent only what "
    "does not answer it); check that the address names the server's RFC 2217 port.";
inline constexpr std::string_view kRemoteStoppedText =
    "{port} was not opened: the program was stopped while it connected.";
inline constexpr std::string_view kRemoteInUseText =
    "{port} is in use: the server closed the connection at once, as it does while another "
    "client holds its port; close that client, then try again.";
// {said} is the server's own wording and is set in quotes, so it stands apart from the program's
// advice.
inline constexpr std::string_view kRemoteInUseSaidText =
    "{port} is in use: the server says \"{said}\" and closed the connection; close the other "
    "client, then try again.";
inline constexpr std::string_view kRemoteNotRfc2217Text =
    "{port} is unusable: the server does not speak RFC 2217 (it refused COM-PORT-OPTION); use "
    "socket:// if its line settings are fixed, or enable RFC 2217 on the server.";
inline constexpr std::string_view kRemoteSettingRefusedText =
    "{port} is unusable: the server did not set {setting} as asked; check the settings of its "
    "port.";
inline constexpr std::string_view kRemoteFailedText = "{port} could not be opened: {error}.";

// The system console: {port} is "COM1 (/dev/ttyS0)".
inline constexpr std::string_view kSystemConsoleText =
    "{port} is the system console: it is never opened; map {com} to the receiver's device in the "
    "Ports settings, or name that device.";

// The network waits, as {step} names them.
inline constexpr std::string_view kStepLookUp = "looking up the host";
// The step names start in lower case and serve as the subject of a sentence: "connecting got no
// answer within 2000 ms". A new one must fit that place.
inline constexpr std::string_view kStepConnect = "connecting";
inline constexpr std::string_view kStepNegotiation = "the RFC 2217 negotiation";
