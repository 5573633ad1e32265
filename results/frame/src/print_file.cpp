/*
 * Settles the path of a print: a printer file already set wins, otherwise a save dialog opens with
 * a suggested folder and a name made from the caption. The folder chosen is kept in the program
 * for the next print.
 */
#include "print_file.h"

#include <QDir>
#include <QStandardPaths>

#include <vexa/charts/graphics_server.h>
#include <vexa/ui/dialogs.h>

#include "host_link.h"
#include "results_program.h"

namespace vxkrslts {

std::string PrintFileName(const std::string& caption) {
  std::string name;
  // Each forbidden character becomes an underscore, so "Profit: Sales" gives "Profit_ Sales.pdf".
  for (const char c : caption) name += std::string_view("/\\:*?\"<>|").find(c) == std::string_view::npos ? c : '_';
  while (!name.empty() && (name.back() == ' ' || name.back() == '.')) name.pop_back();
  // A caption of only spaces and dots is trimmed to nothing and becomes "Print.pdf".
  return (name.empty() ? std::string("Print") : name) + ".pdf";
}

std::optional<std::filesystem::path> AskPrintFile(ResultsProgram& program, QWidget* owner, const std::string& caption) {
  if (const std::filesystem::path& set = vexa::charts::graphicsServer().printerFile(); !set.empty()) return set;
  // The last print's folder, else the workbook's own, where a user looks for what belongs to it.
  std::string folder = program.printDirectory;
  if (folder.empty()) folder = ActiveWorkbookFolder(program.host);
  if (folder.empty()) {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    folder = (QDir(documents).exists() ? documents : QDir::homePath()).toStdString();
  }
  vexa::ui::FileDialogRequest request;
  request.save = true;
  request.title = program.ProgramTitle + " - Print " + caption;
  request.filter = "PDF Files (*.pdf)|*.pdf|";
  request.directory = folder;
  request.fileName = PrintFileName(caption);
  const auto chosen = vexa::ui::showFileDialog(owner, request);
  // Cancelling leaves the remembered folder as it was.
  if (!chosen) return std::nullopt;
  std::filesystem::path file = *chosen;
  // "Report" becomes "Report.pdf", while a name typed with an extension stays unchanged.
  if (file.extension().empty()) file += ".pdf";
  program.printDirectory = file.parent_path().string();
  return file;
}

}  // namespace vxkrslts
