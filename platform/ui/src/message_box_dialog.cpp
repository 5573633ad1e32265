#include "message_box_dialog.h"

#include <QAbstractButton>
#include <QPushButton>

#include <cstdio>
#include <iterator>
#include <vector>

#include "vexa/ui/windows.h"

namespace vexa::ui {
namespace {

struct Button {
  QMessageBox::StandardButton button;
  int id;
  const char* name;  // the button's object name, by which a test finds it on the screen
};

const std::vector<Button>& buttonsOf(uint32_t flags) {
  static const std::vector<Button> buttonsOfType[] = {
      {{QMessageBox::Ok, win::IDOK, "OK"}},
      {{QMessageBox::Ok, win::IDOK, "OK"}, {QMessageBox::Cancel, win::IDCANCEL, "Cancel"}},
      {{QMessageBox::Abort, win::IDABORT, "Abort"},
       {QMessageBox::Retry, win::IDRETRY, "Retry"},
       {QMessageBox::Ignore, win::IDIGNORE, "Ignore"}},
      {{QMessageBox::Yes, win::IDYES, "Yes"}, {QMessageBox::No, win::IDNO, "No"},
       {QMessageBox::Cancel, win::IDCANCEL, "Cancel"}},
      {{QMessageBox::Yes, win::IDYES, "Yes"}, {QMessageBox::No, win::IDNO, "No"}},
      {{QMessageBox::Retry, win::IDRETRY, "Retry"}, {QMessageBox::Cancel, win::IDCANCEL, "Cancel"}},
  };
  const uint32_t type = flags & win::MB_TYPEMASK;
  return buttonsOfType[type < std::size(buttonsOfType) ? type : 0];
}

}  // namespace

void logMessageBox(const win::MessageBoxRequest& request) {
  std::fprintf(stderr, "%s: %s\n", request.caption.c_str(), request.text.c_str());
}

std::unique_ptr<QMessageBox> makeMessageBox(QWidget* owner, const win::MessageBoxRequest& request) {
  auto box = std::make_unique<QMessageBox>(owner);
  box->setWindowTitle(QString::fromStdString(request.caption));
  // A Windows box breaks its lines at a carriage return, with or without a line feed: the suite's texts rely on it.
  QString text = QString::fromStdString(request.text);
  box->setText(text.replace("\r\n", "\n").replace('\r', '\n'));
  switch (request.flags & win::MB_ICONMASK) {
    case win::MB_ICONSTOP: box->setIcon(QMessageBox::Critical); break;
    case win::MB_ICONQUESTION: box->setIcon(QMessageBox::Question); break;
    case win::MB_ICONWARNING: box->setIcon(QMessageBox::Warning); break;
    case win::MB_ICONINFORMATION: box->setIcon(QMessageBox::Information); break;
    default: break;
  }
  const int wanted = win::defaultButton(request.flags);
  for (const Button& button : buttonsOf(request.flags)) {
    box->addButton(button.button)->setObjectName(button.name);
    if (button.id == wanted) box->setDefaultButton(button.button);
  }
  if (request.flags & (win::MB_SYSTEMMODAL | win::MB_TASKMODAL | win::MB_TOPMOST)) {
    box->setWindowFlag(Qt::WindowStaysOnTopHint);
  }
  // A top-level window of the registry, as a message box is one of the desktop: shown, it stands in front.
  registerWindow(*box, "#32770");
  return box;
}

int messageBoxAnswer(const QMessageBox& box, const win::MessageBoxRequest& request) {
  const std::vector<Button>& buttons = buttonsOf(request.flags);
  const QAbstractButton* clicked = box.clickedButton();
  for (const Button& button : buttons) {
    if (clicked && clicked == box.button(button.button)) return button.id;
  }
  for (const Button& button : buttons) {
    if (button.id == win::IDCANCEL) return win::IDCANCEL;
  }
  return win::defaultButton(request.flags);
}

}  // namespace vexa::ui
