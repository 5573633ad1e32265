// The tree control: nodes addressed by unique text keys, each with a text, a bold and an expanded state and a
// selected flag (several nodes may be selected). Mouse and key events are reported with the position and
// modifiers the program decides on; a user's selection of a node can be cancelled before it happens.
#pragma once

#include <QHash>
#include <QPoint>
#include <QString>
#include <QWidget>

#include <string>
#include <vector>

class QTreeWidget;
class QTreeWidgetItem;

namespace vexa::ui {

class TreeView : public QWidget {
  Q_OBJECT

 public:
  explicit TreeView(QWidget* parent = nullptr);

  void clear();
  // Adds a node under `parentKey` (empty: a root node); false when the key is empty or taken or the parent
  // unknown.
  bool addNode(const std::string& parentKey, const std::string& key, const std::string& text);
  bool contains(const std::string& key) const;
  int nodeCount() const;

  // Each setter returns false for an unknown key; the getters answer empty or false.
  std::string text(const std::string& key) const;
  // The key of the node's parent; empty for a root node or an unknown key.
  std::string parentKey(const std::string& key) const;
  bool setBold(const std::string& key, bool bold);
  bool bold(const std::string& key) const;
  bool setExpanded(const std::string& key, bool expanded);
  bool expanded(const std::string& key) const;
  bool setSelected(const std::string& key, bool selected);
  bool selected(const std::string& key) const;
  // The selected nodes from the top of the tree down.
  std::vector<std::string> selectedKeys() const;
  // Every node's key from the top of the tree down.
  std::vector<std::string> keys() const;
  // Scrolls so that the node is the first one shown.
  bool setFirstVisible(const std::string& key);
  std::string firstVisible() const;

  // The node at a point of this widget, empty when none; its rectangle in this widget's coordinates.
  std::string nodeAt(QPoint position) const;
  QRect nodeRect(const std::string& key) const;
  // The width in pixels of a text in the tree's font.
  int textWidth(const std::string& text) const;
  // Drawing off while many nodes change, then on again.
  void setRedraw(bool on);
  bool redraw() const;

 signals:
  void mouseReleased(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint position);
  void mouseMoved(Qt::MouseButtons buttons, QPoint position);
  void keyPressed(int key, Qt::KeyboardModifiers modifiers);
  void keyReleased(int key, Qt::KeyboardModifiers modifiers);
  void clicked();
  // The selected nodes changed, by the mouse, the keys or the program.
  void selectionChanged();
  // The user is about to select the node; setting *cancel leaves the selection as it is.
  void nodeSelecting(const QString& key, bool* cancel);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QTreeWidgetItem* item(const std::string& key) const;

  QTreeWidget* tree_;
  QHash<QString, QTreeWidgetItem*> nodes_;
};

}  // namespace vexa::ui
