// Procedures of registered worksheet functions and commands whose work lives in other parts of the
// add-in (the simulation driver, decision trees). Until those parts come, each is registered with its exact type text and answers in
// the least misleading way: worksheet functions with #N/A, commands with a non-zero status.
#include <cstdint>
#include <limits>

#include "call_excel.h"
#include "exports.h"

namespace {

constexpr int16_t kNotDone = 1;

}  // namespace

// Parameters are unnamed: none is read.
KESTRA_API int16_t SetProcessPriority(int16_t) { return kNotDone; }
KESTRA_API int16_t VexaExec(const char*) { return kNotDone; }
KESTRA_API int16_t VexaGetCellPrec(const char*, int16_t, int16_t) { return kNotDone; }
KESTRA_API const char* VexaGetString() { return ""; }
KESTRA_API int16_t VexaStringSubst(int16_t) { return kNotDone; }
