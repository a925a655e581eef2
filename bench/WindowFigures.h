#pragma once
// The figures of updates through the window, each beside the floor (FloorSender.h) against the
// same simulated receiver: per block as the receiver sees it, and whole paced updates, where the
// floor, the session alone (no window) and the window take turns. User-interface thread only.

#include <chrono>

class CMainFrame;
class CSimProcess;

// The COM number the paced receiver is mapped to.
inline constexpr int kPacedPort = 2;
// How long a whole dual-mode update may take.
inline constexpr std::chrono::minutes kUpdateDeadline{5};

// After the window's dual-mode update against `sim`: the floor's against the same receiver,
// then both per-block figures and the simulator's check. False (with the reason on standard
// error) when the floor's update failed.
bool ReportTurnaround(CMainFrame& frame, CSimProcess& sim);

// `runs` turns of floor, session and window against the paced receiver; prints every turn,
// the medians and the ratios. False when a run failed.
bool ReportPacedUpdates(CMainFrame& frame, CSimProcess& pacedSim, int runs);
