/*
 * Starts a host program on a book and waits until its automation object can be used. The process
 * stays with the caller's QProcess, whose environment and channels are set before the start
 * because they take effect only then.
 */
#include "vexa/ui/open_book.h"

#include <vexa/automation/errors.h>
#include <vexa/automation/objects.h>

#include "vexa/ui/testing.h"

namespace vexa::ui::testing {

std::shared_ptr<vexa::automation::Dispatch> openBook(QProcess& host, const std::filesystem::path& program,
                                                     const std::filesystem::path& book,
                                                     const std::filesystem::path& probeFolder, const std::string& macro,
                                                     const std::filesystem::path& errorFile,
                                                     QProcessEnvironment environment) {
  environment.insert("VEXA_UI_PROBE", QString::fromStdString(probeFolder.string()));
  host.setProcessEnvironment(environment);
  host.setProcessChannelMode(errorFile.empty() ? QProcess::ForwardedChannels : QProcess::ForwardedOutputChannel);
  if (!errorFile.empty()) host.setStandardErrorFile(QString::fromStdString(errorFile.string()));
  host.start(QString::fromStdString(program.string()), {"open", QString::fromStdString(book.string())});
  if (!host.waitForStarted(60000)) return nullptr;
  std::shared_ptr<vexa::automation::Dispatch> excel;
  // The object can be reachable before the book is, so a macro, when named, must also return true.
  // An AutomationError counts as not ready yet and leads to another try.
  const bool ready = waitUntil(
      [&] {
        try {
          excel = vexa::automation::getObject("Excel.Application");
          return macro.empty() || vexa::automation::call(*excel, "Run", {macro}) == vexa::automation::Variant(true);
        } catch (const vexa::automation::AutomationError&) {
          return false;
        }
      },
      120000);
  // The object may have been found although the macro never returned true; the caller still gets
  // null.
  return ready ? excel : nullptr;
}

}  // namespace vexa::ui::testing
