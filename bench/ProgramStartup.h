#pragma once
// The program's start-up figure: from process start to the main window shown, over several
// fresh processes of this benchmark started with --startup.

// The child's part (--startup): the program's own start-up, then "shown" on standard output once
// the window is on the screen; the program's exit status.
int StartupChild(int argc, char* argv[]);

// Starts `self` --startup a few times and prints the fastest and the median start-up, labelled
// `what`.
void ReportStartup(const char* self, const char* what);
