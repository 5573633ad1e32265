// A book opened as a user opens it, with `vexa open BOOK`, for the process tests of the window programs: the
// host runs in a process of its own with the windows' probe (vexa/ui/process_probe.h) and is reached through
// its "Excel.Application".
#pragma once

#include <QProcess>
#include <QProcessEnvironment>

#include <filesystem>
#include <memory>
#include <string>

#include <vexa/automation/dispatch.h>

namespace vexa::ui::testing {

// Starts `program open BOOK` in `host` with the probe in `probeFolder`; the host's "Excel.Application" once it
// answers and, when `macro` is given, once running that macro of the add-in workbook ("Vexa.xla!...") answered
// True: the add-in may still be starting, so the macro is run again until then. None when the host did not
// start or did not get that far within 20 s. The host's output goes to this process's; its standard error too,
// unless `errorFile` names a file for it. The host's environment is `environment` with the probe's folder.
std::shared_ptr<vexa::automation::Dispatch> openBook(
    QProcess& host, const std::filesystem::path& program, const std::filesystem::path& book,
    const std::filesystem::path& probeFolder, const std::string& macro = {},
    const std::filesystem::path& errorFile = {},
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment());

}  // namespace vexa::ui::testing
