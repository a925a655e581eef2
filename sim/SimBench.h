#pragma once
// A bench of receivers on one line (--receivers): each receiver is a fresh boot loader with the
// next board code of --boards, served until its transfer is over and it is switched off, then
// the line is silent for --gap-ms before the next one answers. With --replug each receiver
// brings its own pseudo-terminal at the --link path, so the device the program holds vanishes
// between two receivers and a new one appears at the same name.
//
// The first line of standard output is the first device's path, as for a single receiver; the
// summary at the end has one group of keys per receiver served.
//
// One thread only.

#include "sim/SimOptions.h"

// Runs the bench until every receiver is served and a stop signal comes from `stopFd` (a
// signalfd), or until --exit-after-ms. Returns the exit status.
int RunSimBench(const SimOptions& options, int stopFd);
