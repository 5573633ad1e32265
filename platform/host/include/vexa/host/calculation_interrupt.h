// Ending a long calculation early, as a spreadsheet's calculation is interrupted by a key: for a program that is
// asked to end (a signal) while its host calculates.
#pragma once

#include "vexa/host/export.h"
#include "vexa/host/host.h"

namespace vexa::host {

// Callable from any thread: the calculation under way, or the next when none runs, ends early. The formulas with
// functions that it has yet to evaluate keep their values; the calculation after it recalculates every formula.
VEXA_HOST_API void interruptCalculation(Host& host);

}  // namespace vexa::host
