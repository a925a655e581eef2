#pragma once
// The width of the terminal velnor writes to, asked afresh at each redraw, so that lines follow a
// window that is made narrower or wider (no SIGWINCH handler is needed: the main thread redraws
// at least every 100 ms).

#include <cstddef>
#include <functional>

// Asks the width in columns of the terminal output goes to; 0 when it is no terminal or does not
// say (then nothing is fitted).
using ColumnsSource = std::function<std::size_t()>;

// The width of the terminal on `fd` now (TIOCGWINSZ); 0 when `fd` is no terminal.
std::size_t TerminalColumns(int fd);

// A source that asks the terminal on `fd` each time.
ColumnsSource ColumnsOf(int fd);
