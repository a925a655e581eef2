#pragma once
// The exit status of `velnor`, one per kind of outcome (docs/cli.md).

inline constexpr int kExitUpdated = 0;     // every port updated (or help, boards, ports)
inline constexpr int kExitPortFailed = 1;  // at least one port failed; the others ran on
                                           // (velnor station: stopped, with a failure)
inline constexpr int kExitUsage = 2;       // bad command line, unknown port, bad firmware file:
                                           // the run never started, nothing was sent
// velnor station: every port ended by itself (it could not be opened, or its records could not be
// written) and nothing is watched, so the station ended without a stop.
inline constexpr int kExitStationEnded = 3;
inline constexpr int kExitInterrupted = 130;  // Ctrl+C (or SIGTERM) stopped the run
