/*
 * Wraps a tab bar and tells the program only of tab changes that the user makes. Methods that may
 * change the current tab hold a Quiet, which sets quiet_ while they run; the handler of the bar's
 * currentChanged emits tabActivated only when it is clear. Keys and mouse events of the bar pass
 * through an event filter, which reports them as signals. Positions are in the strip's
 * coordinates, not the bar's.
 */
#include "vexa/ui/tab_strip.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTabBar>

#include <utility>

namespace vexa::ui {
namespace {

// Runs a change of the program without reporting it as the user's.
class Quiet {
 public:
  // Keeps the flag's earlier value and puts that back, so a Quiet inside another does not end the
  // outer one's silence.
  explicit Quiet(bool& flag) : flag_(flag), was_(std::exchange(flag, true)) {}
  ~Quiet() { flag_ = was_; }

 private:
  bool& flag_;
  bool was_;
};

}  // namespace

TabStrip::TabStrip(QWidget* parent) : QWidget(parent), bar_(new QTabBar(this)) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(bar_);
  layout->addStretch();
  bar_->setObjectName("tabs");
  bar_->setShape(QTabBar::RoundedSouth);
  bar_->setExpanding(false);
  // Without tracking, moves would arrive only while a button is held.
  bar_->setMouseTracking(true);
  // A click on a tab gives the strip the keys, which it reports (Ctrl+Page Up and Down move between tabs).
  bar_->setFocusPolicy(Qt::StrongFocus);
  bar_->installEventFilter(this);
  connect(bar_, &QTabBar::currentChanged, this, [this](int index) {
    if (!quiet_) emit tabActivated(index);
  });
}

int TabStrip::count() const { return bar_->count(); }
int TabStrip::activeTab() const { return bar_->currentIndex(); }

bool TabStrip::setActiveTab(int index) {
  if (!valid(index)) return false;
  Quiet quiet(quiet_);
  bar_->setCurrentIndex(index);
  return true;
}

std::string TabStrip::caption(int index) const { return bar_->tabText(index).toStdString(); }

bool TabStrip::setCaption(int index, const std::string& caption) {
  if (!valid(index)) return false;
  bar_->setTabText(index, QString::fromStdString(caption));
  return true;
}

void TabStrip::addTab(const std::string& caption) {
  // The first tab added becomes the current one, which the bar signals.
  Quiet quiet(quiet_);
  bar_->addTab(QString::fromStdString(caption));
}

bool TabStrip::insertTab(int index, const std::string& caption) {
  // An index equal to count() is allowed and appends.
  if (index < 0 || index > count()) return false;
  Quiet quiet(quiet_);
  const int active = activeTab();
  bar_->insertTab(index, QString::fromStdString(caption));
  // Keeps the same tab active: with tab 2 active, inserting at 1 makes it 3, while inserting at 3
  // leaves it 2. In an empty strip active is -1, and the bar's own choice stands.
  if (active >= 0) bar_->setCurrentIndex(active >= index ? active + 1 : active);
  return true;
}

bool TabStrip::removeTab(int index) {
  if (!valid(index)) return false;
  // Removing the active tab makes the bar choose another without a tabActivated, so a caller that
  // needs the new one must ask activeTab.
  Quiet quiet(quiet_);
  bar_->removeTab(index);
  return true;
}

bool TabStrip::setTabEnabled(int index, bool enabled) {
  if (!valid(index)) return false;
  Quiet quiet(quiet_);
  bar_->setTabEnabled(index, enabled);
  return true;
}

bool TabStrip::tabEnabled(int index) const { return valid(index) && bar_->isTabEnabled(index); }

bool TabStrip::swapTabs(int first, int second) {
  if (!valid(first) || !valid(second)) return false;
  if (first == second) return true;
  Quiet quiet(quiet_);
  const auto [low, high] = std::minmax(first, second);
  // Swapping 1 and 3 in A B C D gives A C D B, then moving 2 to 1 gives A D C B. For neighbours
  // the second move goes from a place to itself.
  bar_->moveTab(low, high);      // the lower tab to the higher place; the others move down by one
  bar_->moveTab(high - 1, low);  // the higher tab, now one below its place, to the lower place
  return true;
}

int TabStrip::tabAt(QPoint position) const { return bar_->tabAt(bar_->mapFrom(this, position)); }

QRect TabStrip::tabRect(int index) const {
  const QRect rect = bar_->tabRect(index);
  return QRect(bar_->mapTo(this, rect.topLeft()), rect.size());
}

// Runs before the bar handles the event, so at keyPressed the active tab is still the one from
// before the key.
bool TabStrip::eventFilter(QObject* watched, QEvent* event) {
  if (watched == bar_) {
    switch (event->type()) {
      case QEvent::MouseButtonDblClick: emit doubleClicked(); break;
      case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        emit keyPressed(key->key(), key->modifiers());
        break;
      }
      case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        emit mouseMoved(mouse->buttons(), bar_->mapTo(this, mouse->position().toPoint()));
        break;
      }
      case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        emit mouseReleased(mouse->button(), bar_->mapTo(this, mouse->position().toPoint()));
        break;
      }
      default: break;
    }
  }
  // The base class returns false, so the bar still gets the event.
  return QWidget::eventFilter(watched, event);
}

}  // namespace vexa::ui
