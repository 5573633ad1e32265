// The correlation window's form: name, description and workbook above, the scatter preview at the upper
// right, the matrix grid, the active instance's list and the Apply and Cancel buttons below. It only shows
// what its window gives it and reports what the user does.
#pragma once

#include <functional>
#include <utility>
#include <vector>

#include <QWidget>

#include "correlation_copy.h"

class QComboBox;
class QFrame;
class QLabel;
class QMimeData;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace vexa::ui {
class Grid;
}

namespace vxkmodel {

// 200 sample pairs in the unit square, both axes fixed to 0..1, under a line of figures about them.
class ScatterView : public QWidget {
  Q_OBJECT
 public:
  explicit ScatterView(QWidget* parent = nullptr);
  void setPoints(std::vector<std::pair<double, double>> points, QString caption = {});
  const std::vector<std::pair<double, double>>& points() const { return points_; }
  const QString& caption() const { return caption_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::vector<std::pair<double, double>> points_;
  QString caption_;
};

class FormCorrelation : public QWidget {
  Q_OBJECT
 public:
  explicit FormCorrelation(QWidget* parent = nullptr);

  QLineEdit* TextName;
  QPlainTextEdit* TextDescription;
  QComboBox* ComboWorkbook;
  ScatterView* GraphScatter;
  vexa::ui::Grid* SpreadMatrix;
  QLabel* LabelActiveInstance;
  QComboBox* ComboActiveInstance;
  QPushButton* CommandApply;
  QPushButton* CommandCancel;

  // The position under a point of the grid: over a row heading that row, else the column under the point;
  // 0 outside the cells and at the corner.
  int PositionAtPoint(QPoint point) const;
  // Outlines the row and column headings of a position in red and makes its diagonal cell the active one;
  // 0 takes the outline away.
  void SetHighlightPosition(int position);
  int GetHighlightPos() const { return highlight_; }

  // Inputs dragged from the explorer and dropped on the grid at a position.
  std::function<void(int position)> inputsDropped;
  // Ctrl+X, Ctrl+C, Ctrl+V and Delete in the grid: cut (0), copy (1), paste (2) and clear (3).
  std::function<void(int op)> editKeyPressed;
  // The close box: the window decides what goes.
  std::function<void()> closeRequested;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  int highlight_ = 0;
  QFrame* rowOutline_;
  QFrame* columnOutline_;
};

// The question how dropped or defined inputs join the matrix: Replace, Insert (the default) or Append, with
// the position to start at moved by the spin button within 1..maxPosition. Cancel and closing give Cancel.
// `moved` follows the spin button.
AddMode AskAddMode(QWidget* owner, int& position, int maxPosition, const std::function<void(int)>& moved = {});

}  // namespace vxkmodel
