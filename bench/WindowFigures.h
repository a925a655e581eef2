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

// A dual-mode update through the window on the port it is connected to, its completion box
// closed as the operator's OK would; its seconds, probing included, or -1 when it did not
// complete.
double WindowDualUpdate(CMainFrame& frame);

// `runs` turns of a dual-mode update through the window and one through the floor against `sim`
// (COM1), which has seen `transfersBefore` transfers already; every turn's per-block figures,
// their medians, the process's CPU per update and the simulator's check. False (with the reason
// on standard error) when an update failed.
bool ReportTurnaround(CMainFrame& frame, CSimProcess& sim, int runs, int transfersBefore);

// `runs` turns of floor, session and window against the paced receiver; prints every turn,
// the medians and the ratios. False when a run failed.
bool ReportPacedUpdates(CMainFrame& frame, CSimProcess& pacedSim, int runs);
