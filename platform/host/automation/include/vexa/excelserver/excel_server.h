// The host as the automation server "Excel.Application": the Excel object model (Application, Workbooks,
// Workbook, Worksheets, Worksheet, Range, Names, AddIns, Window) over the host's workbooks, served on the
// session bus by `vexa serve`.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "vexa/automation/dispatch.h"
#include "vexa/excelserver/addin_services.h"
#include "vexa/host/host.h"

namespace vexa::excelserver {

inline constexpr std::string_view ExcelProgId = "Excel.Application";

// The Application object over `host`. `quit` runs when a client calls Application.Quit (after the answer
// has gone out, when the caller is in another process). The host and the services must outlive it.
std::shared_ptr<automation::Dispatch> makeApplication(host::Host& host, AddinServices& addins,
                                                      std::function<void()> quit);

// Registers `program` (absolute) as the server of "Excel.Application", started as `program serve`.
bool registerExcelServer(const std::filesystem::path& program);

// Installed add-ins that are not open yet, and how to open one (a failure is the opener's to report).
struct PendingAddins {
  std::vector<std::filesystem::path> files;
  std::function<void(const std::filesystem::path&)> open;
};

// Serves "Excel.Application" from this process until Application.Quit (or, when it was started by
// CreateObject, until the last client lets go of it while it is invisible). Needs a QCoreApplication.
// `pending` add-ins count as installed and open before the first call that needs more than the list of
// add-ins (a host serving one client puts their load off so). Returns the exit code: 0, or 1 when another
// process of the namespace serves the class already.
int serveExcel(host::Host& host, AddinServices& addins, bool startedForAutomation, PendingAddins pending = {});

}  // namespace vexa::excelserver
