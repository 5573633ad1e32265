// The add-in workbooks the host provides in place of the outside ones: hidden workbooks whose cells hold
// values and whose macros are C++ functions, opened into the host like any add-in workbook, so that RUN,
// xlUDF and references such as "[SONDER.XLA]SONDER!Calc_Auto" find them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "vexa/host/workbook.h"
#include "vexa/xll/application.h"

namespace vexa::addins {

#define VEXA_ADDINS_API __attribute__((visibility("default")))

// The names of the add-in workbooks provided: "Vexa.xla", "SONDER.XLA", "DEND.XLA", "corvgraph.xla".
VEXA_ADDINS_API std::vector<std::string> addinWorkbookNames();

// Opens the add-in workbook of that name (case-insensitive) with its sheets, names and macros; an open one
// is returned as it is. Throws std::invalid_argument for a name not provided.
VEXA_ADDINS_API host::Workbook& openAddinWorkbook(xll::Application& application, std::string_view name);

// Opens every one of them.
VEXA_ADDINS_API void openAddinWorkbooks(xll::Application& application);

}  // namespace vexa::addins
