/*
 * Holds the sentences and commands that serial/PortReport.cpp fills in. A name in braces must
 * match a field passed with the text, or the operator sees the braces. {port} and {com} come with
 * every call of PortText, while names such as {mode} have to be handed over at the call. Smaller
 * texts are filled first: holders are joined into {holders}, and a finished command becomes
 * {command}.
 */
#pragma once

#include <string_view>

// Texts of the port inspection that the operator reads, one sentence each, spelled exactly as
// shown. Fields in braces are filled in: {port} is "COM33 (/dev/ttyUSB0)", {com} "COM33".

inline constexpr std::string_view kPortFreeText = "{port} is free.";
inline constexpr std::string_view kPortAbsentText =
    "{port} is absent: there is no such device; plug the receiver's adapter in, or map {com} to "
    "another device in the Ports settings.";
inline constexpr std::string_view kPortNoHardwareText =
    "{port} is absent: its driver has no serial hardware behind it; use another port.";
// Used only when the group may both read and write the device; {command} is kJoinGroupCommand,
// already filled with the same group.
inline constexpr std::string_view kPortNotInGroupText =
    "{port} may not be opened: it belongs to group {group}, which you are not in; run {command}, "
    "then log out and in.";
inline constexpr std::string_view kPortNewLoginText =
    "{port} may not be opened yet: you were added to group {group} after this login began; log "
    "out and in to use it.";
// {mode} is written as ls shows it, for example crw-r-----, where the group may read but not
// write.
inline constexpr std::string_view kPortNoRightsText =
    "{port} may not be opened: its permissions ({mode}, group {group}) do not let you read and "
    "write it; ask the administrator for access to it.";
inline constexpr std::string_view kPortDeniedText =
    "{port} may not be opened: {error}; ask the administrator for access to it.";
inline constexpr std::string_view kPortInUseByText =
    "{port} is in use by {holders}; close that program, then try again.";
inline constexpr std::string_view kPortHeldText =
    "{port} is held by another program; close it, then try again.";
inline constexpr std::string_view kPortExclusiveLeftText =
    "{port} is marked for exclusive use, but no program that holds it can be found: a program "
    "of another user holds it, or one that was killed while it had the port open left the mark "
    "behind (it stays while the device is open anywhere); close that program, or unplug the "
    "adapter and plug it in again, then try again.";
// For a port whose open and lock both succeeded: nothing refused us, yet another process has the
// device open.
inline constexpr std::string_view kPortSharedText =
    "{port} is open in {holders} as well; close that program first, or both would read the "
    "receiver's replies.";
inline constexpr std::string_view kPortNotSerialText =
    "{port} is not a serial device; map {com} to a serial device in the Ports settings.";
inline constexpr std::string_view kPortOpenFailedText = "{port} could not be opened: {error}.";

// One holder in {holders}; several are joined with ", ".
inline constexpr std::string_view kPortHolderText = "{name} (pid {pid})";

// {ms} occurs three times and is filled from one field, so a timer of 16 reads "latency timer 16
// ms: replies wait up to 16 ms" and so on.
inline constexpr std::string_view kLatencyNoteText =
    "latency timer {ms} ms: replies wait up to {ms} ms; low latency could not be set, so every "
    "block waits up to {ms} ms longer; to lower it until the adapter is plugged in again, run "
    "{command}.";

// Commands an operator may copy.
inline constexpr std::string_view kJoinGroupCommand = "sudo usermod -aG {group} $USER";
// {tty} is a bare name such as ttyUSB0, not a path. The value goes through tee because a plain
// redirection would be opened by the operator's own shell, without the rights sudo gives.
inline constexpr std::string_view kLatencyTimerCommand =
    "echo 1 | sudo tee /sys/bus/usb-serial/devices/{tty}/latency_timer";

// Status names for tables.
inline constexpr std::string_view kPortStatusFree = "free";
inline constexpr std::string_view kPortStatusAbsent = "absent";
inline constexpr std::string_view kPortStatusNoPermission = "no permission";
inline constexpr std::string_view kPortStatusInUse = "in use";
inline constexpr std::string_view kPortStatusUnusable = "unusable";
