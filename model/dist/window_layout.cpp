/*
 * Shares a form's width among three panes; a splitter with another number of panes gets no sizes.
 */
#include "window_layout.h"

#include <QSplitter>

#include <algorithm>

namespace vxkmodel {

void LaySplitter(QSplitter& splitter, int formWidth, float separatorTwips) {
  splitter.setChildrenCollapsible(false);
  if (splitter.count() != 3) return;
  const int left = std::max(splitter.widget(0)->minimumSizeHint().width(), splitter.widget(0)->minimumWidth());
  const int right = std::max(static_cast<int>(separatorTwips / 15), splitter.widget(2)->minimumWidth());
  // With a form of 900, a left pane of 200 and 3000 twips, the middle gets 900 - 200 - 200 = 500.
  splitter.setSizes({left, std::max(formWidth - left - right, 1), right});
}

}  // namespace vxkmodel
