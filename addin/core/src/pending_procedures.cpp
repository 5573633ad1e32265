// Procedures of registered worksheet functions and commands whose work lives in other parts of the
// add-in (the simulation driver, command macros, decision trees,
// the fitting link). Until those parts come, each is registered with its exact type text and answers in
// the least misleading way: worksheet functions with #N/A, commands with a non-zero status.
#include <cstdint>
#include <limits>

#include "call_excel.h"
#include "exports.h"

namespace {

constexpr int16_t kNotDone = 1;

XLOPER* NotAvailable() { return const_cast<XLOPER*>(&kestra::Constants().notAvailable); }

}  // namespace

// Parameters are unnamed: none is read.
KESTRA_API int16_t VexaProcessVaryFuncs(int16_t) { return kNotDone; }
KESTRA_API XLOPER* VexaCorrelate(XLOPER*, XLOPER*, XLOPER*, XLOPER*, XLOPER*) { return NotAvailable(); }
KESTRA_API XLOPER* VexaAddOutput(XLOPER*, XLOPER*) { return NotAvailable(); }
KESTRA_API XLOPER* VexaShowInputs() { return NotAvailable(); }
KESTRA_API XLOPER* VexaNameInput(XLOPER*, XLOPER*, XLOPER*) { return NotAvailable(); }
KESTRA_API XLOPER* VexaSimulate(XLOPER*, XLOPER*, XLOPER*, XLOPER*, XLOPER*, XLOPER*, XLOPER*, XLOPER*, XLOPER*, XLOPER*, XLOPER*, XLOPER*, XLOPER*) { return NotAvailable(); }
KESTRA_API XLOPER* VexaShowResult(XLOPER*, XLOPER*, XLOPER*, XLOPER*) { return NotAvailable(); }
KESTRA_API XLOPER* VexaEditGraph(XLOPER*, XLOPER*, XLOPER*, XLOPER*, XLOPER*, XLOPER*, XLOPER*, XLOPER*, XLOPER*, XLOPER*, XLOPER*, XLOPER*, XLOPER*, XLOPER*, XLOPER*, XLOPER*, XLOPER*) { return NotAvailable(); }
KESTRA_API XLOPER* VexaEditSumm(XLOPER*, XLOPER*, XLOPER*, XLOPER*, XLOPER*, XLOPER*, XLOPER*, XLOPER*, XLOPER*, XLOPER*, XLOPER*, XLOPER*, XLOPER*, XLOPER*, XLOPER*, XLOPER*, XLOPER*, XLOPER*, XLOPER*, XLOPER*, XLOPER*) { return NotAvailable(); }
KESTRA_API XLOPER* VexaScenario(XLOPER*, XLOPER*, XLOPER*) { return NotAvailable(); }
KESTRA_API XLOPER* VexaSetFilter(XLOPER*, XLOPER*, XLOPER*, XLOPER*, XLOPER*, XLOPER*) { return NotAvailable(); }
KESTRA_API XLOPER* VexaCopy(XLOPER*) { return NotAvailable(); }
KESTRA_API XLOPER* VexaOpen(XLOPER*) { return NotAvailable(); }
KESTRA_API XLOPER* VexaSave(XLOPER*) { return NotAvailable(); }
KESTRA_API XLOPER* VexaCalcTarget(XLOPER*, XLOPER*, XLOPER*) { return NotAvailable(); }
KESTRA_API XLOPER* VexaReport(XLOPER*, XLOPER*, XLOPER*, XLOPER*, XLOPER*, XLOPER*, XLOPER*, XLOPER*, XLOPER*, XLOPER*) { return NotAvailable(); }
KESTRA_API XLOPER* VexaExcelOpen(XLOPER*, XLOPER*, XLOPER*, XLOPER*, XLOPER*, XLOPER*, XLOPER*, XLOPER*, XLOPER*, XLOPER*, XLOPER*, XLOPER*, XLOPER*, XLOPER*) { return NotAvailable(); }
KESTRA_API XLOPER* QuinAddOutput(XLOPER*, XLOPER*) { return NotAvailable(); }
KESTRA_API XLOPER* QuinAnalyze(XLOPER*, XLOPER*, XLOPER*, XLOPER*, XLOPER*, XLOPER*, XLOPER*) { return NotAvailable(); }
KESTRA_API XLOPER* QuinCopy(XLOPER*) { return NotAvailable(); }
KESTRA_API XLOPER* QuinEditGraph(XLOPER*, XLOPER*, XLOPER*, XLOPER*, XLOPER*, XLOPER*, XLOPER*, XLOPER*, XLOPER*, XLOPER*, XLOPER*, XLOPER*, XLOPER*, XLOPER*, XLOPER*) { return NotAvailable(); }
KESTRA_API XLOPER* QuinNameInput(XLOPER*, XLOPER*, XLOPER*) { return NotAvailable(); }
KESTRA_API XLOPER* QuinOpen(XLOPER*) { return NotAvailable(); }
KESTRA_API XLOPER* QuinReport(XLOPER*, XLOPER*, XLOPER*, XLOPER*, XLOPER*, XLOPER*, XLOPER*, XLOPER*, XLOPER*) { return NotAvailable(); }
KESTRA_API XLOPER* QuinSave(XLOPER*) { return NotAvailable(); }
KESTRA_API XLOPER* QuinShowInputs() { return NotAvailable(); }
KESTRA_API XLOPER* QuinShowResult(XLOPER*, XLOPER*, XLOPER*) { return NotAvailable(); }
KESTRA_API const char* FitLink(XLOPER*, int32_t, int32_t, int32_t, XLOPER*) { return ""; }
