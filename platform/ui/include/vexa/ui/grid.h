// The spreadsheet-like grid: cells addressed by column and row from 1 (row 0 the column headings, column 0 the
// row headings, (0, 0) the corner), an active cell, one selected block (grid_rules.h), hidden rows and columns,
// colours, lines along cell edges, copy and paste of the selected block through the clipboard, and a redraw switch.
#pragma once

#include <QColor>
#include <QPoint>
#include <QWidget>

#include <string>
#include <vector>

#include "vexa/ui/grid_rules.h"

class QLabel;
class QTableWidget;
class QTableWidgetItem;

namespace vexa::ui {

struct GridCell {
  int32_t col = -1, row = -1;
  bool operator==(const GridCell&) const = default;
};

// Lines drawn along a cell's upper and lower edges.
struct GridBorders {
  bool top = false, bottom = false;
  QColor color;
  bool operator==(const GridBorders&) const = default;
};

class Grid : public QWidget {
  Q_OBJECT

 public:
  explicit Grid(QWidget* parent = nullptr);

  void setMaxRows(int32_t rows);
  void setMaxCols(int32_t cols);
  int32_t maxRows() const;
  int32_t maxCols() const;

  // Out of range: empty text, and a set is ignored. Cell (0, 0) is the corner above the row headings.
  std::string text(int32_t col, int32_t row) const;
  void setText(int32_t col, int32_t row, const std::string& text);
  // With `on`, a cell holding a number too wide for its column shows it rounded to fit (vexa/ui/number_fit.h);
  // its text keeps every digit (what editing, copying and `text` give).
  void setNumbersRoundedToFit(bool on);
  bool numbersRoundedToFit() const { return numbersRoundedToFit_; }
  // The text as the cell draws it in its column.
  std::string shownText(int32_t col, int32_t row) const;
  // Whether the user may type into the cells.
  void setEditable(bool editable);
  // Every cell open to the user's typing or every cell kept from it, the cells' own settings given up.
  void setAllCellsEditable(bool editable);
  // One cell kept from the user's typing in an editable grid (or given back to it).
  void setCellEditable(int32_t col, int32_t row, bool editable);
  bool cellEditable(int32_t col, int32_t row) const;
  // Makes the cell a check box that the user ticks with a click (reported as cellEdited); its text is "1"
  // ticked and "0" cleared, and setting "1" or another text ticks or clears it.
  void setCellCheckBox(int32_t col, int32_t row, bool checked);
  // Where the text (or check box) of a cell, or of a heading in row 0 or column 0, sits in it.
  void setCellAlignment(int32_t col, int32_t row, Qt::Alignment alignment);
  Qt::Alignment cellAlignment(int32_t col, int32_t row) const;
  // The colours of all cells: their background and text, and the text of the cells the user may not change.
  void setColors(const QColor& background, const QColor& text, const QColor& lockedText);
  QColor cellBackground(int32_t col, int32_t row) const;
  QColor cellForeground(int32_t col, int32_t row) const;
  void setCellBold(int32_t col, int32_t row, bool bold);
  bool cellBold(int32_t col, int32_t row) const;
  void setCellBorders(int32_t col, int32_t row, const GridBorders& borders);
  GridBorders cellBorders(int32_t col, int32_t row) const;

  // A column (0 the row headings) `characters` average characters wide, or as wide as its widest text.
  void setColWidth(int32_t col, double characters);
  // A column too narrow for a text of its shown cells widens to it; a wider one keeps its width.
  void widenColToText(int32_t col);
  // In pixels; 0 for a hidden column.
  int colWidth(int32_t col) const;
  // Widths in the grid's column-width unit, the average character width of its font in pixels (colWidthUnit).
  double colWidthUnit() const;
  double colWidthInUnits(int32_t col) const;
  // Exactly that wide (at least a pixel); a hidden column takes the width for when it shows again.
  void setColWidthInUnits(int32_t col, double units);

  int32_t activeCol() const;
  int32_t activeRow() const;
  // Makes a cell the active one without changing the selection.
  void setActiveCell(int32_t col, int32_t row);

  // The selected block; the active cell when nothing is selected.
  GridBlock selectedBlock() const;
  bool isCellSelected(int32_t col, int32_t row) const;
  // Selects one block in place of the selection; -1 bounds mean whole rows or columns as in GridBlock.
  void selectBlock(int32_t col, int32_t row, int32_t col2, int32_t row2);

  // The cell at a point of this widget: 0 for a heading, {-1, -1} outside the cells and headings.
  GridCell cellAt(QPoint position) const;
  QRect cellRect(int32_t col, int32_t row) const;

  void setRowHidden(int32_t row, bool hidden);
  bool rowHidden(int32_t row) const;
  void setColHidden(int32_t col, bool hidden);
  bool colHidden(int32_t col) const;

  // The selected block to the clipboard as text (grid_rules.h), hidden cells included. The copy key does this
  // too (rather than copying the active cell alone), before the key is reported.
  void copy();
  // The clipboard's text into the cells from the selected block's first cell on, as far as the grid reaches;
  // a cell kept from the user's typing keeps its text. Returns the cells written.
  std::vector<GridCell> paste();
  void setRedraw(bool on);
  void scrollToCell(int32_t col, int32_t row);
  // Whether the user is editing a cell; ending the edit keeps what was typed, as Enter does.
  bool editing() const;
  void endEdit();

 signals:
  // The user changed a cell's text.
  void cellEdited(int col, int row);
  // The active cell moved to another cell (also by the program).
  void activeCellChanged(int col, int row, int previousCol, int previousRow);
  // A mouse button released over the cells or the headings.
  void mouseReleased(Qt::MouseButton button, QPoint position);
  // The user selected a block of more than one cell, or whole rows or columns (a drag, a Shift+click or
  // Shift+arrow, a click on a heading): reported when the mouse button or key goes up. Bounds as in GridBlock.
  void blockSelected(int col, int row, int col2, int row2);
  void keyPressed(int key, Qt::KeyboardModifiers modifiers);
  // The cells' area changed its size (the grid's, or a scroll bar came or went).
  void cellsResized();
  // The user dragged a column's edge.
  void colWidthChanged(int col);
  // A cell's editor opens (before it shows the cell's text) or closes.
  void editModeChanged(bool editing, int col, int row);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool inCells(int32_t col, int32_t row) const;
  // blockSelected for the selection when it is more than one cell.
  void reportBlock();
  // The bounds of the selection, or of the active cell.
  void selectionBounds(int32_t& firstCol, int32_t& firstRow, int32_t& lastCol, int32_t& lastRow) const;

  // The cell's item, made when it has none; nullptr outside the cells and headings (not the corner).
  QTableWidgetItem* itemFor(int32_t col, int32_t row);
  const QTableWidgetItem* itemAt(int32_t col, int32_t row) const;

  QTableWidget* table_;
  QLabel* corner_;
  QColor lockedText_;
  bool programChange_ = false;
  bool programResize_ = false;
  bool numbersRoundedToFit_ = false;
};

}  // namespace vexa::ui
