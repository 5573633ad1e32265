/*
 * Turns a mouse drag in the explorer tree into a Qt drag-and-drop operation.
 * InstallExplorerDragSource puts an event filter on the tree's viewport; the filter remembers the
 * pressed node and, after enough movement, makes it the only selected one.
 * OKToStartDragDropOperation then reads that selection, so it has to be settled first. The data
 * carried does not name the input.
 */
#include "correlation_drag.h"

#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QTreeWidget>

#include <vexa/ui/tree_view.h>

#include "explorer.h"
#include "model.h"

namespace vxkmodel {
namespace {

// Watches the explorer's viewport: the node pressed is the one dragged once the pointer has moved far enough
// with the left button held.
class ExplorerDragSource : public QObject {
 public:
  // A child of the viewport, which therefore deletes it.
  ExplorerDragSource(Model& model, vexa::ui::TreeView& tree, QWidget& viewport)
      : QObject(&viewport), model_(model), tree_(tree), viewport_(viewport) {}

  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonPress) {
      auto* mouse = static_cast<QMouseEvent*>(event);
      pressedAt_ = mouse->position().toPoint();
      // A press of another button empties pressed_, so that the moves after it start nothing.
      pressed_ = mouse->button() == Qt::LeftButton ? tree_.nodeAt(viewport_.mapTo(&tree_, pressedAt_)) : std::string();
    } else if (event->type() == QEvent::MouseMove && !pressed_.empty()) {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (!(mouse->buttons() & Qt::LeftButton) ||
          (mouse->position().toPoint() - pressedAt_).manhattanLength() < QApplication::startDragDistance())
        return false;
      for (const std::string& key : tree_.selectedKeys())
        if (key != pressed_) tree_.setSelected(key, false);
      tree_.setSelected(pressed_, true);
      // Cleared before exec(), which runs its own event loop, so one press starts at most one
      // drag.
      pressed_.clear();
      if (!OKToStartDragDropOperation(model_)) return true;
      auto* drag = new QDrag(&viewport_);
      // The drag takes ownership of the data, hence release().
      drag->setMimeData(ExplorerDragData().release());
      drag->exec(Qt::CopyAction);
      return true;
    }
    return false;
  }

 private:
  Model& model_;
  vexa::ui::TreeView& tree_;
  QWidget& viewport_;
  std::string pressed_;
  QPoint pressedAt_;
};

}  // namespace

bool OKToStartDragDropOperation(Model& model) {
  const ExplorerSelection selection = model.explorer().GetSelectedItems();
  return selection.count() == 1 && selection.mask == (1u << kInputNode);
}

std::unique_ptr<QMimeData> ExplorerDragData() {
  auto data = std::make_unique<QMimeData>();
  // The length is given because the second byte is zero and would otherwise end the text.
  data->setData(kDragDropFormat, QByteArray("\x01\x00", 2));
  return data;
}

void InstallExplorerDragSource(Model& model) {
  vexa::ui::TreeView* tree = model.explorer().tree();
  auto* nodes = tree ? tree->findChild<QTreeWidget*>() : nullptr;
  // The property on the viewport keeps a second call from adding a second filter.
  if (!nodes || nodes->viewport()->property("vxkmodelDragSource").toBool()) return;
  nodes->viewport()->setProperty("vxkmodelDragSource", true);
  nodes->viewport()->installEventFilter(new ExplorerDragSource(model, *tree, *nodes->viewport()));
}

}  // namespace vxkmodel
