#include "vexa/ui/dialogs.h"

#include "message_box_dialog.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QPointer>
#include <QThread>
#include <QWindow>

#include <cstdio>
#include <memory>
#include <mutex>
#include <utility>

#include <vexa/win/message_box.h>

#include "vexa/ui/windows.h"

namespace vexa::ui {
namespace {

using win::MessageBoxRequest;

// Runs `show` on the user-interface thread and returns its answer.
template <typename Answer, typename Show>
Answer onInterfaceThread(Show show) {
  QCoreApplication* application = QCoreApplication::instance();
  if (QThread::currentThread() == application->thread()) return show();
  Answer answer{};
  QMetaObject::invokeMethod(
      application, [&] { answer = show(); }, Qt::BlockingQueuedConnection);
  return answer;
}

// Whether Qt can show a dialog that someone sees (the platform chosen may differ from the environment's).
bool dialogsVisible() {
  const QString platform = QGuiApplication::platformName();
  return qobject_cast<QApplication*>(QCoreApplication::instance()) && platform != "offscreen" && platform != "minimal";
}

// The window a box is shown in front of: the dialog it interrupts (the modal one, or one kept in front of the
// other programs' windows); else a box that takes the foreground is owned by the window in front, which may be
// another program's: by this program's window only when that window is in front, else it stands on its own in
// front of all.
QWidget* boxOwner(QWidget* owner, uint32_t flags) {
  if (QWidget* modal = QApplication::activeModalWidget()) return modal;
  for (QWidget* window : QApplication::topLevelWidgets())
    if (window->isVisible() && window->windowType() == Qt::Dialog &&
        window->windowFlags().testFlag(Qt::WindowStaysOnTopHint))
      return window;
  if ((flags & win::MB_SETFOREGROUND) && owner && !owner->isActiveWindow()) return nullptr;
  return owner;
}

// A box that stands on its own while another program's window is in front (the user's click there asked for it)
// is made that window's transient: the window manager keeps it in front of that window, gives it the focus when
// the window is clicked, and gives the window the focus back when the box closes. The window that stands for
// the other program's is returned; null when the box keeps no such tie.
std::unique_ptr<QWindow> tieToForegroundWindow(QMessageBox& box) {
  const ForegroundWindow foreground = foregroundWindow();
  if (foreground.own || foreground.native == 0) return nullptr;
  std::unique_ptr<QWindow> other(QWindow::fromWinId(static_cast<WId>(foreground.native)));
  if (!other) return nullptr;
  box.winId();  // the native window, which takes the tie
  box.windowHandle()->setTransientParent(other.get());
  return other;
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
    logMessageBox(request);
    return onInterfaceThread<int>([&] {
      QWidget* owner = boxOwner(parent.data(), request.flags);
      const std::unique_ptr<QMessageBox> box = makeMessageBox(owner, request);
      // In front of a window that stays in front of the others, as it blocks that window too.
      if (owner && owner->windowFlags().testFlag(Qt::WindowStaysOnTopHint))
        box->setWindowFlag(Qt::WindowStaysOnTopHint);
      const std::unique_ptr<QWindow> tie = owner ? nullptr : tieToForegroundWindow(*box);
      box->exec();
      return messageBoxAnswer(*box, request);
    });
  });
  win::setInteractiveInputBoxAnswerer([parent](const win::InputBoxRequest& request) {
    if (!dialogsVisible()) return win::answerInputBoxUnseen(request);
    return onInterfaceThread<std::string>([&] {
      bool ok = false;
      const QString text = QInputDialog::getText(parent.data(), QString::fromStdString(request.title),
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

bool fileDialogsCanShow() {
  {
    std::lock_guard lock(fileAnswererGuard);
    if (fileAnswerer()) return true;
  }
  return win::hasInteractiveDisplay() && dialogsVisible();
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
