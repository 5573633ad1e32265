// The Qt view of a model-program graph: the chart control's picture fitted to the widget, its mouse events
// handed to the graph definition, the "Autoscale" button and the two spin buttons beside the delimiter bar.
// The window that shows the graph supplies what a graph needs of its window through the hooks.
#pragma once

#include <QWidget>

#include <functional>
#include <memory>
#include <string>

#include "graph_definition.h"

class QPushButton;
class QToolButton;

namespace vxkmodel {

// The window's side of a graph; every hook may stay empty.
struct GraphWindowHooks {
  std::function<void()> updateDisplay, setDirt, showPopupMenu;
  std::function<void(const GraphToolStates&)> configureTools;
  std::function<int32_t()> fitInputDataType;
  std::function<bool()> busy;
  std::function<std::shared_ptr<vexa::automation::Dispatch>()> spreadsheet;
  std::function<std::string()> addinWorkbookName;
};

class GraphView : public QWidget, public GraphOwner {
 public:
  explicit GraphView(QWidget* parent = nullptr);
  ~GraphView() override;

  GraphWindowHooks& hooks() { return hooks_; }
  // The definition shown; it draws into a control of the view's size. Null shows nothing.
  void setDefinition(GraphDefinition* definition);
  GraphDefinition* definition() const { return definition_; }
  QPushButton& autoscaleButton() const { return *autoscale_; }
  // Spin button 1 or 2: its up and down arrows.
  QToolButton& spinUp(int index) const;
  QToolButton& spinDown(int index) const;
  QWidget& spinButton(int index) const;

  // GraphOwner.
  void SetDelimiterSpinButtonPositions(bool visible, double minX, double minY, double maxX, double maxY) override;
  void ShowAutoscaleButton(bool visible) override;
  void GraphRedrawn() override { update(); }
  void ConfigureGraphTools(const GraphToolStates& states) override;
  void UpdateDisplay() override;
  void SetDirt() override;
  int32_t FitInputDataType() const override;
  bool BusyDoingSomething() override;
  void BringToFront() override;
  void BringSpreadsheetForward() override;
  void SetSizingPointer(bool sizing) override;
  void ShowGraphPopupMenu() override;
  bool LeftButtonDown() const override { return leftDown_; }
  bool ControlKeyDown() const override;
  std::shared_ptr<vexa::automation::Dispatch> Spreadsheet() override;
  std::string AddinWorkbookName() const override;
  bool ShowGraphOptionsDialog(GraphOptionsEntries& entries) override;
  ErrorCode ShowDelimiterDefaultsDialog() override;
  std::filesystem::path ChoosePrinterFile() override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  // Copy (Ctrl+C) while the graph has the focus copies its picture.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void mouse(int kind, QMouseEvent* event);

  GraphDefinition* definition_ = nullptr;
  GraphWindowHooks hooks_;
  QPushButton* autoscale_;
  QWidget* spin_[2];
  QToolButton* up_[2];
  QToolButton* down_[2];
  bool leftDown_ = false;
  bool autoscaleWanted_ = false;
};

}  // namespace vxkmodel
