/*
 * Shows a graph style in a small field and lets the user pick another from a popup of samples. A
 * left click on the field opens a modal popup, which builds one button for each style of the mode
 * and, on a choice, writes the index back into the field before onPicked is called. Field and
 * popup both get their pictures from StyleSample. The index lives in the widget's "Tag" property,
 * and showStyle redraws from it.
 */
#include "graph_style_picker.h"

#include <QApplication>
#include <QGridLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QToolButton>

#include <algorithm>

#include <vexa/charts/graphics_server.h>
#include <vexa/ui/windows.h>

namespace vxkrslts {
namespace {

using vexa::ui::twipsToPixels;

// Pictures 360 twips square (a pattern 1635 wide), 405 twips apart.
constexpr int kPicture = 360, kPatternWidth = 1635, kPitch = 405;

// The place of picture `index` in its frame: (row, column).
QPoint GridPlace(StyleMode mode, int index) {
  switch (mode) {
    case StyleMode::Colour: return {index / 4, index % 4};
    case StyleMode::Pattern: return {index, 0};
    case StyleMode::Symbol: return {index / 2, index % 2};
    case StyleMode::Line: return index == 0 ? QPoint(0, 0) : QPoint((index - 1) % 4 + 1, (index - 1) / 4);
  }
  return {};
}

}  // namespace

// Valid indexes run from 0 to one below the count. A value outside the enumeration gives 0, which
// leaves the popup without pictures.
int StyleCount(StyleMode mode) {
  switch (mode) {
    case StyleMode::Colour: return 16;
    case StyleMode::Pattern: return 8;
    case StyleMode::Symbol: return 14;
    case StyleMode::Line: return 9;
  }
  return 0;
}

QPixmap StyleSample(StyleMode mode, int index, QSize size) {
  QPixmap picture(size);
  picture.fill(Qt::white);
  if (mode == StyleMode::Colour) {
    picture.fill(vexa::charts::paletteColour(index));
    return picture;
  }
  // Drawn by the charting library itself, so that the sample is the graphs' own style.
  vexa::charts::GraphicsServer server;
  server.GSOpenServer("", "");
  const int view = server.openView(size.width(), size.height());
  server.GSUseView(view, 0);
  // Positions are fractions of the view, so a sample keeps its proportions at each size: a pattern
  // box spans 5% to 95% of the width, and a symbol is 60% of the height, centred.
  const double w = server.view(view)->width, h = server.view(view)->height;
  constexpr int32_t kBlack = 0;
  if (mode == StyleMode::Pattern) server.GSBox2D(w * 0.05, h * 0.15, w * 0.9, h * 0.7, index, kBlack);
  if (mode == StyleMode::Symbol) {
    server.GSSizeSymbol(h * 0.6);
    server.GSSymbol(w / 2, h / 2, index, kBlack);
  }
  if (mode == StyleMode::Line) server.GSLineAbs(w * 0.1, h / 2, w * 0.9, h / 2, 0, index, kBlack);
  QPainter painter(&picture);
  server.render(view, painter, QRectF(QPointF(0, 0), QSizeF(size)));
  return picture;
}

QPoint PopupPlace(const QRect& field, const QSize& popup, const QSize& screen) {
  // QRect::right() is the last pixel inside the field, so adding 1 puts the popup directly beside
  // it.
  int left = field.right() + 1, top = field.top() + twipsToPixels(300);
  left = std::max(0, left);
  top = std::max(0, top);
  const int margin = twipsToPixels(500);
  // Moves the popup back by exactly what it overshoots. With a margin of 33 pixels, a top of 700
  // and a height of 100 on a screen 768 high, 833 is 65 too far and the top becomes 635.
  if (top + popup.height() + margin > screen.height()) top -= top + popup.height() + margin - screen.height();
  if (left + popup.width() + margin > screen.width()) left -= left + popup.width() + margin - screen.width();
  return {left, top};
}

StylePicker::StylePicker(StyleMode mode, const QString& name, QWidget* parent) : QLabel(parent), mode_(mode) {
  setObjectName(name);
  setFixedSize(mode == StyleMode::Pattern ? twipsToPixels(kPatternWidth) / 2 : twipsToPixels(kPicture),
               twipsToPixels(kPicture));
  setFrameStyle(QFrame::Panel | QFrame::Sunken);
  setCursor(Qt::PointingHandCursor);
  // Comes last because the sample is drawn to the contents rectangle, which depends on the size
  // and frame set above.
  setIndex(0);
}

void StylePicker::setMode(StyleMode mode) {
  mode_ = mode;
  showStyle();
}

// A tag that is missing or not a number reads as 0.
int StylePicker::index() const { return property("Tag").toString().toInt(); }

void StylePicker::setIndex(int index) {
  // The tag must be written before showStyle, which reads the index back from it.
  setProperty("Tag", QString::number(index));
  showStyle();
}

void StylePicker::showStyle() {
  // A disabled field shows no style, only the form's background.
  if (!isEnabled()) {
    setPixmap(QPixmap());
    return;
  }
  // The least size of 4 by 4 keeps the pixmap valid even when the frame leaves no room inside.
  setPixmap(StyleSample(mode_, index(), contentsRect().size().expandedTo(QSize(4, 4))));
}

void StylePicker::mouseReleaseEvent(QMouseEvent* event) {
  QLabel::mouseReleaseEvent(event);
  if (event->button() != Qt::LeftButton || !isEnabled()) return;
  StylePopup popup(window());
  // The popup lives only for this call. By the time onPicked runs, showPopUp has already stored
  // the new index in the field.
  if (popup.showPopUp(mode_, *this) && onPicked) onPicked(index());
}

void StylePicker::changeEvent(QEvent* event) {
  QLabel::changeEvent(event);
  if (event->type() == QEvent::EnabledChange) showStyle();
}

StylePopup::StylePopup(QWidget* parent) : QDialog(parent, Qt::Tool | Qt::FramelessWindowHint) {
  setObjectName("FormGSPopup");
  setModal(true);
}

bool StylePopup::showPopUp(StyleMode mode, StylePicker& field) {
  // Only the frame of the mode.
  delete layout();
  // Deleting a layout does not delete the widgets it arranged, so the old buttons go separately.
  // The layout had to go first, as a widget accepts a new one only when it has none.
  for (QToolButton* old : findChildren<QToolButton*>()) delete old;
  auto* grid = new QGridLayout(this);
  grid->setSpacing(twipsToPixels(kPitch - kPicture));
  grid->setContentsMargins(2, 2, 2, 2);
  // Indexed by the mode's value, which starts at 1; the empty first entry fills place 0.
  const char* names[] = {"", "PicturePal", "PicturePattern", "PictureSymbol", "PictureLineStyle"};
  const QSize size(twipsToPixels(mode == StyleMode::Pattern ? kPatternWidth : kPicture), twipsToPixels(kPicture));
  for (int i = 0; i < StyleCount(mode); ++i) {
    auto* picture = new QToolButton(this);
    picture->setObjectName(QString("%1(%2)").arg(names[static_cast<int>(mode)]).arg(i));
    picture->setFixedSize(size);
    picture->setIconSize(size - QSize(4, 4));
    picture->setIcon(StyleSample(mode, i, size - QSize(4, 4)));
    picture->setAutoRaise(true);
    connect(picture, &QToolButton::clicked, this, [this, i] {
      selected_ = i;
      accept();
    });
    const QPoint at = GridPlace(mode, i);
    // The first line style sits alone across the first row.
    if (mode == StyleMode::Line && i == 0)
      grid->addWidget(picture, 0, 0, 1, 2, Qt::AlignHCenter);
    else
      grid->addWidget(picture, at.x(), at.y());
  }
  adjustSize();
  const QRect fieldOnScreen(field.mapToGlobal(QPoint(0, 0)), field.size());
  const QScreen* screen = QGuiApplication::primaryScreen();
  move(PopupPlace(fieldOnScreen, sizeHint(), screen ? screen->size() : QSize(1024, 768)));
  // Reset before each run, so that a popup closed without a choice returns false and leaves the
  // field unchanged, even after an earlier choice.
  selected_ = -1;
  exec();
  if (selected_ < 0) return false;
  field.setIndex(selected_);
  return true;
}

}  // namespace vxkrslts
