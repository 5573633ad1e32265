#include "vexa/ui/grid.h"

#include <QAbstractButton>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>
#include <vector>

#include "vexa/ui/clipboard.h"

namespace vexa::ui {
namespace {

// Items are checkable by default: a check box cell is one that holds a check state.
bool isCheckBox(const QTableWidgetItem& item) { return item.data(Qt::CheckStateRole).isValid(); }

}  // namespace

Grid::Grid(QWidget* parent) : QWidget(parent), table_(new QTableWidget(this)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(table_);
  table_->setObjectName("cells");
  table_->setSelectionMode(QAbstractItemView::ContiguousSelection);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // As in a worksheet, a cell too narrow for its text cuts it rather than breaking a number over two lines;
  // a text's own line breaks still show.
  table_->setWordWrap(false);
  table_->installEventFilter(this);
  table_->viewport()->installEventFilter(this);
  connect(table_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
    if (!programChange_) emit cellEdited(item->column() + 1, item->row() + 1);
  });
  connect(table_, &QTableWidget::currentCellChanged, this, [this](int row, int col, int previousRow, int previousCol) {
    emit activeCellChanged(col + 1, row + 1, previousCol + 1, previousRow + 1);
  });
  // The corner above the row headings holds a text of its own, over the table's corner button.
  corner_ = new QLabel(this);
  corner_->setObjectName("corner");
  corner_->setAlignment(Qt::AlignCenter);
  // Clicks pass through to the corner button, which selects every cell.
  corner_->setAttribute(Qt::WA_TransparentForMouseEvents);
  if (auto* button = table_->findChild<QAbstractButton*>()) {
    auto* cornerLayout = new QVBoxLayout(button);
    cornerLayout->setContentsMargins(1, 1, 1, 1);
    corner_->setParent(button);
    cornerLayout->addWidget(corner_);
  }
}

void Grid::setMaxRows(int32_t rows) { table_->setRowCount(std::max(rows, 0)); }
void Grid::setMaxCols(int32_t cols) { table_->setColumnCount(std::max(cols, 0)); }
int32_t Grid::maxRows() const { return table_->rowCount(); }
int32_t Grid::maxCols() const { return table_->columnCount(); }

bool Grid::inCells(int32_t col, int32_t row) const {
  return col >= 1 && row >= 1 && col <= maxCols() && row <= maxRows();
}

std::string Grid::text(int32_t col, int32_t row) const {
  if (col == 0 && row == 0) return corner_->text().toStdString();
  const QTableWidgetItem* item = nullptr;
  if (row == 0 && col >= 1 && col <= maxCols()) {
    item = table_->horizontalHeaderItem(col - 1);
  } else if (col == 0 && row >= 1 && row <= maxRows()) {
    item = table_->verticalHeaderItem(row - 1);
  } else if (inCells(col, row)) {
    item = table_->item(row - 1, col - 1);
    if (item && isCheckBox(*item)) return item->checkState() == Qt::Checked ? "1" : "0";
  }
  return item ? item->text().toStdString() : std::string();
}

void Grid::setText(int32_t col, int32_t row, const std::string& text) {
  const QString value = QString::fromStdString(text);
  if (row == 0 && col == 0) {
    corner_->setText(value);
    // The heading row is made high enough for every line of the corner.
    table_->horizontalHeader()->setMinimumHeight(value.isEmpty() ? 0 : corner_->sizeHint().height() + 2);
  } else if (row == 0 && col >= 1 && col <= maxCols()) {
    // A heading given its own text again (a live update fills the whole grid) is not made anew.
    const QTableWidgetItem* heading = table_->horizontalHeaderItem(col - 1);
    if (!heading || heading->text() != value) table_->setHorizontalHeaderItem(col - 1, new QTableWidgetItem(value));
  } else if (col == 0 && row >= 1 && row <= maxRows()) {
    const QTableWidgetItem* heading = table_->verticalHeaderItem(row - 1);
    if (!heading || heading->text() != value) table_->setVerticalHeaderItem(row - 1, new QTableWidgetItem(value));
  } else if (inCells(col, row)) {
    const bool was = std::exchange(programChange_, true);
    if (QTableWidgetItem* item = table_->item(row - 1, col - 1)) {
      if (isCheckBox(*item))
        item->setCheckState(text == "1" ? Qt::Checked : Qt::Unchecked);
      else
        item->setText(value);
    } else {
      table_->setItem(row - 1, col - 1, new QTableWidgetItem(value));
    }
    programChange_ = was;
  }
}

void Grid::setEditable(bool editable) {
  table_->setEditTriggers(editable ? QAbstractItemView::DoubleClicked | QAbstractItemView::AnyKeyPressed |
                                         QAbstractItemView::EditKeyPressed
                                   : QAbstractItemView::NoEditTriggers);
}

void Grid::setCellEditable(int32_t col, int32_t row, bool editable) {
  if (!inCells(col, row)) return;
  // The model reports a change of flags as a change of the item: not the user's edit.
  const bool was = std::exchange(programChange_, true);
  QTableWidgetItem* item = table_->item(row - 1, col - 1);
  if (!item) {
    item = new QTableWidgetItem;
    table_->setItem(row - 1, col - 1, item);
  }
  item->setFlags(editable ? item->flags() | Qt::ItemIsEditable : item->flags() & ~Qt::ItemIsEditable);
  programChange_ = was;
}

void Grid::setCellCheckBox(int32_t col, int32_t row, bool checked) {
  if (!inCells(col, row)) return;
  const bool was = std::exchange(programChange_, true);
  QTableWidgetItem* item = table_->item(row - 1, col - 1);
  if (!item) {
    item = new QTableWidgetItem;
    table_->setItem(row - 1, col - 1, item);
  }
  item->setText({});
  item->setFlags((item->flags() | Qt::ItemIsUserCheckable) & ~Qt::ItemIsEditable);
  item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
  programChange_ = was;
}

void Grid::setCellCentred(int32_t col, int32_t row) {
  if (!inCells(col, row)) return;
  const bool was = std::exchange(programChange_, true);
  QTableWidgetItem* item = table_->item(row - 1, col - 1);
  if (!item) {
    item = new QTableWidgetItem;
    table_->setItem(row - 1, col - 1, item);
  }
  item->setTextAlignment(Qt::AlignCenter);
  programChange_ = was;
}

bool Grid::cellEditable(int32_t col, int32_t row) const {
  if (!inCells(col, row) || table_->editTriggers() == QAbstractItemView::NoEditTriggers) return false;
  const QTableWidgetItem* item = table_->item(row - 1, col - 1);
  return !item || (item->flags() & Qt::ItemIsEditable);
}

void Grid::setColWidth(int32_t col, double characters) {
  const int wanted = static_cast<int>(characters * table_->fontMetrics().averageCharWidth()) + 8;
  if (col == 0) {
    QHeaderView* header = table_->verticalHeader();
    header->setMinimumWidth(std::max(wanted, header->sizeHint().width()));
    return;
  }
  if (col < 1 || col > maxCols()) return;
  table_->resizeColumnToContents(col - 1);
  table_->setColumnWidth(col - 1, std::max(wanted, table_->columnWidth(col - 1)));
}

int Grid::colWidth(int32_t col) const {
  if (col == 0) return table_->verticalHeader()->width();
  return col >= 1 && col <= maxCols() ? table_->columnWidth(col - 1) : 0;
}

void Grid::fitColumnsToWidth() {
  std::vector<int> shown;
  int total = 0;
  for (int col = 0; col < table_->columnCount(); ++col)
    if (!table_->isColumnHidden(col)) {
      shown.push_back(col);
      total += table_->columnWidth(col);
    }
  const int available = table_->viewport()->width();
  if (total <= 0 || available <= 0) return;
  // The last shown column takes what the rounding leaves, so that the columns end at the area's edge.
  int used = 0;
  for (std::size_t k = 0; k + 1 < shown.size(); ++k) {
    const int width =
        std::max(1, static_cast<int>(static_cast<long long>(table_->columnWidth(shown[k])) * available / total));
    table_->setColumnWidth(shown[k], width);
    used += width;
  }
  table_->setColumnWidth(shown.back(), std::max(1, available - used));
  table_->horizontalScrollBar()->setValue(0);
}

int32_t Grid::activeCol() const { return table_->currentColumn() + 1; }
int32_t Grid::activeRow() const { return table_->currentRow() + 1; }

void Grid::setActiveCell(int32_t col, int32_t row) {
  if (!inCells(col, row)) return;
  table_->selectionModel()->setCurrentIndex(table_->model()->index(row - 1, col - 1), QItemSelectionModel::NoUpdate);
}

void Grid::selectionBounds(int32_t& firstCol, int32_t& firstRow, int32_t& lastCol, int32_t& lastRow) const {
  const QList<QTableWidgetSelectionRange> ranges = table_->selectedRanges();
  if (ranges.isEmpty()) {
    firstCol = lastCol = activeCol();
    firstRow = lastRow = activeRow();
    return;
  }
  firstCol = firstRow = INT32_MAX;
  lastCol = lastRow = 0;
  for (const QTableWidgetSelectionRange& range : ranges) {
    firstCol = std::min(firstCol, range.leftColumn() + 1);
    firstRow = std::min(firstRow, range.topRow() + 1);
    lastCol = std::max(lastCol, range.rightColumn() + 1);
    lastRow = std::max(lastRow, range.bottomRow() + 1);
  }
}

GridBlock Grid::selectedBlock() const {
  int32_t firstCol, firstRow, lastCol, lastRow;
  selectionBounds(firstCol, firstRow, lastCol, lastRow);
  return describeBlock(firstCol, firstRow, lastCol, lastRow, maxCols(), maxRows());
}

bool Grid::isCellSelected(int32_t col, int32_t row) const {
  return inCells(col, row) && table_->selectionModel()->isSelected(table_->model()->index(row - 1, col - 1));
}

void Grid::selectBlock(int32_t col, int32_t row, int32_t col2, int32_t row2) {
  if (col == -1 || col2 == -1) col = 1, col2 = maxCols();
  if (row == -1 || row2 == -1) row = 1, row2 = maxRows();
  table_->clearSelection();
  const auto [left, right] = std::minmax(std::clamp(col, 1, maxCols()), std::clamp(col2, 1, maxCols()));
  const auto [top, bottom] = std::minmax(std::clamp(row, 1, maxRows()), std::clamp(row2, 1, maxRows()));
  if (maxCols() == 0 || maxRows() == 0) return;
  table_->setRangeSelected(QTableWidgetSelectionRange(top - 1, left - 1, bottom - 1, right - 1), true);
}

GridCell Grid::cellAt(QPoint position) const {
  const QHeaderView* columns = table_->horizontalHeader();
  const QHeaderView* rows = table_->verticalHeader();
  const QPoint inViewport = table_->viewport()->mapFrom(this, position);
  const QPoint inColumns = columns->mapFrom(this, position);
  const QPoint inRows = rows->mapFrom(this, position);
  const bool overColumns = columns->isVisible() && columns->rect().contains(inColumns);
  const bool overRows = rows->isVisible() && rows->rect().contains(inRows);
  if (table_->viewport()->rect().contains(inViewport)) {
    const int row = table_->rowAt(inViewport.y());
    const int col = table_->columnAt(inViewport.x());
    return row < 0 || col < 0 ? GridCell{} : GridCell{col + 1, row + 1};
  }
  if (overColumns) {
    const int col = columns->logicalIndexAt(inColumns.x());
    return col < 0 ? GridCell{} : GridCell{col + 1, 0};
  }
  if (overRows) {
    const int row = rows->logicalIndexAt(inRows.y());
    return row < 0 ? GridCell{} : GridCell{0, row + 1};
  }
  // The corner above the row headings and left of the column headings.
  if (inColumns.y() >= 0 && inColumns.y() < columns->height() && inRows.x() >= 0 && inRows.x() < rows->width()) {
    return GridCell{0, 0};
  }
  return GridCell{};
}

QRect Grid::cellRect(int32_t col, int32_t row) const {
  if (!inCells(col, row)) return {};
  const QRect inViewport = table_->visualItemRect(table_->item(row - 1, col - 1));
  const QRect rect = inViewport.isValid()
                         ? inViewport
                         : QRect(table_->columnViewportPosition(col - 1), table_->rowViewportPosition(row - 1),
                                 table_->columnWidth(col - 1), table_->rowHeight(row - 1));
  return QRect(table_->viewport()->mapTo(this, rect.topLeft()), rect.size());
}

void Grid::setRowHidden(int32_t row, bool hidden) {
  if (row >= 1 && row <= maxRows()) table_->setRowHidden(row - 1, hidden);
}
bool Grid::rowHidden(int32_t row) const { return row >= 1 && row <= maxRows() && table_->isRowHidden(row - 1); }
void Grid::setColHidden(int32_t col, bool hidden) {
  if (col >= 1 && col <= maxCols()) table_->setColumnHidden(col - 1, hidden);
}
bool Grid::colHidden(int32_t col) const { return col >= 1 && col <= maxCols() && table_->isColumnHidden(col - 1); }

void Grid::copy() {
  int32_t firstCol, firstRow, lastCol, lastRow;
  selectionBounds(firstCol, firstRow, lastCol, lastRow);
  std::vector<std::vector<std::string>> rows;
  for (int32_t row = firstRow; row <= lastRow; ++row) {
    auto& cells = rows.emplace_back();
    for (int32_t col = firstCol; col <= lastCol; ++col) cells.push_back(text(col, row));
  }
  if (!rows.empty()) setClipboardText(gridText(rows));
}

void Grid::paste() {
  int32_t firstCol, firstRow, lastCol, lastRow;
  selectionBounds(firstCol, firstRow, lastCol, lastRow);
  if (!inCells(firstCol, firstRow)) return;
  const auto rows = parseGridText(clipboardText());
  for (std::size_t r = 0; r < rows.size() && firstRow + static_cast<int32_t>(r) <= maxRows(); ++r) {
    for (std::size_t c = 0; c < rows[r].size() && firstCol + static_cast<int32_t>(c) <= maxCols(); ++c) {
      setText(firstCol + static_cast<int32_t>(c), firstRow + static_cast<int32_t>(r), rows[r][c]);
    }
  }
}

void Grid::setRedraw(bool on) { table_->setUpdatesEnabled(on); }

void Grid::scrollToCell(int32_t col, int32_t row) {
  if (!inCells(col, row)) return;
  table_->scrollTo(table_->model()->index(row - 1, col - 1), QAbstractItemView::PositionAtTop);
}

bool Grid::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonRelease && watched == table_->viewport()) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    emit mouseReleased(mouse->button(), table_->viewport()->mapTo(this, mouse->position().toPoint()));
  } else if (event->type() == QEvent::Resize && watched == table_->viewport()) {
    emit cellsResized();
  } else if (event->type() == QEvent::KeyPress && watched == table_) {
    auto* key = static_cast<QKeyEvent*>(event);
    emit keyPressed(key->key(), key->modifiers());
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace vexa::ui
