#pragma once
// The engine in update/ still includes this header by its path before serial/ was split by job;
// it goes once update/ includes "serial/inspect/PortReport.h". Nothing else includes it.
#include "serial/inspect/PortReport.h"
