// A run as the user starts it in `vexa open`: the program on a book, then the Start command of the add-in
// workbook, for the process tests of the programs that follow a run.
#pragma once

#include <QProcess>

#include <filesystem>
#include <memory>
#include <string>

#include <vexa/automation/errors.h>
#include <vexa/automation/objects.h>
#include <vexa/ui/open_book.h>
#include <vexa/ui/testing.h>

namespace vxkrslts::testing {

// The add-in workbook's status of the run started last once it has ended (0: it went through), asked of the host's
// "Excel.Application"; empty when the run did not end within `limitMs`.
inline vexa::automation::Variant EndedRunStatus(vexa::automation::Dispatch& excel, int limitMs) {
  vexa::automation::Variant status;
  vexa::ui::testing::waitUntil(
      [&] {
        status = vexa::automation::call(excel, "Run", {"Vexa.xla!VexaSimulationStatus"});
        return !status.isEmpty();
      },
      limitMs);
  return status;
}

// A setting the active book carries, as the settings dialog's OK writes it ("=1000"); empty while none.
inline std::string BookSetting(vexa::automation::Dispatch& excel, const std::string& setting) {
  try {
    const auto names = vexa::automation::get(*vexa::automation::get(excel, "ActiveWorkbook").toObject(), "Names");
    const auto name = vexa::automation::call(*names.toObject(), "Item", {setting});
    return vexa::automation::get(*name.toObject(), "RefersTo").toString();
  } catch (const vexa::automation::AutomationError&) {
    return {};
  }
}

// Starts `vexa open BOOK` in `host` with the windows' probe in `probeFolder` and simulates the book from the
// add-in workbook; the host's "Excel.Application" once the run has ended well, none when it did not start,
// end or succeed in time.
inline std::shared_ptr<vexa::automation::Dispatch> OpenAndSimulate(QProcess& host, const std::filesystem::path& book,
                                                                   const std::filesystem::path& probeFolder) {
  auto excel =
      vexa::ui::testing::openBook(host, VEXA_PROGRAM, book, probeFolder, "Vexa.xla!VexaCommand_AsyncStartSimulation");
  if (!excel) return nullptr;
  return EndedRunStatus(*excel, 300000) == vexa::automation::Variant(0.0) ? excel : nullptr;
}

}  // namespace vxkrslts::testing
