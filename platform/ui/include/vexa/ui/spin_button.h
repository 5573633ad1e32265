// A spin button: an up arrow over a down arrow, each click one step up or down.
#pragma once

#include <QWidget>

class QToolButton;

namespace vexa::ui {

class SpinButton : public QWidget {
  Q_OBJECT

 public:
  explicit SpinButton(QWidget* parent = nullptr);
  QToolButton& upArrow() const { return *up_; }
  QToolButton& downArrow() const { return *down_; }

 signals:
  // A click on an arrow, with Ctrl held or not.
  void spun(bool up, bool ctrl);

 private:
  QToolButton* up_;
  QToolButton* down_;
};

}  // namespace vexa::ui
