#include "window_layout.h"

#include <QCoreApplication>
#include <QLayout>
#include <QSplitter>

#include <algorithm>

namespace vxkmodel {

QObject& WindowKeeper() {
  // Never deleted: posted calls to it may be pending at the process's exit, after the application.
  static QObject* const keeper = new QObject;
  return *keeper;
}

void ReleaseKeptWindows() { QCoreApplication::removePostedEvents(&WindowKeeper()); }

void LaySplitter(QSplitter& splitter, int formWidth, float separatorTwips, int rightPixels, int graphPixels) {
  splitter.setChildrenCollapsible(false);
  if (splitter.count() != 3) return;
  // The sizes add up to the splitter's own width, so that a form laid before it is shown (or resized) keeps
  // them: the splitter fills its form within the form's margins.
  int room = formWidth - 2 * splitter.handleWidth();
  if (const QWidget* form = splitter.parentWidget(); form && form->layout()) {
    const QMargins margins = form->layout()->contentsMargins();
    room -= margins.left() + margins.right();
  }
  const QWidget& panel = *splitter.widget(0);
  const QWidget& graph = *splitter.widget(1);
  const QWidget& right = *splitter.widget(2);
  const int left = std::max(panel.minimumSizeHint().width(), panel.minimumWidth());
  const int wanted = std::max({static_cast<int>(separatorTwips / 15), rightPixels, right.minimumWidth()});
  // Short of room, the graph gives up width before the right pane: down to `graphPixels` while the pane grows
  // to its wanted width, then down to its least while the pane needs `rightPixels`. The pane shrinks no further
  // than its least.
  const int graphLeast = graph.minimumWidth();
  int rightWidth = std::min(wanted, room - left - std::max(graphLeast, graphPixels));
  rightWidth = std::max({rightWidth, std::min(rightPixels, room - left - graphLeast), right.minimumWidth()});
  splitter.setSizes({left, std::max(room - left - rightWidth, 1), rightWidth});
}

}  // namespace vxkmodel
