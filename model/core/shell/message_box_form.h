// The model program's own message box: a text with OK and Cancel buttons (captions of the caller's choice)
// and an optional "Don't Display This Message Again" check box, or a Cancel / No / Yes question. Both are
// refused while the program is busy, and shown modally with the program in its dialog mode.
#pragma once

#include <string>

namespace vxkmodel {

class Application;

namespace FormMsgBox {

// 0 for Cancel (also for a box closed by its window frame, and while busy), 1 for OK; dontDisplayAgainResult is
// true exactly when OK was chosen with the box ticked.
int ShowDialog(Application& application, const std::string& text, bool showDontDisplayAgainCheckBox,
               bool& dontDisplayAgainResult, const std::string& okButtonText, const std::string& cancelButtonText);
// 0 for Cancel (and while busy), 1 for No, 2 for Yes.
int CancelNoYesDialog(Application& application, const std::string& text);

}  // namespace FormMsgBox
}  // namespace vxkmodel
