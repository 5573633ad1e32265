/*
 * Thin wrappers over Qt widgets: a bevelled frame, a scrolling container, a list box addressed by
 * row number, and a timer with separate interval and enabled settings. The list box keeps no copy
 * of its rows or selection but asks the inner QListWidget each time. The timer stores its two
 * settings and works out from both whether to run.
 */
#include "vexa/ui/controls.h"

#include <QAbstractButton>
#include <QEvent>
#include <QListWidget>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace vexa::ui {

Panel::Panel(QWidget* parent, Bevel bevel) : QFrame(parent) { setBevel(bevel); }

void Panel::setBevel(Bevel bevel) {
  switch (bevel) {
    case Bevel::None: setFrameStyle(QFrame::NoFrame); break;
    case Bevel::Inset: setFrameStyle(QFrame::Panel | QFrame::Sunken); break;
    case Bevel::Raised: setFrameStyle(QFrame::Panel | QFrame::Raised); break;
  }
}

namespace {

// Widens its area by the scroll bar's width while the bar shows, so that the bar never covers the controls,
// and gives that width back to the window's other panes while the controls fit the height.
class ScrollBarRoom : public QObject {
 public:
  // Being a child of the area, the object is deleted with it, so the reference it holds stays
  // valid while it filters events.
  ScrollBarRoom(QScrollArea& area, int controls) : QObject(&area), area_(area), controls_(controls) {
    area.verticalScrollBar()->installEventFilter(this);
    area.setMinimumWidth(controls);
  }

 protected:
  // With controls 200 wide and a bar extent of 16, the minimum width becomes 216 when the bar
  // shows and 200 again when it hides. Returning false lets the bar handle the event itself.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Show || event->type() == QEvent::Hide)
      area_.setMinimumWidth(
          controls_ + (event->type() == QEvent::Show ? area_.style()->pixelMetric(QStyle::PM_ScrollBarExtent) : 0));
    return false;
  }

 private:
  QScrollArea& area_;
  const int controls_;
};

}  // namespace

// The area takes ownership of the panel; the area itself has no parent yet, so the caller must
// give it one or delete it.
QWidget* scrollingPanel(QWidget* panel) {
  auto* area = new QScrollArea;
  area->setFrameShape(QFrame::NoFrame);
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  area->setWidgetResizable(true);
  area->setWidget(panel);
  // The width is measured once, here: controls added to the panel later do not widen the area.
  new ScrollBarRoom(*area, std::max(panel->minimumWidth(), panel->minimumSizeHint().width()));
  return area;
}

void pressButton(QAbstractButton& button) {
  if (button.isEnabled()) button.click();
}

ListBox::ListBox(QWidget* parent) : QWidget(parent), list_(new QListWidget(this)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(list_);
  list_->setObjectName("list");
  connect(list_, &QListWidget::itemDoubleClicked, this,
          [this](QListWidgetItem* item) { emit doubleClicked(list_->row(item)); });
}

void ListBox::clear() { list_->clear(); }
void ListBox::addItem(const std::string& text) { list_->addItem(QString::fromStdString(text)); }
int ListBox::count() const { return list_->count(); }

// QListWidget gives null for a row out of range, so such an index reads as empty text.
// currentText() relies on this when no row is current and the index is -1.
std::string ListBox::text(int index) const {
  const QListWidgetItem* item = list_->item(index);
  return item ? item->text().toStdString() : std::string();
}

std::string ListBox::currentText() const { return text(list_->currentRow()); }
int ListBox::currentIndex() const { return list_->currentRow(); }
void ListBox::setCurrentIndex(int index) { list_->setCurrentRow(index); }

void ListBox::setMultiSelect(bool multiple) {
  list_->setSelectionMode(multiple ? QAbstractItemView::MultiSelection : QAbstractItemView::SingleSelection);
}

bool ListBox::selected(int index) const {
  const QListWidgetItem* item = list_->item(index);
  return item && item->isSelected();
}

void ListBox::setSelected(int index, bool selected) {
  if (QListWidgetItem* item = list_->item(index)) item->setSelected(selected);
}

std::vector<int> ListBox::selectedIndexes() const {
  std::vector<int> indexes;
  for (int i = 0; i < list_->count(); ++i) {
    if (list_->item(i)->isSelected()) indexes.push_back(i);
  }
  return indexes;
}

Timer::Timer(QObject* parent, int interval) : QObject(parent), interval_(interval) {
  connect(&timer_, &QTimer::timeout, this, &Timer::fired);
}

void Timer::setInterval(int milliseconds) {
  interval_ = milliseconds;
  apply();
}

void Timer::setEnabled(bool enabled) {
  enabled_ = enabled;
  apply();
}

// Both setters end here, so they may be called in any order. An interval of 0 or less stops the
// timer, where a QTimer started with 0 would fire on every pass of the event loop. Setting either
// value while the timer runs starts the countdown afresh.
void Timer::apply() {
  if (enabled_ && interval_ > 0) {
    timer_.start(interval_);
  } else {
    timer_.stop();
  }
}

}  // namespace vexa::ui
