// The form of the Define Distribution window: its controls laid out, and their events handed to the window.
// Control names are the ones the window and the tests look for.
#pragma once

#include <QWidget>

#include <array>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSplitter;
class QToolButton;

namespace vexa::ui {
class Grid;
}

namespace vxkmodel {

class GraphView;
class WinDistribution;

class FormDistribution : public QWidget {
  Q_OBJECT
 public:
  // Rows of the parameter panel: parameters 1..5, then the shift and the truncation's minimum and maximum.
  static constexpr int kParameterRows = 8;

  FormDistribution(WinDistribution& window, bool freeStanding);

  QLineEdit* formula;
  QPushButton* insertButton;
  QPushButton* propertiesButton;
  // The selected function's VexaLock() and VexaCollect(); their actions are "mnuDistWindow_Lock" and
  // "mnuDistWindow_Collect".
  QToolButton* lockToggle;
  QToolButton* collectToggle;
  QToolButton* curveButton;
  QComboBox* source;
  QLabel* distributionLabel;
  QComboBox* distributions;
  std::array<QLabel*, kParameterRows> parameterLabels{};
  std::array<QLineEdit*, kParameterRows> parameters{};
  std::array<QToolButton*, kParameterRows> spinUp{}, spinDown{};
  vexa::ui::Grid* table;
  QLabel* fitTabLabel;
  QComboBox* fitTab;
  QLabel* rankByLabel;
  QComboBox* rankBy;
  QListWidget* results;
  QGroupBox* inputFrom;
  QRadioButton* currentData;
  QRadioButton* lastFit;
  QSplitter* splitter;
  // The graph of both curves, with its "Autoscale" button and delimiter spin buttons.
  GraphView* graph;
  vexa::ui::Grid* stats;
  QWidget* bottomPanel;
  QPushButton* fitDetails;
  QPushButton* unlinkFit;
  QPushButton* newFit;
  QPushButton* apply;
  QPushButton* cancel;

 protected:
  void closeEvent(QCloseEvent* event) override;
  // The formula box's mouse: a left click leaves distribution mode, a right click selects the function there.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  WinDistribution& window_;
};

}  // namespace vxkmodel
