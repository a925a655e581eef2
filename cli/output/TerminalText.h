#pragma once
// The command line's name for the one function that makes text from outside safe to print; it
// lives below both front ends, so that the window's messages on standard error use it too.
#include "serial/TerminalText.h"
