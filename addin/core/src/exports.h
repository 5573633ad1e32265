// The functions the add-in exports: the spreadsheet's callbacks and the procedures of its registered
// worksheet functions and commands.
#pragma once

#include <cstdint>

#include <vexa/xll/xloper.h>

#define KESTRA_API extern "C" __attribute__((visibility("default")))

KESTRA_API int xlAutoOpen();
KESTRA_API int xlAutoClose();
KESTRA_API int xlAutoAdd();
KESTRA_API int xlAutoRemove();

KESTRA_API void VexaParseCleanup();
KESTRA_API int32_t GetExcelHwnd();
KESTRA_API int32_t GetExcelProcessId();
KESTRA_API int32_t GetKestraInstanceId();
KESTRA_API int16_t VexaSetApp(int16_t productIndex);
KESTRA_API int16_t VexaButton(int16_t code);
KESTRA_API const char* VexaReturnFullyQualifiedCellAddr(XLOPER* reference);

// Property functions.
KESTRA_API XLOPER* VexaName(XLOPER* name);
KESTRA_API XLOPER* VexaCollect();
KESTRA_API XLOPER* VexaShift(XLOPER* shift);
KESTRA_API XLOPER* VexaTruncate(XLOPER* minimum, XLOPER* maximum);
KESTRA_API XLOPER* VexaLock();
KESTRA_API XLOPER* VexaFit(int32_t first, int32_t second, const char* text);
KESTRA_API XLOPER* VexaOutput(XLOPER* name, XLOPER* rangeName, XLOPER* position);
KESTRA_API const char* VexaResultsGraph(XLOPER*, XLOPER*, XLOPER*, XLOPER*, XLOPER*, XLOPER*, XLOPER*, XLOPER*,
                                        XLOPER*, XLOPER*, XLOPER*);
