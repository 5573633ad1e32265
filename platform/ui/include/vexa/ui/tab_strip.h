// The tab strip: tabs counted from 0, one active. Changes made by the program are silent; a tab the user
// clicks is reported by tabActivated after it became the active one.
#pragma once

#include <QPoint>
#include <QWidget>

#include <string>

class QTabBar;

namespace vexa::ui {

class TabStrip : public QWidget {
  Q_OBJECT

 public:
  explicit TabStrip(QWidget* parent = nullptr);

  int count() const;
  int activeTab() const;
  // Each returns false for an index out of range.
  bool setActiveTab(int index);
  std::string caption(int index) const;
  bool setCaption(int index, const std::string& caption);
  void addTab(const std::string& caption);
  // Inserts a tab before `index`; the tab that was active stays active.
  bool insertTab(int index, const std::string& caption);
  bool removeTab(int index);
  // A disabled tab shows greyed and cannot be chosen by the user.
  bool setTabEnabled(int index, bool enabled);
  bool tabEnabled(int index) const;
  // Exchanges two tabs; the active tab moves with its tab.
  bool swapTabs(int first, int second);
  // The tab at a point of this widget, -1 when none.
  int tabAt(QPoint position) const;
  QRect tabRect(int index) const;

 signals:
  void tabActivated(int index);
  void doubleClicked();
  void keyPressed(int key, Qt::KeyboardModifiers modifiers);
  void mouseMoved(Qt::MouseButtons buttons, QPoint position);
  void mouseReleased(Qt::MouseButton button, QPoint position);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool valid(int index) const { return index >= 0 && index < count(); }
  QTabBar* bar_;
  bool quiet_ = false;  // the program is changing the tabs
};

}  // namespace vexa::ui
