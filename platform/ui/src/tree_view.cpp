/*
 * Wraps a single-column Qt tree so that callers address nodes by string keys instead of item
 * pointers. A map leads from key to item and each item carries its key as data for the way back,
 * so both must be set together when a node is added. Queries and setters go through the map and
 * treat an unknown key as an empty or false result. Events of the inner tree are watched by a
 * filter, which emits them as signals with positions in this widget's coordinates before the tree
 * handles them.
 */
#include "vexa/ui/tree_view.h"

#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyle>
#include <QToolTip>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace vexa::ui {
namespace {

constexpr int kKeyRole = Qt::UserRole;

// Accepts null, so results of itemAt can be passed straight in; an empty string then means no
// node.
std::string keyOf(const QTreeWidgetItem* item) {
  return item ? item->data(0, kKeyRole).toString().toStdString() : std::string();
}

}  // namespace

TreeView::TreeView(QWidget* parent) : QWidget(parent), tree_(new QTreeWidget(this)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(tree_);
  tree_->setObjectName("tree");
  tree_->setHeaderHidden(true);
  tree_->setColumnCount(1);
  // Long texts scroll sideways, as in a tree control, rather than being cut short.
  tree_->setTextElideMode(Qt::ElideNone);
  // The column grows with its widest content and is not stretched to the view, which is what gives
  // the horizontal scroll bar something to scroll.
  tree_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
  tree_->header()->setStretchLastSection(false);
  tree_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  // Without tracking, moves would arrive only while a button is held.
  tree_->setMouseTracking(true);
  // Both are needed: keys go to the tree itself, while mouse and tool tip events go to its
  // viewport.
  tree_->installEventFilter(this);
  tree_->viewport()->installEventFilter(this);
  connect(tree_, &QTreeWidget::itemClicked, this, [this] { emit clicked(); });
  connect(tree_, &QTreeWidget::itemSelectionChanged, this, &TreeView::selectionChanged);
}

void TreeView::clear() {
  // This deletes the items, so the map must be emptied too or its pointers would dangle.
  tree_->clear();
  nodes_.clear();
}

// An unknown key gives null, which the callers below test for.
QTreeWidgetItem* TreeView::item(const std::string& key) const { return nodes_.value(QString::fromStdString(key)); }

// Adds the node as the last child of its parent, or at the top level for an empty parent key.
// Parents must be added before their children, and a key may occur once in the whole tree, not
// just once per parent.
bool TreeView::addNode(const std::string& parentKey, const std::string& key, const std::string& text) {
  const QString name = QString::fromStdString(key);
  if (key.empty() || nodes_.contains(name)) return false;
  QTreeWidgetItem* parent = nullptr;
  if (!parentKey.empty() && !(parent = item(parentKey))) return false;
  // The constructor puts the item into the tree, which then owns it; nodes_ only refers to it.
  auto* node = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree_);
  node->setText(0, QString::fromStdString(text));
  node->setData(0, kKeyRole, name);
  nodes_.insert(name, node);
  return true;
}

bool TreeView::contains(const std::string& key) const { return item(key) != nullptr; }

int TreeView::nodeCount() const { return static_cast<int>(nodes_.size()); }

std::string TreeView::text(const std::string& key) const {
  const QTreeWidgetItem* node = item(key);
  return node ? node->text(0).toStdString() : std::string();
}

// Empty both for a top-level node and for an unknown key; contains tells them apart.
std::string TreeView::parentKey(const std::string& key) const {
  const QTreeWidgetItem* node = item(key);
  return node && node->parent() ? keyOf(node->parent()) : std::string();
}

bool TreeView::setBold(const std::string& key, bool bold) {
  QTreeWidgetItem* node = item(key);
  if (!node) return false;
  // Starts from the node's present font so that its other attributes are kept.
  QFont font = node->font(0);
  font.setBold(bold);
  node->setFont(0, font);
  return true;
}

bool TreeView::bold(const std::string& key) const {
  const QTreeWidgetItem* node = item(key);
  return node && node->font(0).bold();
}

bool TreeView::setExpanded(const std::string& key, bool expanded) {
  QTreeWidgetItem* node = item(key);
  if (!node) return false;
  node->setExpanded(expanded);
  return true;
}

bool TreeView::expanded(const std::string& key) const {
  const QTreeWidgetItem* node = item(key);
  return node && node->isExpanded();
}

bool TreeView::setSelected(const std::string& key, bool selected) {
  QTreeWidgetItem* node = item(key);
  if (!node) return false;
  node->setSelected(selected);
  // Moves the keyboard position to the node. NoUpdate keeps the selection as it is; the default
  // would drop the other selected nodes.
  if (selected) tree_->setCurrentItem(node, 0, QItemSelectionModel::NoUpdate);
  return true;
}

bool TreeView::selected(const std::string& key) const {
  const QTreeWidgetItem* node = item(key);
  return node && node->isSelected();
}

// Keys come in tree order, a parent before its children, not in the order of selection. Nodes
// under collapsed parents are included.
std::vector<std::string> TreeView::selectedKeys() const {
  std::vector<std::string> keys;
  for (QTreeWidgetItemIterator it(tree_, QTreeWidgetItemIterator::Selected); *it; ++it) keys.push_back(keyOf(*it));
  return keys;
}

std::vector<std::string> TreeView::keys() const {
  std::vector<std::string> keys;
  for (QTreeWidgetItemIterator it(tree_); *it; ++it) keys.push_back(keyOf(*it));
  return keys;
}

bool TreeView::setFirstVisible(const std::string& key) {
  QTreeWidgetItem* node = item(key);
  if (!node) return false;
  // Qt opens collapsed parents to do this. Near the end of the tree the node may stay lower, as
  // the view cannot scroll past its last row.
  tree_->scrollToItem(node, QAbstractItemView::PositionAtTop);
  return true;
}

// Looks one pixel inside the viewport's corner; an empty tree gives an empty key.
std::string TreeView::firstVisible() const { return keyOf(tree_->itemAt(QPoint(1, 1))); }

std::string TreeView::nodeAt(QPoint position) const {
  // itemAt expects viewport coordinates, so the position is first mapped from this widget.
  return keyOf(tree_->itemAt(tree_->viewport()->mapFrom(this, position)));
}

QRect TreeView::nodeRect(const std::string& key) const {
  const QTreeWidgetItem* node = item(key);
  if (!node) return {};
  // Can lie outside the visible area when the node is scrolled away, and is empty when a parent is
  // collapsed.
  const QRect inViewport = tree_->visualItemRect(node);
  return QRect(tree_->viewport()->mapTo(this, inViewport.topLeft()), inViewport.size());
}

// Measures with the tree's own font, so a node set to bold can be wider than this.
int TreeView::textWidth(const std::string& text) const {
  return tree_->fontMetrics().horizontalAdvance(QString::fromStdString(text));
}

// Turning updates off spares repaints during many changes; it lasts until a call with true.
void TreeView::setRedraw(bool on) { tree_->setUpdatesEnabled(on); }
bool TreeView::redraw() const { return tree_->updatesEnabled(); }

bool TreeView::eventFilter(QObject* watched, QEvent* event) {
  const auto here = [this, watched](QPoint position) { return static_cast<QWidget*>(watched)->mapTo(this, position); };
  switch (event->type()) {
    case QEvent::MouseButtonPress:
      if (watched == tree_->viewport()) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        QTreeWidgetItem* node = tree_->itemAt(mouse->position().toPoint());
        // Only a press on an unselected node asks. Selecting by key press or through setSelected
        // does not pass here.
        if (node && !node->isSelected()) {
          bool cancel = false;
          // The receiver writes its answer through a pointer to a local variable, so it must be
          // connected directly; a queued call would come after the answer is read.
          emit nodeSelecting(QString::fromStdString(keyOf(node)), &cancel);
          // Swallowing the press keeps the tree from selecting the node.
          if (cancel) return true;
        }
      }
      break;
    case QEvent::MouseButtonRelease:
      if (watched == tree_->viewport()) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Sent before the tree handles the release, so it comes ahead of the clicked signal.
        emit mouseReleased(mouse->button(), mouse->modifiers(), here(mouse->position().toPoint()));
      }
      break;
    case QEvent::MouseMove:
      if (watched == tree_->viewport()) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        emit mouseMoved(mouse->buttons(), here(mouse->position().toPoint()));
      }
      break;
    case QEvent::ToolTip:
      // A node whose text runs past the view's edge shows it whole in a tip over it on hovering.
      if (watched == tree_->viewport()) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const QTreeWidgetItem* node = tree_->itemAt(help->pos());
        const QRect place = node ? tree_->visualItemRect(node) : QRect();
        // The tree draws text slightly inside the item's rectangle, and this inset is added before
        // measuring where the text ends.
        const int margin = tree_->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, tree_) + 1;
        const int textEnd =
            node ? place.left() + margin + QFontMetrics(node->font(0)).horizontalAdvance(node->text(0)) : 0;
        // With left 40, margin 3 and a text 120 wide, the end is at 163, so a viewport 150 wide
        // shows the tip. A negative left means the start is scrolled out of sight.
        if (node && (place.left() < 0 || textEnd > tree_->viewport()->width()))
          QToolTip::showText(tree_->viewport()->mapToGlobal(place.topLeft()), node->text(0), tree_->viewport(), place);
        else
          QToolTip::hideText();
        // Handled here for every position, so the tree's own tool tip handling does not run.
        return true;
      }
      break;
    case QEvent::KeyPress:
      if (watched == tree_) {
        auto* key = static_cast<QKeyEvent*>(event);
        // The event still goes on to the tree, so a receiver sees the state from before the key
        // takes effect.
        emit keyPressed(key->key(), key->modifiers());
      }
      break;
    case QEvent::KeyRelease:
      if (watched == tree_) {
        auto* key = static_cast<QKeyEvent*>(event);
        emit keyReleased(key->key(), key->modifiers());
      }
      break;
    default: break;
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace vexa::ui
