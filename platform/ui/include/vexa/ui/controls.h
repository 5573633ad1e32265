// The small controls of the programs' windows: 3D panels, list boxes, pressing a (possibly hidden) command
// button, and timers. Check boxes and command buttons are Qt's own (QCheckBox, QPushButton).
#pragma once

#include <QFrame>
#include <QTimer>

#include <string>
#include <vector>

#include "vexa/ui/status_bar.h"

class QAbstractButton;
class QListWidget;

namespace vexa::ui {

// A panel that groups controls, drawn with a bevel.
class Panel : public QFrame {
  Q_OBJECT

 public:
  explicit Panel(QWidget* parent = nullptr, Bevel bevel = Bevel::Raised);
  void setBevel(Bevel bevel);
};

// The panel of controls inside an area that scrolls it up and down where its window is lower than the controls
// stand, so that the window fits where it opens; as wide as the controls, and the scroll bar wider while it shows.
QWidget* scrollingPanel(QWidget* panel);

// Presses the button as a click would, also while it is hidden: how code sets a command button's value.
void pressButton(QAbstractButton& button);

// A list box of texts, counted from 0; with multiple selection the user may select several.
class ListBox : public QWidget {
  Q_OBJECT

 public:
  explicit ListBox(QWidget* parent = nullptr);
  void clear();
  void addItem(const std::string& text);
  int count() const;
  std::string text(int index) const;
  // The current entry's text, empty when none.
  std::string currentText() const;
  int currentIndex() const;
  void setCurrentIndex(int index);
  void setMultiSelect(bool multiple);
  bool selected(int index) const;
  void setSelected(int index, bool selected);
  // The selected entries in list order.
  std::vector<int> selectedIndexes() const;

 signals:
  void doubleClicked(int index);

 private:
  QListWidget* list_;
};

// A timer that fires every `interval` milliseconds while enabled. Enabling it again starts a new interval;
// an interval of 0 never fires.
class Timer : public QObject {
  Q_OBJECT

 public:
  explicit Timer(QObject* parent = nullptr, int interval = 0);
  void setInterval(int milliseconds);
  int interval() const { return interval_; }
  void setEnabled(bool enabled);
  bool enabled() const { return enabled_; }

 signals:
  void fired();

 private:
  void apply();
  QTimer timer_;
  int interval_ = 0;
  bool enabled_ = false;
};

}  // namespace vexa::ui
