#include "vxk/progress_window_view.h"

#include <QApplication>
#include <QDialog>
#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QThread>

#include <QAction>
#include <QKeyEvent>

#include <atomic>
#include <chrono>
#include <optional>

#include <vxk/progress.h>

#include <vexa/automation/event_loop.h>
#include <vexa/ui/windows.h>
#include <vexa/win/process.h>
#include <vexa/win/window_registry.h>

namespace vxk {
namespace {

using vexa::ui::windowOf;

// The window class of a dialog, as the window registry lists it.
constexpr char kDialogClass[] = "#32770";

QString qs(const std::string& text) { return QString::fromStdString(text); }

// The window itself; the engine may call from the thread that runs the simulation, so every change of the
// window is made on the user-interface thread.
// Esc in the window asks the run whether to halt (the key questions read it); it does not close the window as it
// closes other dialogs.
class ProgressDialog : public QDialog {
 public:
  using QDialog::QDialog;
  void reject() override {}
};

// How often a fast run lets the window draw and take input: often enough to look alive, seldom enough that the
// run does not feel it.
constexpr std::chrono::milliseconds kPumpEvery{20};

// While the window is up the run lets the program's events run from its middle: the user's input reaches the
// window, a box the run shows and, for the Esc key, the whole program; the rest of the input (a menu's command, a
// close box, a shortcut) could start work that must not begin in the middle of an iteration, and is dropped.
class InputGuard : public QObject {
 public:
  explicit InputGuard(QWidget* window) : QObject(window), window_(window) { qApp->installEventFilter(this); }

  bool eventFilter(QObject* target, QEvent* event) override {
    switch (event->type()) {
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
      case QEvent::ShortcutOverride:
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) return false;  // the run's halt key
        [[fallthrough]];
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::Wheel:
      case QEvent::ContextMenu:
      case QEvent::Shortcut:
      case QEvent::Drop:
        return !reachable(target);
      case QEvent::Close:
        return event->spontaneous() && !reachable(target);
      default:
        return false;
    }
  }

 private:
  // Whether input to the object may go through: a window system object hands its input on to a widget, where
  // it is judged; a command's action belongs to another window.
  bool reachable(QObject* target) const {
    if (qobject_cast<QAction*>(target)) return false;
    const auto* widget = qobject_cast<QWidget*>(target);
    if (!widget) return true;
    const QWidget* top = widget->window();
    return top == window_ || top == QApplication::activeModalWidget();
  }

  QWidget* window_;
};

class QtProgressView : public ProgressView {
 public:
  explicit QtProgressView(int32_t ownerWindow) : owner_(ownerWindow) {
    runOnInterfaceThread([this] { build(); });
  }

  ~QtProgressView() override {
    QPointer<QDialog> window = window_;
    runOnInterfaceThread([this, window] {
      delete window.data();
      heldWork_.reset();
    });
  }

  void show(const ProgressDisplay& display) override {
    runOnInterfaceThread([this, display] {
      if (!window_) return;
      window_->setWindowTitle(qs(display.title));
      const std::pair<QLabel*, const std::string*> texts[] = {
          {labels_[0], &display.simulationsLabel}, {labels_[1], &display.iterationsLabel},
          {labels_[2], &display.simulationLabel},  {labels_[3], &display.iterationLabel},
          {values_[0], &display.simulations},      {values_[1], &display.iterations},
          {values_[2], &display.simulation},       {values_[3], &display.iteration},
      };
      for (const auto& [label, text] : texts) label->setText(qs(*text));
      bar_->setValue(std::clamp(display.percent, 0, 100));
      cancel_->setText(qs(display.cancel));
      // Sized before its native window is made: made at the default size of a new window and resized as it
      // shows, it can be framed and kept at that size (half the screen) on a busy machine.
      if (!window_->testAttribute(Qt::WA_WState_Created)) window_->adjustSize();
      window_->show();
      place();
    });
    pumpEvents();
  }

  bool takeCancelClick() override {
    const auto now = std::chrono::steady_clock::now();
    if (now - lastPump_ >= kPumpEvery) {
      lastPump_ = now;
      pumpEvents();
    }
    return cancelled_.exchange(false);
  }

  bool hasFocusWithin(int32_t ownerWindow) override {
    bool focused = false;
    runOnInterfaceThread([&] {
      const QWidget* focus = QApplication::focusWidget();
      if (!focus) return;
      const QWidget* owner = windowOf(ownerWindow);
      // An owner of this process with no window of its own (the spreadsheet program's main window) stands for
      // all of the program's windows: the spreadsheet window shows it.
      const auto info = owner ? std::nullopt : vexa::win::windowInfo(ownerWindow);
      focused = (owner && (owner->isAncestorOf(focus) || focus == owner)) ||
                (info && info->processId == vexa::win::processId()) ||
                (window_ && (window_->isAncestorOf(focus) || focus == window_));
    });
    return focused;
  }

 private:
  template <typename Work>
  static void runOnInterfaceThread(Work work) {
    QCoreApplication* application = QCoreApplication::instance();
    if (!application || QThread::currentThread() == application->thread()) {
      work();
    } else {
      QMetaObject::invokeMethod(application, work, Qt::BlockingQueuedConnection);
    }
  }

  // A simulation run on the user-interface thread blocks its event loop: let the window draw and take the
  // Cancel click between iterations.
  static void pumpEvents() {
    QCoreApplication* application = QCoreApplication::instance();
    if (application && QThread::currentThread() == application->thread()) QCoreApplication::processEvents();
  }

  // The window sits in the bottom right corner of the screen's work area (the screen without its panels), placed
  // there when it first shows and again only when the work area or the frame's size changes (the window system
  // frames the window after it first shows): a window the user moved stays. There it covers no tool of the results
  // window, whose Start and Pause lie at its bottom left.
  void place() {
    const QScreen* screen = window_->screen();
    const QRect frame = window_->frameGeometry();
    if (!screen || (screen->availableGeometry() == placedIn_ && frame.size() == placedFrame_)) return;
    placedIn_ = screen->availableGeometry();
    placedFrame_ = frame.size();
    window_->move(placedIn_.right() + 1 - frame.width(), placedIn_.bottom() + 1 - frame.height());
  }

  void build() {
    // Automation calls and posted work wait until the run is over.
    heldWork_.emplace();
    // Above every other window while the run lasts: the results window, brought forward by the run's start,
    // its updates or the user's click, would otherwise cover the Cancel button and take the Esc key.
    window_ = new ProgressDialog(windowOf(owner_), Qt::Dialog | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint);
    new InputGuard(window_);
    window_->setObjectName("ProgressWindow");
    if (const vexa::win::WindowHandle handle = vexa::ui::registerWindow(*window_, kDialogClass))
      vexa::win::setWindowTopmost(handle, true);
    window_->setModal(false);
    auto* layout = new QGridLayout(window_);
    for (int i = 0; i < 4; ++i) {
      labels_[i] = new QLabel(window_);
      values_[i] = new QLabel(window_);
      labels_[i]->setObjectName(QString("label%1").arg(i + 1));
      values_[i]->setObjectName(QString("value%1").arg(i + 1));
      layout->addWidget(labels_[i], i / 2, (i % 2) * 2);
      layout->addWidget(values_[i], i / 2, (i % 2) * 2 + 1);
    }
    bar_ = new QProgressBar(window_);
    bar_->setObjectName("bar");
    bar_->setRange(0, 100);
    layout->addWidget(bar_, 2, 0, 1, 4);
    cancel_ = new QPushButton(window_);
    cancel_->setObjectName("cancel");
    QObject::connect(cancel_, &QPushButton::clicked, [this] { cancelled_ = true; });
    layout->addWidget(cancel_, 3, 3);
  }

  int32_t owner_;
  QPointer<QDialog> window_;
  QLabel* labels_[4] = {};
  QLabel* values_[4] = {};
  QProgressBar* bar_ = nullptr;
  QPushButton* cancel_ = nullptr;
  std::atomic<bool> cancelled_{false};
  QRect placedIn_;
  QSize placedFrame_;
  std::chrono::steady_clock::time_point lastPump_;
  std::optional<vexa::automation::HeldWork> heldWork_;
};

}  // namespace

ProgressView* MakeProgressWindowView(int32_t ownerWindow, void*) {
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return nullptr;  // the engine's terminal view
  return new QtProgressView(ownerWindow);
}

}  // namespace vxk
