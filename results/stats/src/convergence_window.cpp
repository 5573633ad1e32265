/*
 * Shows the monitor's rows in a grid, under the controls for the threshold and the automatic stop.
 * layOut has to run before the first refresh, because it creates the items that refresh then
 * writes into without a null check. Both end in fitFigures, which widens the columns to their
 * texts and then the window to the columns. Settings go through setSettings into the controls and
 * through applySettings from the controls to the monitor.
 */
#include "vxkrslts/stats/convergence_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPalette>
#include <QScrollBar>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "vxkrslts/stats/grid_layouts.h"

namespace vxkrslts {
namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

// The pictures of the grid: a face for one output, a tall one for the heading.
QString PictureText(const std::string& picture) {
  // "Smile" and "Tall_Smile" both contain "Smile", so the heading and the rows share the two
  // faces.
  return picture.find("Smile") != std::string::npos ? QString::fromUtf8("\u263A") : QString::fromUtf8("\u2639");
}

}  // namespace

ConvergenceWindow::ConvergenceWindow(QWidget* parent) : QWidget(parent) {
  setObjectName("frmConvergence");
  setWindowTitle("Convergence Monitor");
  auto* layout = new QVBoxLayout(this);
  auto* settings = new QHBoxLayout;
  settings->addWidget(new QLabel("Convergence When Statistics Change <"));
  threshold_ = new QComboBox;
  threshold_->setObjectName("convergencePercent");
  threshold_->setEditable(true);
  threshold_->addItems({"1%", "1.5%", "2%", "2.5%", "5%"});
  threshold_->setCurrentText("1.5%");
  settings->addWidget(threshold_);
  settings->addStretch();
  autoStop_ = new QCheckBox("Auto-Stop Simulation on Convergence");
  autoStop_->setObjectName("chkAutoStop");
  settings->addWidget(autoStop_);
  layout->addLayout(settings);
  grid_ = new QTableWidget;
  grid_->setObjectName("Output_List");
  grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid_->verticalHeader()->setVisible(false);
  grid_->horizontalHeader()->setVisible(false);
  layout->addWidget(grid_);
}

void ConvergenceWindow::layOut(const std::vector<std::string>& outputCells, const std::vector<std::string>& outputNames,
                               bool developerKit) {
  const ConvergenceGridLayout layout = LayoutConvergenceGrid(outputCells, outputNames, developerKit);
  grid_->clear();
  // The cached widths belong to the items just cleared; emptying the cache makes fitFigures
  // measure the new ones even when the grid keeps its size.
  measured_.clear();
  grid_->setRowCount(static_cast<int>(layout.rows.size()));
  grid_->setColumnCount(static_cast<int>(layout.columns.size()));
  // Layout widths are in characters and the grid wants pixels: 10 characters at 7 pixels a digit,
  // plus 4, give 74.
  const int character = QFontMetrics(grid_->font()).horizontalAdvance('0');
  for (int c = 0; c < grid_->columnCount(); ++c)
    grid_->setColumnWidth(c, static_cast<int>(layout.columns[static_cast<std::size_t>(c)].width * character) + 4);
  for (int r = 0; r < grid_->rowCount(); ++r) {
    const auto& texts = layout.rows[static_cast<std::size_t>(r)];
    for (int c = 0; c < grid_->columnCount(); ++c)
      grid_->setItem(r, c, new QTableWidgetItem(Q(texts[static_cast<std::size_t>(c)])));
  }
  // Faces are set after the items exist, since setPicture does nothing where there is no item.
  for (int r = 0; r < grid_->rowCount(); ++r) setPicture(r, r == 0 ? "Tall_Frown" : "Frown");
  // The heading row and column look like headings.
  for (int c = 0; c < grid_->columnCount(); ++c) grid_->item(0, c)->setBackground(palette().button());
  for (int r = 0; r < grid_->rowCount(); ++r) grid_->item(r, 0)->setBackground(palette().button());
  fitFigures();
}

void ConvergenceWindow::fitFigures() {
  // Every figure whole: the columns take their widest text below the headings (which wrap), never less than
  // the layout gave them.
  const QFontMetrics metrics(grid_->font());
  constexpr int kCellPadding = 12;
  const int columns = grid_->columnCount();
  const auto cells = static_cast<std::size_t>(grid_->rowCount()) * static_cast<std::size_t>(columns);
  // Measuring text is repeated at each refresh, so the widths are cached row by row: with ten
  // columns, row 2, column 3 is entry 23. A new font or grid size voids the whole cache, and -1
  // marks an entry not yet measured.
  if (grid_->font() != measuredFont_ || measured_.size() != cells) {
    measured_.assign(cells, {QString(), -1});
    measuredFont_ = grid_->font();
  }
  for (int c = 0; c < columns; ++c) {
    // Starting from the present width means a column can grow but not shrink between two calls of
    // layOut, so the grid does not jitter as figures get shorter.
    int width = grid_->columnWidth(c);
    for (int r = 1; r < grid_->rowCount(); ++r) {
      const QTableWidgetItem* item = grid_->item(r, c);
      if (!item) continue;
      auto& [text, advance] =
          measured_[static_cast<std::size_t>(r) * static_cast<std::size_t>(columns) + static_cast<std::size_t>(c)];
      if (advance < 0 || text != item->text()) {
        text = item->text();
        advance = metrics.horizontalAdvance(text);
      }
      width = std::max(width, advance + kCellPadding);
    }
    grid_->setColumnWidth(c, width);
  }
  // And the window (the child window that holds it) as wide as the grid, where the frame has the room; sizes
  // are known once it shows.
  if (!isVisible()) return;
  // Inside an MDI area the frame around this widget has to be resized, not the widget itself.
  QWidget* holder = parentWidget() && parentWidget()->inherits("QMdiSubWindow") ? parentWidget() : this;
  int gridWidth = 2 * grid_->frameWidth() + grid_->verticalScrollBar()->sizeHint().width();
  for (int c = 0; c < grid_->columnCount(); ++c) gridWidth += grid_->columnWidth(c);
  // What the holder has beyond the grid is kept: a holder of 500 with a grid of 480 that needs 560
  // wants 580.
  const int wanted = holder->width() + gridWidth - grid_->width();
  const int room = holder->parentWidget() ? holder->parentWidget()->width() - holder->x() : wanted;
  // Grows up to the parent's right edge and never shrinks. With a parent of 1000 and the holder at
  // x = 450, the room is 550, so a wanted 580 becomes 550; a holder already wider than the room
  // keeps its width.
  if (wanted > holder->width()) holder->resize(std::min(wanted, std::max(room, holder->width())), holder->height());
}

QSize ConvergenceWindow::sizeHint() const {
  // And room for the scroll bar of a grid wider than its window.
  int rows = 2 * grid_->frameWidth() + style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  for (int r = 0; r < grid_->rowCount(); ++r) rows += grid_->rowHeight(r);
  const QMargins margins = layout()->contentsMargins();
  // Item 0 of the layout is the row of settings, so that row must stay the first one added.
  const int settings = layout()->itemAt(0)->sizeHint().height() + layout()->spacing();
  return {QWidget::sizeHint().width(), margins.top() + settings + rows + margins.bottom()};
}

void ConvergenceWindow::applySettings(ConvergenceMonitor& monitor) const {
  QString text = threshold_->currentText().trimmed();
  // The last character is taken to be the percent sign: "1.5%" is parsed as 1.5. If the rest is no
  // number, the monitor keeps the threshold it has.
  if (!text.isEmpty()) text.chop(1);
  bool number = false;
  const float percent = text.toFloat(&number);
  if (number) monitor.setThresholdPercent(percent);
  monitor.setAutoStop(autoStop_->isChecked());
}

void ConvergenceWindow::setSettings(float thresholdPercent, bool autoStop) {
  // The "%" has to be appended, because applySettings drops the last character before it parses.
  threshold_->setCurrentText(QString::number(static_cast<double>(thresholdPercent)) + "%");
  autoStop_->setChecked(autoStop);
}

void ConvergenceWindow::refresh(const ConvergenceMonitor& monitor) {
  const auto& rows = monitor.rows();
  const QBrush highlight = palette().highlight(), highlightText = palette().highlightedText();
  const QBrush base = palette().base(), text = palette().text();
  // Row numbers agree in the monitor and the grid, headings in row 0. The shorter of the two ends
  // the loop, so a grid laid out for fewer outputs is not overrun.
  for (std::size_t r = 1; r < rows.size() && static_cast<int>(r) < grid_->rowCount(); ++r) {
    const int row = static_cast<int>(r);
    for (int c = 2; c <= 9; ++c) grid_->item(row, c)->setText(Q(rows[r].cells[static_cast<std::size_t>(c)]));
    setPicture(row, rows[r].cells[1]);
    // Columns 2 to 5, the name and the three changes, are the ones the monitor highlights. The
    // unlit colours are written too, or a cell would stay lit after its counter falls back to 0.
    for (int c = 2; c <= 5; ++c) {
      const bool lit = rows[r].highlighted[static_cast<std::size_t>(c)];
      grid_->item(row, c)->setBackground(lit ? highlight : base);
      grid_->item(row, c)->setForeground(lit ? highlightText : text);
    }
  }
  if (grid_->rowCount() > 0) setPicture(0, monitor.headingPicture());
  fitFigures();
}

void ConvergenceWindow::closeEvent(QCloseEvent* event) {
  // The window lives for the program: a close hides it (or the child window that holds it).
  event->ignore();
  // The listener gets the auto-stop choice before the window is hidden.
  if (closed) closed(autoStop_->isChecked());
  if (QWidget* holder = parentWidget(); holder && holder->inherits("QMdiSubWindow"))
    holder->hide();
  else
    hide();
}

void ConvergenceWindow::setPicture(int row, const std::string& picture) {
  QTableWidgetItem* item = grid_->item(row, 1);
  if (item == nullptr) return;
  item->setText(PictureText(picture));
  // The item keeps the picture's name as data, since the face alone no longer tells the tall
  // picture from the small one.
  item->setData(Qt::UserRole, Q(picture));
  item->setTextAlignment(Qt::AlignCenter);
}

}  // namespace vxkrslts
