/*
 * Shows a row of keyed text panels in a status bar, and a progress bar that can be moved between
 * parents. The panels are labels inside one row widget; a vector holds each one's key, label and
 * bevel in the order shown, left to right. The other methods find a panel by its key, and an
 * unknown key changes nothing or gives an empty value. Texts and widths are read back from the
 * labels, bevels from the vector.
 */
#include "vexa/ui/status_bar.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>

namespace vexa::ui {
namespace {

void showBevel(QLabel& label, Bevel bevel) {
  switch (bevel) {
    case Bevel::None: label.setFrameStyle(QFrame::NoFrame); break;
    case Bevel::Inset: label.setFrameStyle(QFrame::Panel | QFrame::Sunken); break;
    case Bevel::Raised: label.setFrameStyle(QFrame::Panel | QFrame::Raised); break;
  }
}

// Every panel as high as a text in an inset bevel, whatever its bevel: a panel of fixed width and height keeps a
// new text to itself, where a panel that may grow lays out the whole window again at each text (a run's counters
// change many times a second).
void fixHeight(QLabel& label) {
  // One pixel above and one below the text, at a label's default line width.
  constexpr int kInsetBevels = 2;
  label.setFixedHeight(QFontMetrics(label.font()).height() + kInsetBevels);
}

}  // namespace

StatusBar::StatusBar(QWidget* parent) : QStatusBar(parent), row_(new QWidget(this)) {
  setSizeGripEnabled(false);
  auto* layout = new QHBoxLayout(row_);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(kPanelSpacing);
  // The stretch stays the last item of the layout and keeps the panels at the left; addPanel
  // counts on it being there.
  layout->addStretch();
  addWidget(row_, 1);
}

// Refuses an empty key or one already taken and changes nothing then, so a key names at most one
// panel.
bool StatusBar::addPanel(const std::string& key, const std::string& text, int width, Bevel bevel) {
  if (key.empty() || panel(key)) return false;
  auto* label = new QLabel(QString::fromStdString(text), row_);
  label->setObjectName(QString::fromStdString(key));
  // A width of zero or less becomes 1, here and in setPanelWidth, so a panelWidth of 0 means that
  // there is no such panel.
  label->setFixedWidth(std::max(width, 1));
  fixHeight(*label);
  showBevel(*label, bevel);
  auto* layout = static_cast<QHBoxLayout*>(row_->layout());
  layout->insertWidget(layout->count() - 1, label);  // before the closing stretch
  panels_.push_back({key, label, bevel});
  return true;
}

// The pointer goes into the vector, so it holds only until the next addPanel, which may move the
// panels.
const StatusBar::Panel* StatusBar::panel(const std::string& key) const {
  for (const Panel& panel : panels_) {
    if (panel.key == key) return &panel;
  }
  return nullptr;
}

int StatusBar::panelIndex(const std::string& key) const {
  const Panel* found = panel(key);
  // The distance from the vector's first element is the index that panelRect takes.
  return found ? static_cast<int>(found - panels_.data()) : -1;
}

std::string StatusBar::text(const std::string& key) const {
  const Panel* found = panel(key);
  return found ? found->label->text().toStdString() : std::string();
}

void StatusBar::setText(const std::string& key, const std::string& text) {
  if (const Panel* found = panel(key)) found->label->setText(QString::fromStdString(text));
}

int StatusBar::panelWidth(const std::string& key) const {
  const Panel* found = panel(key);
  return found ? found->label->width() : 0;
}

void StatusBar::setPanelWidth(const std::string& key, int width) {
  if (const Panel* found = panel(key)) found->label->setFixedWidth(std::max(width, 1));
}

Bevel StatusBar::bevel(const std::string& key) const {
  const Panel* found = panel(key);
  return found ? found->bevel : Bevel::None;
}

void StatusBar::setBevel(const std::string& key, Bevel bevel) {
  for (Panel& panel : panels_) {
    if (panel.key == key) {
      panel.bevel = bevel;
      showBevel(*panel.label, bevel);
    }
  }
}

void StatusBar::setBold(bool bold) {
  QFont bar = font();
  bar.setBold(bold);
  setFont(bar);
  // The height was fixed from the old font's metrics, so it is worked out again once the label has
  // the new font.
  for (const Panel& panel : panels_) {
    panel.label->setFont(bar);
    fixHeight(*panel.label);
  }
}

bool StatusBar::bold() const { return font().bold(); }

QRect StatusBar::panelRect(int index) const {
  if (index < 0 || index >= panelCount()) return {};
  // Widths set just before count: lay the panels out now.
  row_->layout()->activate();
  const QLabel* label = panels_[static_cast<std::size_t>(index)].label;
  // In the status bar's own coordinates, not the row's.
  return QRect(label->mapTo(this, QPoint(0, 0)), label->size());
}

ProgressBar::ProgressBar(QWidget* parent) : QProgressBar(parent) {
  setRange(0, 100);
  setValue(0);
  setTextVisible(false);
}

void ProgressBar::placeIn(QWidget* parent, QRect area) {
  // Read first, because setParent hides the widget. A bar that was shown inside a parent not yet
  // on screen still counts as shown, which isVisible would deny.
  const bool shown = !isHidden();
  setParent(parent);
  setGeometry(area);
  setVisible(shown);
}

}  // namespace vexa::ui
