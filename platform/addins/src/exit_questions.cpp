#include "exit_questions.h"

#include <filesystem>
#include <optional>
#include <string>

#include "model_commands.h"
#include "vexa/automation/errors.h"
#include "vexa/automation/objects.h"
#include "vexa/host/host.h"
#include "vexa/hostwindow/window_model.h"
#include "vexa/win/message_box.h"

namespace vexa::addins {
namespace {

// The model program asks about its project in its own window; the user may take any time to answer.
bool ModelProgramMayEnd() {
  const auto server = RunningModelServer();
  if (!server) return true;
  const auto timeout = automation::callTimeout();
  automation::setCallTimeout(std::nullopt);
  bool mayEnd = true;
  try {
    mayEnd = automation::call(*server, "QueryShutDown").toBool();
  } catch (const automation::AutomationError&) {
    // A program that has ended has nothing left to save.
  }
  automation::setCallTimeout(timeout);
  return mayEnd;
}

// Saves the workbook to its own file when the host writes that format, else (as .xlsx) under the name the user
// gives; false when the user cancels or the file cannot be written (said in a box).
bool SaveWorkbook(host::Host& host, const host::Workbook& book) {
  std::filesystem::path path = book.path();
  if (path.extension() != ".xlsx") {
    std::filesystem::path suggested = path.empty() ? std::filesystem::absolute(book.name()) : path;
    suggested.replace_extension(".xlsx");
    const std::string chosen = win::inputBox("Save '" + book.name() + "' as:", "Save As", suggested.string());
    if (chosen.empty()) return false;
    path = chosen;
    if (path.extension() != ".xlsx") path += ".xlsx";
  }
  try {
    host.saveWorkbook(book, path);
    return true;
  } catch (const std::exception& error) {
    win::messageBox(error.what(), "Vexa", win::MB_OK | win::MB_ICONSTOP);
    return false;
  }
}

}  // namespace

bool AskToSaveChanges(xll::Application& application) {
  if (!ModelProgramMayEnd()) return false;
  host::Host& host = application.host();
  for (const host::Workbook* book : host.workbooks()) {
    if (book->isAddIn() || !hostwindow::workbookHasChanges(*book)) continue;
    switch (win::messageBox("Do you want to save the changes you made to '" + book->name() + "'?", "Vexa",
                            win::MB_YESNOCANCEL | win::MB_ICONWARNING)) {
      case win::IDYES:
        if (!SaveWorkbook(host, *book)) return false;
        break;
      case win::IDNO: break;
      default: return false;
    }
  }
  return true;
}

}  // namespace vexa::addins
