#include "vxk/progress_window_view.h"

#include <QApplication>
#include <QDialog>
#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>

#include <atomic>

#include <vxk/progress.h>

#include <vexa/ui/windows.h>

namespace vxk {
namespace {

using vexa::ui::windowOf;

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

class QtProgressView : public ProgressView {
 public:
  explicit QtProgressView(int32_t ownerWindow) : owner_(ownerWindow) {
    runOnInterfaceThread([this] { build(); });
  }

  ~QtProgressView() override {
    QPointer<QDialog> window = window_;
    runOnInterfaceThread([window] { delete window.data(); });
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
      window_->show();
    });
    pumpEvents();
  }

  bool takeCancelClick() override {
    pumpEvents();
    return cancelled_.exchange(false);
  }

  bool hasFocusWithin(int32_t ownerWindow) override {
    bool focused = false;
    runOnInterfaceThread([&] {
      const QWidget* focus = QApplication::focusWidget();
      const QWidget* owner = windowOf(ownerWindow);
      focused = focus && ((owner && owner->isAncestorOf(focus)) || focus == owner ||
                          (window_ && (window_->isAncestorOf(focus) || focus == window_)));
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

  void build() {
    window_ = new ProgressDialog(windowOf(owner_), Qt::Dialog | Qt::WindowTitleHint);
    window_->setObjectName("ProgressWindow");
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
};

}  // namespace

ProgressView* MakeProgressWindowView(int32_t ownerWindow, void*) {
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return nullptr;  // the engine's terminal view
  return new QtProgressView(ownerWindow);
}

}  // namespace vxk
