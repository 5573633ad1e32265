#include "vexa/ui/dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPointer>
#include <QThread>

#include <cstdio>
#include <mutex>
#include <utility>

#include <vexa/win/message_box.h>

namespace vexa::ui {
namespace {

using win::MessageBoxRequest;

// Runs `show` on the user-interface thread and returns its answer.
template <typename Answer, typename Show>
Answer onInterfaceThread(Show show) {
  QCoreApplication* application = QCoreApplication::instance();
  if (QThread::currentThread() == application->thread()) return show();
  Answer answer{};
  QMetaObject::invokeMethod(application, [&] { answer = show(); }, Qt::BlockingQueuedConnection);
  return answer;
}

// Whether Qt can show a dialog that someone sees (the platform chosen may differ from the environment's).
bool dialogsVisible() {
  const QString platform = QGuiApplication::platformName();
  return qobject_cast<QApplication*>(QCoreApplication::instance()) && platform != "offscreen" && platform != "minimal";
}

int showMessageBox(QWidget* owner, const MessageBoxRequest& request) {
  struct Button {
    QMessageBox::StandardButton button;
    int id;
  };
  static const std::vector<Button> buttonsOfType[] = {
      {{QMessageBox::Ok, win::IDOK}},
      {{QMessageBox::Ok, win::IDOK}, {QMessageBox::Cancel, win::IDCANCEL}},
      {{QMessageBox::Abort, win::IDABORT}, {QMessageBox::Retry, win::IDRETRY}, {QMessageBox::Ignore, win::IDIGNORE}},
      {{QMessageBox::Yes, win::IDYES}, {QMessageBox::No, win::IDNO}, {QMessageBox::Cancel, win::IDCANCEL}},
      {{QMessageBox::Yes, win::IDYES}, {QMessageBox::No, win::IDNO}},
      {{QMessageBox::Retry, win::IDRETRY}, {QMessageBox::Cancel, win::IDCANCEL}},
  };
  const uint32_t type = request.flags & win::MB_TYPEMASK;
  const std::vector<Button>& buttons = buttonsOfType[type < std::size(buttonsOfType) ? type : 0];
  QMessageBox box(owner);
  box.setWindowTitle(QString::fromStdString(request.caption));
  box.setText(QString::fromStdString(request.text));
  switch (request.flags & win::MB_ICONMASK) {
    case win::MB_ICONSTOP: box.setIcon(QMessageBox::Critical); break;
    case win::MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
    case win::MB_ICONWARNING: box.setIcon(QMessageBox::Warning); break;
    case win::MB_ICONINFORMATION: box.setIcon(QMessageBox::Information); break;
    default: break;
  }
  const int wanted = win::defaultButton(request.flags);
  for (const Button& button : buttons) {
    box.addButton(button.button);
    if (button.id == wanted) box.setDefaultButton(button.button);
  }
  if (request.flags & (win::MB_SYSTEMMODAL | win::MB_TASKMODAL | win::MB_TOPMOST)) {
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
  }
  box.exec();
  const QAbstractButton* clicked = box.clickedButton();
  for (const Button& button : buttons) {
    if (clicked == box.button(button.button)) return button.id;
  }
  // Closed without a button: Cancel where there is one, else the default.
  for (const Button& button : buttons) {
    if (button.id == win::IDCANCEL) return win::IDCANCEL;
  }
  return wanted;
}

std::mutex fileAnswererGuard;
FileDialogAnswerer& fileAnswerer() {
  static FileDialogAnswerer answerer;
  return answerer;
}

}  // namespace

void installDialogAnswerers(QWidget* owner) {
  QPointer<QWidget> parent(owner);
  win::setInteractiveMessageBoxAnswerer([parent](const MessageBoxRequest& request) {
    if (!dialogsVisible()) return win::answerMessageBoxUnseen(request);
    return onInterfaceThread<int>([&] { return showMessageBox(parent.data(), request); });
  });
  win::setInteractiveInputBoxAnswerer([parent](const win::InputBoxRequest& request) {
    if (!dialogsVisible()) return win::answerInputBoxUnseen(request);
    return onInterfaceThread<std::string>([&] {
      bool ok = false;
      const QString text =
          QInputDialog::getText(parent.data(), QString::fromStdString(request.title),
                                QString::fromStdString(request.prompt), QLineEdit::Normal,
                                QString::fromStdString(request.defaultText), &ok);
      return ok ? text.toStdString() : std::string();
    });
  });
}

std::string qtFileFilter(const std::string& filter) {
  std::string result;
  std::size_t at = 0;
  while (at <= filter.size()) {
    const std::size_t bar = filter.find('|', at);
    if (bar == std::string::npos) break;
    const std::size_t end = filter.find('|', bar + 1);
    const std::string description = filter.substr(at, bar - at);
    std::string patterns = filter.substr(bar + 1, end == std::string::npos ? std::string::npos : end - bar - 1);
    for (char& c : patterns) {
      if (c == ';') c = ' ';
    }
    if (!patterns.empty()) {
      if (!result.empty()) result += ";;";
      // Qt reads the patterns from the last parentheses of the description.
      result += description.find('(') == std::string::npos ? description + " (" + patterns + ")" : description;
    }
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return result;
}

FileDialogAnswerer setFileDialogAnswerer(FileDialogAnswerer answerer) {
  std::lock_guard lock(fileAnswererGuard);
  return std::exchange(fileAnswerer(), std::move(answerer));
}

std::optional<std::string> showFileDialog(QWidget* owner, const FileDialogRequest& request) {
  FileDialogAnswerer answerer;
  {
    std::lock_guard lock(fileAnswererGuard);
    answerer = fileAnswerer();
  }
  if (answerer) return answerer(request);
  if (!win::hasInteractiveDisplay() || !dialogsVisible()) {
    std::fprintf(stderr, "%s: no display for the file dialog; cancelled\n", request.title.c_str());
    return std::nullopt;
  }
  const QString directory =
      QString::fromStdString(request.fileName.empty() ? request.directory : request.directory + "/" + request.fileName);
  const QString title = QString::fromStdString(request.title);
  const QString filter = QString::fromStdString(qtFileFilter(request.filter));
  const QString chosen = request.save ? QFileDialog::getSaveFileName(owner, title, directory, filter)
                                      : QFileDialog::getOpenFileName(owner, title, directory, filter);
  if (chosen.isEmpty()) return std::nullopt;
  return chosen.toStdString();
}

}  // namespace vexa::ui
