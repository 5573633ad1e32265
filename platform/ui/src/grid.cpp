/*
 * Shows a table of cells with headings in a QTableWidget, addressed from outside as column, then
 * row, counted from 1; 0 stands for a heading and 0,0 for the corner. Calls turn these into the
 * table's own 0-based row and column. Writes to cells and column widths hold programChange_ or
 * programResize_ meanwhile, so that the table's reports of them are not passed on as the user's
 * doing. A delegate asks the grid for colours, borders and rounding as each cell is painted, and
 * an event filter turns mouse, key and resize events into the grid's signals.
 */
#include "vexa/ui/grid.h"

#include <QAbstractButton>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "vexa/ui/clipboard.h"
#include "vexa/ui/number_fit.h"

namespace vexa::ui {
namespace {

// Items are checkable by default: a check box cell is one that holds a check state.
bool isCheckBox(const QTableWidgetItem& item) { return item.data(Qt::CheckStateRole).isValid(); }

// Both lie past Qt::UserRole, where Qt keeps no data of its own: the edges as bits, and the colour
// of their lines.
constexpr int kBordersRole = Qt::UserRole + 1;
constexpr int kBorderColorRole = Qt::UserRole + 2;
// Bits of the value under kBordersRole: a cell with both lines holds 1 | 2 = 3.
constexpr int kBorderTop = 1, kBorderBottom = 2;
// Marks an editor that holds the cell's text already.
constexpr char kEditorFilled[] = "vexa-editor-filled";
// How thick the lines along cell edges are, in pixels.
constexpr int kBorderWidth = 2;

// The pixels of a cell's width that its text does not take: the style's margin on either side.
int textMargins(const QWidget& view) {
  // Qt's styles set an item's text one pixel further in than the focus margin: a margin of 2 gives
  // 2 * (2 + 1) = 6.
  return 2 * (view.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &view) + 1);
}

// Paints a cell in the grid's colours for it, then the lines along its edges; tells the grid when a cell's
// editor opens (before it takes the cell's text) and closes.
class CellDelegate : public QStyledItemDelegate {
 public:
  CellDelegate(Grid& grid, QObject* parent) : QStyledItemDelegate(parent), grid_(grid) {}

  // The signal goes out before the base makes the editor. Model indexes count from 0, so column 2
  // of row 0 is reported as 3, 1.
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    emit grid_.editModeChanged(true, index.column() + 1, index.row() + 1);
    return QStyledItemDelegate::createEditor(parent, option, index);
  }

  // The cell's text goes into its editor once, as the editor opens: a program's later change of the cell (a
  // window writing its figures again) leaves what the user is typing there.
  void setEditorData(QWidget* editor, const QModelIndex& index) const override {
    if (editor->property(kEditorFilled).toBool()) return;
    // The mark is on the editor itself, so the next editor opened on the cell starts without it
    // and is filled.
    editor->setProperty(kEditorFilled, true);
    QStyledItemDelegate::setEditorData(editor, index);
  }

  // Runs whether the editor's text was taken or dropped, so a listener learns of the end of an
  // edit in both cases.
  void destroyEditor(QWidget* editor, const QModelIndex& index) const override {
    QStyledItemDelegate::destroyEditor(editor, index);
    emit grid_.editModeChanged(false, index.column() + 1, index.row() + 1);
  }

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // The base paints first: its background would otherwise cover the lines.
    QStyledItemDelegate::paint(painter, option, index);
    const GridBorders borders = grid_.cellBorders(index.column() + 1, index.row() + 1);
    const QRect& cell = option.rect;
    if (borders.top) painter->fillRect(QRect(cell.left(), cell.top(), cell.width(), kBorderWidth), borders.color);
    // QRect's bottom() is the last row of pixels inside: a cell 20 high from 0 has bottom 19, so
    // the line starts at 19 + 1 - 2 = 18 and fills 18 and 19.
    if (borders.bottom)
      painter->fillRect(QRect(cell.left(), cell.bottom() + 1 - kBorderWidth, cell.width(), kBorderWidth),
                        borders.color);
  }

 protected:
  // Used by the base for painting and for measuring alike. The colour is set after the base has
  // filled the option, so it replaces one taken from the item. Rounding changes only the option's
  // text: the item keeps its whole number.
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    option->palette.setColor(QPalette::Text, grid_.cellForeground(index.column() + 1, index.row() + 1));
    // A cell being painted has its place; one being measured (its column sized to its text) has none.
    if (grid_.numbersRoundedToFit() && option->rect.width() > 0 && option->widget)
      option->text = fitNumber(option->text, option->rect.width() - textMargins(*option->widget), option->fontMetrics);
  }

 private:
  // The table is the delegate's parent and the grid the table's, so the delegate goes with its
  // grid.
  Grid& grid_;
};

}  // namespace

Grid::Grid(QWidget* parent) : QWidget(parent), table_(new QTableWidget(this)) {
  // The delegate must be in place for cellForeground, cellBorders and the rounding to have any
  // effect on the screen.
  table_->setItemDelegate(new CellDelegate(*this, table_));
  // Column widths are the program's to set exactly, however narrow.
  table_->horizontalHeader()->setMinimumSectionSize(1);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(table_);
  table_->setObjectName("cells");
  // The focus given to the grid goes to its cells, where the keys are read.
  setFocusProxy(table_);
  // One unbroken block at a time, which selectionBounds can give by its corners alone.
  table_->setSelectionMode(QAbstractItemView::ContiguousSelection);
  // The grid starts read-only; cellEditable reads these triggers, so it answers false for every
  // cell until setEditable or setAllCellsEditable turns them on.
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // As in a worksheet, a cell too narrow for its text cuts it rather than breaking a number over two lines;
  // a text's own line breaks still show.
  table_->setWordWrap(false);
  // The table receives the keys, the viewports of cells and headings the mouse, and the row
  // headings are watched for their resizing.
  table_->installEventFilter(this);
  table_->viewport()->installEventFilter(this);
  table_->verticalHeader()->installEventFilter(this);
  table_->horizontalHeader()->viewport()->installEventFilter(this);
  table_->verticalHeader()->viewport()->installEventFilter(this);
  // A typed text and a clicked check box both arrive here, and so does any item the program
  // changes, which the flag keeps back.
  connect(table_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
    if (!programChange_) emit cellEdited(item->column() + 1, item->row() + 1);
  });
  // Also fires for widths set by setColWidth, widenColToText and setColWidthInUnits, which hold
  // the flag.
  connect(table_->horizontalHeader(), &QHeaderView::sectionResized, this, [this](int col) {
    if (!programResize_) emit colWidthChanged(col + 1);
  });
  // Qt gives -1 for no cell, which the + 1 turns into 0: the first move into the grid reports 0, 0
  // as the previous cell.
  connect(table_, &QTableWidget::currentCellChanged, this, [this](int row, int col, int previousRow, int previousCol) {
    emit activeCellChanged(col + 1, row + 1, previousCol + 1, previousRow + 1);
  });
  // The corner above the row headings holds a text of its own, over the table's corner button.
  corner_ = new QLabel(this);
  corner_->setObjectName("corner");
  corner_->setAlignment(Qt::AlignCenter);
  // Clicks pass through to the corner button, which selects every cell.
  corner_->setAttribute(Qt::WA_TransparentForMouseEvents);
  // The table offers no call for its corner button, so it is found as a child. The label becomes
  // the button's child, to move and hide with it, and eventFilter knows the button as
  // corner_->parent().
  if (auto* button = table_->findChild<QAbstractButton*>()) {
    button->installEventFilter(this);
    auto* cornerLayout = new QVBoxLayout(button);
    cornerLayout->setContentsMargins(1, 1, 1, 1);
    corner_->setParent(button);
    cornerLayout->addWidget(corner_);
  }
}

// A negative count is taken as 0. Rows beyond a smaller count go with their items, so their text,
// flags and borders are gone if the count grows again.
void Grid::setMaxRows(int32_t rows) { table_->setRowCount(std::max(rows, 0)); }
void Grid::setMaxCols(int32_t cols) { table_->setColumnCount(std::max(cols, 0)); }
int32_t Grid::maxRows() const { return table_->rowCount(); }
int32_t Grid::maxCols() const { return table_->columnCount(); }

// True for the cells proper: headings and the corner, with a 0 in their place, are outside, and so
// is everything in a grid with no rows or no columns.
bool Grid::inCells(int32_t col, int32_t row) const {
  return col >= 1 && row >= 1 && col <= maxCols() && row <= maxRows();
}

// Null does not mean out of range: a cell or heading has no item until something needs one. The
// corner gives null too, as its text is in corner_.
const QTableWidgetItem* Grid::itemAt(int32_t col, int32_t row) const {
  if (row == 0 && col >= 1 && col <= maxCols()) return table_->horizontalHeaderItem(col - 1);
  if (col == 0 && row >= 1 && row <= maxRows()) return table_->verticalHeaderItem(row - 1);
  return inCells(col, row) ? table_->item(row - 1, col - 1) : nullptr;
}

// Makes the missing item, which the table then owns. Null comes back only for the corner or a
// place outside the grid, so callers that have checked inCells use the result without a test.
QTableWidgetItem* Grid::itemFor(int32_t col, int32_t row) {
  if (QTableWidgetItem* item = const_cast<QTableWidgetItem*>(itemAt(col, row))) return item;
  if (row == 0 && col >= 1 && col <= maxCols()) {
    table_->setHorizontalHeaderItem(col - 1, new QTableWidgetItem);
  } else if (col == 0 && row >= 1 && row <= maxRows()) {
    table_->setVerticalHeaderItem(row - 1, new QTableWidgetItem);
  } else if (inCells(col, row)) {
    // The model reports a new item as a change of the cell: not the user's edit.
    const bool was = std::exchange(programChange_, true);
    table_->setItem(row - 1, col - 1, new QTableWidgetItem);
    // Put back rather than cleared: setCellBold, setCellBorders and others call this with the flag
    // already held and still change the item afterwards.
    programChange_ = was;
  }
  return const_cast<QTableWidgetItem*>(itemAt(col, row));
}

// A check box cell gives its state, in the "1" and "0" that setText takes, so copied cells can be
// written back. A cell without an item reads as empty.
std::string Grid::text(int32_t col, int32_t row) const {
  if (col == 0 && row == 0) return corner_->text().toStdString();
  const QTableWidgetItem* item = itemAt(col, row);
  if (item && row > 0 && col > 0 && isCheckBox(*item)) return item->checkState() == Qt::Checked ? "1" : "0";
  return item ? item->text().toStdString() : std::string();
}

// Rounding happens as the cells are painted, so a repaint is enough to switch it on or off; text()
// gives the whole number either way.
void Grid::setNumbersRoundedToFit(bool on) {
  numbersRoundedToFit_ = on;
  table_->viewport()->update();
}

// Repeats the delegate's reckoning for one cell, so the room here and in initStyleOption must stay
// equal: a column of 80 pixels with grid lines and margins of 6 leaves 80 - 1 - 6 = 73. Headings
// are never rounded.
std::string Grid::shownText(int32_t col, int32_t row) const {
  const std::string whole = text(col, row);
  const QTableWidgetItem* item = itemAt(col, row);
  if (!numbersRoundedToFit_ || !item || col < 1 || row < 1) return whole;
  // The painted cell ends before the grid line at its right.
  const int room = table_->columnWidth(col - 1) - (table_->showGrid() ? 1 : 0) - textMargins(*table_);
  const QFontMetrics metrics(item->data(Qt::FontRole).isValid() ? item->font() : table_->font());
  return fitNumber(QString::fromStdString(whole), room, metrics).toStdString();
}

// Writes the corner, a heading or a cell; a place outside the grid is ignored. No cellEdited
// follows, as the change is the program's.
void Grid::setText(int32_t col, int32_t row, const std::string& text) {
  const QString value = QString::fromStdString(text);
  if (row == 0 && col == 0) {
    corner_->setText(value);
    // The heading row is made high enough for every line of the corner.
    table_->horizontalHeader()->setMinimumHeight(value.isEmpty() ? 0 : corner_->sizeHint().height() + 2);
  } else if (row == 0 || col == 0) {
    // A heading given its own text again (a live update fills the whole grid) is left as it is.
    QTableWidgetItem* heading = itemFor(col, row);
    if (heading && heading->text() != value) heading->setText(value);
  } else if (inCells(col, row)) {
    const bool was = std::exchange(programChange_, true);
    if (QTableWidgetItem* item = table_->item(row - 1, col - 1)) {
      // Only "1" ticks the box; any other text, an empty one included, clears it.
      if (isCheckBox(*item))
        item->setCheckState(text == "1" ? Qt::Checked : Qt::Unchecked);
      else
        item->setText(value);
    } else if (!text.empty()) {  // an empty cell stays without an item
      table_->setItem(row - 1, col - 1, new QTableWidgetItem(value));
    }
    programChange_ = was;
  }
}

// Governs the grid as a whole; a single cell opens only if its own flag allows it as well.
void Grid::setEditable(bool editable) {
  table_->setEditTriggers(editable ? QAbstractItemView::DoubleClicked | QAbstractItemView::AnyKeyPressed |
                                         QAbstractItemView::EditKeyPressed
                                   : QAbstractItemView::NoEditTriggers);
}

// Sets the grid's switch and the flag of each existing item. Cells without an item need nothing: a
// new item is editable by default. After a call with false the items stay locked even if
// setEditable(true) follows, until this or setCellEditable sets their flags again.
void Grid::setAllCellsEditable(bool editable) {
  setEditable(editable);
  // The model reports a change of flags as a change of the item: not the user's edit.
  const bool was = std::exchange(programChange_, true);
  for (int row = 0; row < table_->rowCount(); ++row)
    for (int col = 0; col < table_->columnCount(); ++col)
      if (QTableWidgetItem* item = table_->item(row, col)) {
        // A check box cell is opened and locked by its box alone: given ItemIsEditable, it would
        // take a text editor too.
        const Qt::ItemFlags flag = isCheckBox(*item) ? Qt::ItemIsUserCheckable : Qt::ItemIsEditable;
        item->setFlags(editable ? item->flags() | flag : item->flags() & ~flag);
      }
  programChange_ = was;
}

// The lock is a flag of the item, so locking an empty cell makes an item for it. The grid's switch
// still comes first: with setEditable(false) an unlocked cell does not open either.
void Grid::setCellEditable(int32_t col, int32_t row, bool editable) {
  if (!inCells(col, row)) return;
  const bool was = std::exchange(programChange_, true);
  QTableWidgetItem* item = itemFor(col, row);
  item->setFlags(editable ? item->flags() | Qt::ItemIsEditable : item->flags() & ~Qt::ItemIsEditable);
  programChange_ = was;
}

// Setting a check state is what makes the cell a check box for isCheckBox, and from then on text()
// and setText work on the state.
void Grid::setCellCheckBox(int32_t col, int32_t row, bool checked) {
  if (!inCells(col, row)) return;
  const bool was = std::exchange(programChange_, true);
  QTableWidgetItem* item = itemFor(col, row);
  item->setText({});
  // Without ItemIsEditable the cell counts as locked in cellEditable: paste passes over it and it
  // takes the locked text's colour.
  item->setFlags((item->flags() | Qt::ItemIsUserCheckable) & ~Qt::ItemIsEditable);
  item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
  programChange_ = was;
}

// Takes headings as well as cells. itemFor gives null for the corner and for places outside the
// grid, which are left alone.
void Grid::setCellAlignment(int32_t col, int32_t row, Qt::Alignment alignment) {
  const bool was = std::exchange(programChange_, true);
  if (QTableWidgetItem* item = itemFor(col, row)) item->setTextAlignment(alignment);
  programChange_ = was;
}

// With nothing set, the answer is the left and vertically centred place where Qt draws a cell's
// text.
Qt::Alignment Grid::cellAlignment(int32_t col, int32_t row) const {
  const QTableWidgetItem* item = itemAt(col, row);
  const QVariant alignment = item ? item->data(Qt::TextAlignmentRole) : QVariant();
  return alignment.isValid() ? Qt::Alignment(alignment.toInt()) : Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter);
}

// An invalid lockedText gives locked cells the ordinary text colour. It is no part of the palette,
// so the explicit update is what shows a change of it alone.
void Grid::setColors(const QColor& background, const QColor& text, const QColor& lockedText) {
  QPalette palette = table_->palette();
  palette.setColor(QPalette::Base, background);
  palette.setColor(QPalette::Text, text);
  table_->setPalette(palette);
  lockedText_ = lockedText;
  table_->viewport()->update();
}

// An item without a background of its own has a brush of style NoBrush, whose colour says nothing:
// the palette's answers instead.
QColor Grid::cellBackground(int32_t col, int32_t row) const {
  const QTableWidgetItem* item = itemAt(col, row);
  const QBrush brush = item ? item->background() : QBrush();
  return brush.style() != Qt::NoBrush ? brush.color() : table_->palette().color(QPalette::Base);
}

// The delegate asks this for each cell it paints, so a lock shows without a colour stored in the
// item. With the grid read-only, all its cells count as locked.
QColor Grid::cellForeground(int32_t col, int32_t row) const {
  if (lockedText_.isValid() && inCells(col, row) && !cellEditable(col, row)) return lockedText_;
  return table_->palette().color(QPalette::Text);
}

void Grid::setCellBold(int32_t col, int32_t row, bool bold) {
  if (!inCells(col, row)) return;
  const bool was = std::exchange(programChange_, true);
  QTableWidgetItem* item = itemFor(col, row);
  // In the grid's own font unless the cell has one.
  QFont font = item->data(Qt::FontRole).isValid() ? item->font() : table_->font();
  font.setBold(bold);
  item->setFont(font);
  programChange_ = was;
}

bool Grid::cellBold(int32_t col, int32_t row) const {
  const QTableWidgetItem* item = inCells(col, row) ? itemAt(col, row) : nullptr;
  return item && item->font().bold();
}

// Packs the edges into one number and keeps the colour beside it. Borders with neither edge store
// 0, which cellBorders reads as none.
void Grid::setCellBorders(int32_t col, int32_t row, const GridBorders& borders) {
  if (!inCells(col, row)) return;
  const bool was = std::exchange(programChange_, true);
  QTableWidgetItem* item = itemFor(col, row);
  item->setData(kBordersRole, (borders.top ? kBorderTop : 0) | (borders.bottom ? kBorderBottom : 0));
  item->setData(kBorderColorRole, borders.color);
  programChange_ = was;
}

// An item that was never given borders has no value under kBordersRole, and toInt makes 0 of that,
// so it needs no test of its own.
GridBorders Grid::cellBorders(int32_t col, int32_t row) const {
  const QTableWidgetItem* item = inCells(col, row) ? itemAt(col, row) : nullptr;
  if (!item) return {};
  const int edges = item->data(kBordersRole).toInt();
  if (edges == 0) return {};
  return {(edges & kBorderTop) != 0, (edges & kBorderBottom) != 0, item->data(kBorderColorRole).value<QColor>()};
}

// Two locks are checked: the grid's triggers, then the item's flag. A cell without an item passes
// the second, as an item made for it would be editable.
bool Grid::cellEditable(int32_t col, int32_t row) const {
  if (!inCells(col, row) || table_->editTriggers() == QAbstractItemView::NoEditTriggers) return false;
  const QTableWidgetItem* item = table_->item(row - 1, col - 1);
  return !item || (item->flags() & Qt::ItemIsEditable);
}

// Gives the column the wanted width, but no less than its contents need: 10 characters of 7 pixels
// want 10 * 7 + 8 = 78, and contents of 95 keep 95. Column 0 is the row headings, which get a
// minimum width instead.
void Grid::setColWidth(int32_t col, double characters) {
  const bool was = std::exchange(programResize_, true);
  const int wanted = static_cast<int>(characters * table_->fontMetrics().averageCharWidth()) + 8;
  if (col == 0) {
    QHeaderView* header = table_->verticalHeader();
    header->setMinimumWidth(std::max(wanted, header->sizeHint().width()));
  } else if (col >= 1 && col <= maxCols()) {
    // The column is first sized to its contents so that columnWidth on the next line gives their
    // width to compare with.
    table_->resizeColumnToContents(col - 1);
    table_->setColumnWidth(col - 1, std::max(wanted, table_->columnWidth(col - 1)));
  }
  programResize_ = was;
}

// Widens and never narrows: a column of 60 stays 60 for contents of 45 and becomes 90 for contents
// of 90.
void Grid::widenColToText(int32_t col) {
  if (col < 1 || col > maxCols()) return;
  const bool was = std::exchange(programResize_, true);
  // Read before the resize, which overwrites it.
  const int width = table_->columnWidth(col - 1);
  table_->resizeColumnToContents(col - 1);
  table_->setColumnWidth(col - 1, std::max(width, table_->columnWidth(col - 1)));
  programResize_ = was;
}

int Grid::colWidth(int32_t col) const {
  // The cells' area lies beside the row headings: during a layout it has moved before the headings follow.
  if (col == 0) return table_->verticalHeader()->isHidden() ? 0 : table_->viewport()->x() - table_->frameWidth();
  return col >= 1 && col <= maxCols() ? table_->columnWidth(col - 1) : 0;
}

// At least 1, since colWidthInUnits divides by it.
double Grid::colWidthUnit() const { return std::max(1, table_->fontMetrics().averageCharWidth()); }

// The unit is a double, so the fraction is kept: 75 pixels in units of 7 are about 10.71.
double Grid::colWidthInUnits(int32_t col) const { return colWidth(col) / colWidthUnit(); }

// Unlike setColWidth, adds no margin and does not look at the contents.
void Grid::setColWidthInUnits(int32_t col, double units) {
  if (col < 1 || col > maxCols()) return;
  const bool was = std::exchange(programResize_, true);
  // Rounded to the nearest pixel, so a width stored with few decimals comes back: 10.71 * 7 =
  // 74.97 gives 75, where cutting would lose a pixel at each round.
  table_->setColumnWidth(col - 1, std::max(1, static_cast<int>(std::lround(units * colWidthUnit()))));
  programResize_ = was;
}

// With no current cell Qt gives -1, so these give 0, which inCells refuses.
int32_t Grid::activeCol() const { return table_->currentColumn() + 1; }
int32_t Grid::activeRow() const { return table_->currentRow() + 1; }

// NoUpdate moves the current cell and leaves the selection as it is; the table's setCurrentCell
// would select the cell too.
void Grid::setActiveCell(int32_t col, int32_t row) {
  if (!inCells(col, row)) return;
  table_->selectionModel()->setCurrentIndex(table_->model()->index(row - 1, col - 1), QItemSelectionModel::NoUpdate);
}

// Gives the smallest rectangle around all selected ranges, both ends included. With nothing
// selected it is the active cell alone.
void Grid::selectionBounds(int32_t& firstCol, int32_t& firstRow, int32_t& lastCol, int32_t& lastRow) const {
  const QList<QTableWidgetSelectionRange> ranges = table_->selectedRanges();
  if (ranges.isEmpty()) {
    firstCol = lastCol = activeCol();
    firstRow = lastRow = activeRow();
    return;
  }
  // Starting values that the first range replaces, whatever its place.
  firstCol = firstRow = INT32_MAX;
  lastCol = lastRow = 0;
  for (const QTableWidgetSelectionRange& range : ranges) {
    firstCol = std::min(firstCol, range.leftColumn() + 1);
    firstRow = std::min(firstRow, range.topRow() + 1);
    lastCol = std::max(lastCol, range.rightColumn() + 1);
    lastRow = std::max(lastRow, range.bottomRow() + 1);
  }
}

// Whole rows or columns come out as -1, the form selectBlock takes back.
GridBlock Grid::selectedBlock() const {
  int32_t firstCol, firstRow, lastCol, lastRow;
  selectionBounds(firstCol, firstRow, lastCol, lastRow);
  return describeBlock(firstCol, firstRow, lastCol, lastRow, maxCols(), maxRows());
}

bool Grid::isCellSelected(int32_t col, int32_t row) const {
  return inCells(col, row) && table_->selectionModel()->isSelected(table_->model()->index(row - 1, col - 1));
}

void Grid::selectBlock(int32_t col, int32_t row, int32_t col2, int32_t row2) {
  // A -1 at either end takes the whole axis: in a grid of 5 columns it becomes 1 to 5.
  if (col == -1 || col2 == -1) col = 1, col2 = maxCols();
  if (row == -1 || row2 == -1) row = 1, row2 = maxRows();
  // setRangeSelected adds to the selection, so the earlier block has to go first.
  table_->clearSelection();
  const auto [left, right] = std::minmax(std::clamp(col, 1, maxCols()), std::clamp(col2, 1, maxCols()));
  const auto [top, bottom] = std::minmax(std::clamp(row, 1, maxRows()), std::clamp(row2, 1, maxRows()));
  if (maxCols() == 0 || maxRows() == 0) return;
  table_->setRangeSelected(QTableWidgetSelectionRange(top - 1, left - 1, bottom - 1, right - 1), true);
}

// Takes a point in the grid's own coordinates, as mouseReleased gives it, and turns it into those
// of each part. A column heading answers with row 0, a row heading with column 0, and a point on
// none of the parts with a default GridCell.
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
    // Qt gives -1 for the empty space beyond the last row or column, which must not become a
    // heading's 0.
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

// In the grid's coordinates, and possibly outside the visible area when the cell is scrolled away.
// An empty cell may have no item to ask for its rectangle, so its place is then put together from
// its column and row.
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

// Copies the whole rectangle, hidden rows and columns included, with the texts as text() gives
// them: numbers rounded on the screen go out whole.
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

// Writes from the selection's top left cell on, whatever the size of the selection. What falls
// beyond the last row or column is dropped: three columns pasted at column 4 of 5 fill 4 and 5. As
// setText sends no cellEdited, the returned cells are how the caller learns what changed.
std::vector<GridCell> Grid::paste() {
  int32_t firstCol, firstRow, lastCol, lastRow;
  selectionBounds(firstCol, firstRow, lastCol, lastRow);
  std::vector<GridCell> written;
  if (!inCells(firstCol, firstRow)) return written;
  const auto rows = parseGridText(clipboardText());
  for (std::size_t r = 0; r < rows.size() && firstRow + static_cast<int32_t>(r) <= maxRows(); ++r) {
    for (std::size_t c = 0; c < rows[r].size() && firstCol + static_cast<int32_t>(c) <= maxCols(); ++c) {
      const GridCell cell{firstCol + static_cast<int32_t>(c), firstRow + static_cast<int32_t>(r)};
      // A locked cell uses up its text, so the cells after it still get their own.
      if (!cellEditable(cell.col, cell.row)) continue;
      setText(cell.col, cell.row, rows[r][c]);
      written.push_back(cell);
    }
  }
  return written;
}

void Grid::setRedraw(bool on) { table_->setUpdatesEnabled(on); }

// Qt gives a cell's open editor as its index widget; only the current cell is asked.
bool Grid::editing() const { return table_->indexWidget(table_->currentIndex()) != nullptr; }

// The text goes in without programChange_ being set here, so a changed one is reported by
// cellEdited like any edit. Closing first would lose what was typed.
void Grid::endEdit() {
  QWidget* editor = table_->indexWidget(table_->currentIndex());
  if (!editor) return;
  // As Enter ends it: the editor's text into the cell, then the editor closed.
  emit table_->itemDelegate()->commitData(editor);
  emit table_->itemDelegate()->closeEditor(editor, QAbstractItemDelegate::NoHint);
}

void Grid::scrollToCell(int32_t col, int32_t row) {
  if (!inCells(col, row)) return;
  table_->scrollTo(table_->model()->index(row - 1, col - 1), QAbstractItemView::PositionAtTop);
}

// Reports a block of more than one cell; a move of the active cell has activeCellChanged.
void Grid::reportBlock() {
  const GridBlock block = selectedBlock();
  // Whole rows have -1 at both ends: row 4 selected entirely is -1, 4, -1, 4 and would pass for
  // one cell without the last two tests.
  const bool oneCell = block.col == block.col2 && block.row == block.row2 && block.col != -1 && block.row != -1;
  if (!oneCell && !table_->selectedRanges().isEmpty()) emit blockSelected(block.col, block.row, block.col2, block.row2);
}

// Watches the table's events and lets them go on to it, the Copy keys excepted. Their branch must
// stand before the general key press, which would otherwise take them.
bool Grid::eventFilter(QObject* watched, QEvent* event) {
  const bool cellsOrHeadings = watched == table_->viewport() || watched == table_->horizontalHeader()->viewport() ||
                               watched == table_->verticalHeader()->viewport() || watched == corner_->parent();
  if (event->type() == QEvent::MouseButtonRelease && cellsOrHeadings) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    // The selection that a press, a drag or a Shift+click made is complete once the table has taken the
    // release, after this filter.
    if (mouse->button() == Qt::LeftButton)
      QMetaObject::invokeMethod(this, [this] { reportBlock(); }, Qt::QueuedConnection);
    emit mouseReleased(mouse->button(), static_cast<QWidget*>(watched)->mapTo(this, mouse->position().toPoint()));
  } else if (event->type() == QEvent::KeyRelease && watched == table_) {
    // A held key sends repeated releases: the block grown with it is reported once, when the key
    // is let go.
    if (!static_cast<QKeyEvent*>(event)->isAutoRepeat()) reportBlock();
  } else if (event->type() == QEvent::KeyPress && watched == table_ &&
             static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy)) {
    auto* key = static_cast<QKeyEvent*>(event);
    copy();
    emit keyPressed(key->key(), key->modifiers());
    // The event ends here: the table's own answer to Copy would put the current cell alone on the
    // clipboard.
    return true;
  } else if (event->type() == QEvent::Resize &&
             (watched == table_->viewport() || watched == table_->verticalHeader())) {
    // The row headings widen as rows are added: the cells' area narrows beside them.
    emit cellsResized();
  } else if (event->type() == QEvent::KeyPress && watched == table_) {
    auto* key = static_cast<QKeyEvent*>(event);
    emit keyPressed(key->key(), key->modifiers());
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace vexa::ui
