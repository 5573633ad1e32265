// The programs the add-in workbook starts for the host (the results program and the model program): which of
// them ended without the add-in asking them to (a crash, a kill).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vexa/addins/addin_workbooks.h"

namespace vexa::addins {

// The programs ("results program", "model program") that have ended unexpectedly since the last call; each
// is told once.
VEXA_ADDINS_API std::vector<std::string> programsEndedUnexpectedly();

// The process of the results program the add-in started last, whether it holds it still or has let it go
// (asked it to end); 0 for none.
VEXA_ADDINS_API int32_t resultsProgramProcess();

// Asks the run under way in this process to stop, as the results program's Stop does; from any thread (a run
// looks at its host's events seldom, so an interrupt is not left to wait for them).
VEXA_ADDINS_API void stopRunUnderWay();

}  // namespace vexa::addins
