// The layout, lifetime and form of the model program's windows. The three panes of a distribution or fit
// results window side by side: the left panel as wide as it asks, the statistics pane at the separator's
// distance from the right edge, the graph between them.
#pragma once

#include <QCloseEvent>
#include <QObject>
#include <QWidget>

#include <functional>
#include <memory>

class QSplitter;

namespace vxkmodel {

// `separatorTwips` the width of the right pane, widened to `rightPixels` where that is more; the panes never fold
// away. A form too narrow for the three panes takes the width from the graph first, down to `graphPixels` and
// then, for the right pane's `rightPixels`, down to its minimum width; then from the right pane, down to its.
void LaySplitter(QSplitter& splitter, int formWidth, float separatorTwips, int rightPixels = 0, int graphPixels = 0);

// The receiver of the calls that keep closing windows alive; it lives as long as the process.
QObject& WindowKeeper();

// A closing window may be inside a handler of its own form, and its list may hold its last reference: it
// stays alive until the event loop is idle again.
template <typename Window>
void KeepUntilIdle(const std::weak_ptr<Window>& window) {
  if (auto kept = window.lock())
    QMetaObject::invokeMethod(
        &WindowKeeper(), [kept] {}, Qt::QueuedConnection);
}

// Ends the windows kept until idle now: they call into the libraries, which go once the program ends.
void ReleaseKeptWindows();

// A window's form whose close box closes the window through its class, which decides what goes.
class WindowForm : public QWidget {
 public:
  explicit WindowForm(std::function<void()> close) : close_(std::move(close)) {}

 protected:
  void closeEvent(QCloseEvent* event) override {
    event->ignore();
    close_();
  }

 private:
  std::function<void()> close_;
};

}  // namespace vxkmodel
