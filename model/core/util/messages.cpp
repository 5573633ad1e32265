/*
 * Shows the program's message boxes and questions, polls the Esc key during long work, keeps a
 * small debug log and opens file dialogs. ShowMessage, AskQuestion and AskYesNoCancel go through
 * FramedBox, which calls the hooks stored by SetBoxFraming before and after the box; ReportCode
 * and AskForFile reach it through ShowMessage. A hook that is not set is skipped, so boxes also
 * work before there is a model window.
 */
#include "messages.h"

#include <fstream>
#include <system_error>
#include <utility>

#include <QWidget>

#include <vexa/automation/event_loop.h>
#include <vexa/ui/key_events.h>
#include <vexa/win/key_state.h>
#include <vexa/win/message_box.h>
#include <vexa/win/temp_files.h>

#include "program_title.h"

namespace vxkmodel {
namespace {

BoxFraming& Framing() {
  static BoxFraming framing;
  return framing;
}

// Shows one box inside the frame: poll frozen, the window's drawing locked while another window owns the box.
int FramedBox(const std::string& text, uint32_t flags) {
  const BoxFraming& framing = Framing();
  if (framing.freezePoll) framing.freezePoll(true);
  // Decided once, before the box comes up and can itself change which window is in front; the same
  // answer then governs the unlocking, so lock and unlock stay paired.
  const bool lock = framing.lockWindow && framing.windowIsForeground && !framing.windowIsForeground();
  if (lock) framing.lockWindow(true);
  const int answer = vexa::win::messageBox(text, AppTitle(true), flags | vexa::win::MB_SETFOREGROUND);
  if (lock) framing.lockWindow(false);
  if (framing.freezePoll) framing.freezePoll(false);
  return answer;
}

}  // namespace

// Replaces all three hooks together. They are kept until the next call, so whatever they refer to
// must live that long; an empty BoxFraming makes boxes unframed again.
void SetBoxFraming(BoxFraming framing) { Framing() = std::move(framing); }

void ShowMessage(const std::string& text) { FramedBox(text, vexa::win::MB_OK); }

bool AskQuestion(const std::string& text, bool yesNo) {
  if (yesNo) return FramedBox(text, vexa::win::MB_YESNO) == vexa::win::IDYES;
  // Any answer other than OK, or Yes above, counts as false.
  return FramedBox(text, vexa::win::MB_OKCANCEL) == vexa::win::IDOK;
}

int AskYesNoCancel(const std::string& text, int defaultAnswer) {
  // The second button is No; a defaultAnswer other than 1 leaves Yes as the default.
  const uint32_t defaultButton = defaultAnswer == 1 ? vexa::win::MB_DEFBUTTON2 : 0;
  switch (FramedBox(text, vexa::win::MB_YESNOCANCEL | defaultButton)) {
    case vexa::win::IDYES: return 0;
    case vexa::win::IDNO: return 1;
    default: return 2;
  }
}

void ReportCode(ErrorCode code) {
  if (code == 0 || code == errors::Cancelled) return;
  ShowMessage(MessageForCode(code));
}

bool UserPressedEscape(const QWidget& modelWindow) {
  {
    // The inner block ends the hold as soon as the keys are read, before the key state is asked
    // for.
    const vexa::automation::HeldWork held;
    vexa::ui::readKeysDuringWork();
  }
  // Asked in any case: a press while another window was in front does not count later.
  const bool pressed = vexa::win::keyPressedSinceLastAsked(vexa::win::Key::Escape);
  return pressed && modelWindow.isVisible() && modelWindow.isActiveWindow();
}

void ResetDebugLog() {
  // The log lives in the user's own private temp folder: no fixed drive path, nothing another user can plant.
  try {
    const auto log = vexa::win::privateTempDirectory() / "VEXAMOD.log";
    std::error_code ignored;
    // The error_code form does not throw when the file cannot be removed. Removing first matters
    // because the stream below appends and would otherwise keep the old contents.
    std::filesystem::remove(log, ignored);
    std::ofstream(log, std::ios::app) << "HELLO\n";
  } catch (const std::exception&) {
  }
}

void RemoveDebugLog() {
  try {
    std::error_code ignored;
    // The log goes first, since the folder is removed only when it is empty.
    std::filesystem::remove(vexa::win::privateTempDirectory() / "VEXAMOD.log", ignored);
    vexa::win::removePrivateTempDirectoryIfEmpty();
  } catch (const std::exception&) {
  }
}

std::optional<std::string> AskForFile(QWidget* owner, const vexa::ui::FileDialogRequest& request) {
  if (!vexa::ui::fileDialogsCanShow()) {
    ShowMessage("The dialog \"" + request.title + "\" cannot be shown: there is no display.  Nothing was " +
                (request.save ? "saved." : "opened."));
    return std::nullopt;
  }
  return vexa::ui::showFileDialog(owner, request);
}

}  // namespace vxkmodel
