#pragma once
// A wait on one descriptor that the owner's stop descriptor ends at once: what every network
// wait of a transport is made of (TcpTransport.h). poll() with a monotonic deadline, retried on
// EINTR. Any thread.

#include <chrono>

enum class WaitOutcome { Ready, TimedOut, Failed, Stopped };

// Waits at most `limit` for `events` on `descriptor` (-1: only the stop is watched), or for
// `stopDescriptor` (-1: none) to turn readable; the stop wins when both come.
WaitOutcome WaitOrStop(int descriptor, short events, std::chrono::milliseconds limit,
                       int stopDescriptor);
