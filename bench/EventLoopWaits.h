#pragma once
// Waits of the program's figures that keep the window's event loop running, so that the window
// applies what its session reports meanwhile. User-interface thread only.

#include <chrono>
#include <functional>

class CMainFrame;

// How often a wait looks at its condition, and at the window's modal boxes.
inline constexpr std::chrono::milliseconds kModalPollInterval{20};

// Runs the event loop, sleeping while there is nothing to do, until `done` holds (looked at
// every kModalPollInterval) or the deadline passes; whether `done` holds at the end.
bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds deadline);

// Waits until the session has acted on every command posted so far and the window has applied
// its answer; false when that took longer than a connect may.
bool Settle(CMainFrame& frame);
