#pragma once
// The engine in update/ still includes this header by its path before serial/ was split by job;
// it goes once update/ includes "serial/transport/SerialPort.h". Nothing else includes it.
#include "serial/transport/SerialPort.h"
