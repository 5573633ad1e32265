// The correlation window's form: name, description and workbook above, the scatter preview at the upper
// right, the matrix grid, the active instance's list and the Apply and Cancel buttons below. It only shows
// what its window gives it and reports what the user does.
#pragma once

#include <utility>
#include <vector>

#include <QWidget>

#include "correlation_copy.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace vexa::ui {
class Grid;
}

namespace vxkmodel {

// 200 sample pairs in the unit square, both axes fixed to 0..1.
class ScatterView : public QWidget {
  Q_OBJECT
 public:
  explicit ScatterView(QWidget* parent = nullptr);
  void setPoints(std::vector<std::pair<double, double>> points);
  const std::vector<std::pair<double, double>>& points() const { return points_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::vector<std::pair<double, double>> points_;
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
};

// The question how dropped or defined inputs join the matrix: Replace, Insert (the default) or Append, with
// the position to start at moved by the spin button within 1..maxPosition. Cancel and closing give Cancel.
AddMode AskAddMode(QWidget* owner, int& position, int maxPosition);

}  // namespace vxkmodel
