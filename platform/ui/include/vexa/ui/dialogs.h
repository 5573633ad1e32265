// The dialogs of the programs: message and input boxes as Qt dialogs (installed into the message-box
// service of the kernel stand-in, which uses them only where someone can see them), and the common file
// dialogs, which follow the same rule.
#pragma once

#include <functional>
#include <optional>
#include <string>

class QWidget;

namespace vexa::ui {

// Makes the program's message and input boxes Qt dialogs, owned by `owner` (may be null). Boxes asked from
// another thread are shown by the user-interface thread. A process without a visible display keeps answering
// without a user (the service decides; see vexa/win/message_box.h).
void installDialogAnswerers(QWidget* owner = nullptr);

struct FileDialogRequest {
  bool save = false;
  std::string title{};
  // Pairs of description and patterns separated by "|", as in "Results (*.vxr)|*.vxr|All files (*.*)|*.*".
  std::string filter{};
  std::string directory{};
  std::string fileName{};
};

// The chosen file, or nothing for Cancel.
using FileDialogAnswerer = std::function<std::optional<std::string>(const FileDialogRequest&)>;

// Shows the open or save dialog. Without a visible display (and no answerer installed) nothing is shown:
// the request goes to standard error and the answer is Cancel.
std::optional<std::string> showFileDialog(QWidget* owner, const FileDialogRequest& request);
// Whether showFileDialog can ask anyone: an answerer is installed, or a display shows the dialog.
bool fileDialogsCanShow();
// Installs an answerer in place of the dialog (tests); returns the one it replaces.
FileDialogAnswerer setFileDialogAnswerer(FileDialogAnswerer answerer);

// The filter of a request in Qt's form: "Results (*.vxr);;All files (*.*)". A description without patterns
// is dropped.
std::string qtFileFilter(const std::string& filter);

}  // namespace vexa::ui
