// The message boxes of the model program: every box and question goes through these, with the caption
// "VEXA", the model window's poll timer frozen and, when the box's owner is another window, the model
// window's drawing locked while the box is up.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include <vexa/ui/dialogs.h>

#include "error_codes.h"

class QWidget;

namespace vxkmodel {

// What the model window offers the boxes; set by the window once it exists (until then boxes are unframed).
struct BoxFraming {
  std::function<void(bool)> freezePoll;
  std::function<void(bool)> lockWindow;
  std::function<bool()> windowIsForeground;
};
void SetBoxFraming(BoxFraming framing);

void ShowMessage(const std::string& text);
// Yes/No (true for Yes) or OK/Cancel (true for OK).
bool AskQuestion(const std::string& text, bool yesNo);
// 0 Yes, 1 No, 2 Cancel (also for a box closed with Esc); `defaultAnswer` (0 or 1) is the button that Enter
// chooses, and the answer of a box that nobody can see.
int AskYesNoCancel(const std::string& text, int defaultAnswer = 0);
// Shows the text of a code; nothing for 0 and for a cancellation.
void ReportCode(ErrorCode code);

// The Open or Save dialog of a request; none for Cancel. Where no dialog can be shown (no display), the user is
// told so and the answer is none.
std::optional<std::string> AskForFile(QWidget* owner, const vexa::ui::FileDialogRequest& request);

// Whether Esc went down since the last question while the model window was in front. Long work asks between its
// steps, so the window system's input is read here first (calls from other processes wait meanwhile).
bool UserPressedEscape(const QWidget& modelWindow);

// Starts the debug log afresh: VEXAMOD.log in the user's private temp folder, holding "HELLO". Failures are
// ignored.
void ResetDebugLog();
// Removes the log as the program ends, and the private temp folder with it when nothing else is left there (the
// session's other programs may have ended before this one).
void RemoveDebugLog();

}  // namespace vxkmodel
