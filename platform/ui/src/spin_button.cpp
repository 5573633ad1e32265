/*
 * Stacks two arrow buttons that share the widget's height, and reports a click on either through
 * one signal, spun, whose arguments tell whether it was the up arrow and whether Ctrl was held.
 */
#include "vexa/ui/spin_button.h"

#include <QGuiApplication>
#include <QToolButton>
#include <QVBoxLayout>

namespace vexa::ui {

SpinButton::SpinButton(QWidget* parent) : QWidget(parent), up_(new QToolButton(this)), down_(new QToolButton(this)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  up_->setArrowType(Qt::UpArrow);
  down_->setArrowType(Qt::DownArrow);
  for (QToolButton* arrow : {up_, down_}) {
    arrow->setObjectName(arrow == up_ ? "up" : "down");
    // Clicking an arrow leaves the keyboard focus where it was.
    arrow->setFocusPolicy(Qt::NoFocus);
    arrow->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    layout->addWidget(arrow);
    // The modifiers of the click that released the arrow.
    connect(arrow, &QToolButton::clicked, this, [this, arrow] {
      emit spun(arrow == up_, QGuiApplication::keyboardModifiers().testFlag(Qt::ControlModifier));
    });
  }
}

}  // namespace vexa::ui
