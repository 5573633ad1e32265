// The inputs and outputs table of the model tab: every input and every output of the model in two grids, one
// shown at a time. Names typed into it, and the Lock and Collect boxes of inputs, are written into the cells'
// formulas; whole rows selected in it are the model's selection for the model commands. At most one table,
// only in the model tab; its place is kept in the project as a 16-byte window file (".iot").
#pragma once

#include <QObject>
#include <QPoint>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "error_codes.h"
#include "window_list.h"

class QComboBox;
class QMdiSubWindow;

namespace vexa::ui {
class Grid;
}

namespace vxkmodel {

class Model;
class ModelInput;
class ModelOutput;
class PTab;
struct ExplorerSelection;

inline constexpr char kIOTableCaption[] = "Inputs and Outputs";
inline constexpr int kTwipsPerPixel = 15;

// Columns of the two grids.
enum IOInputColumn { kInName = 1, kInLock, kInCollect, kInCorrelated, kInWorkbook, kInWorksheet, kInCell, kInFunction };
enum IOOutputColumn { kOutName = 1, kOutWorkbook, kOutWorksheet, kOutCell };

// The simulation setting that says which inputs' samples are collected (0 none, 1 those marked with Collect,
// 2 all); the Collect column shows only for 1. By default 2, the setting's own default.
void SetCollectDistributionSamplesSource(std::function<int32_t()> source);

class WinIOTable : public ModelWindow, public std::enable_shared_from_this<WinIOTable> {
 public:
  // The factory: -4309 outside the model tab, -4310 when the tab has its table already. `inputFile` holds
  // the table's place (empty: centred in the client area).
  static ErrorCode NewIOTableWindow(PTab& tab, const std::filesystem::path& inputFile = {});
  // The table of the model tab, or null.
  static WinIOTable* Of(PTab& tab);

  explicit WinIOTable(Windows& parent);
  ~WinIOTable() override;

  ErrorCode Init(const std::filesystem::path& inputFile);
  // The form's left, top, width and height in twips as four little-endian singles.
  ErrorCode SaveToDisk(const std::filesystem::path& outputFile) const;

  WindowKind Kind() const override { return WindowKind::IOTable; }
  QWidget* Form() override;
  void DrawWindowCaption() override;
  void WinMsg(int32_t message, const vexa::automation::Variant& param1,
              const vexa::automation::Variant& param2) override;
  void CloseWindow() override;

  // Refills both grids from the model.
  ErrorCode ModelUpdatedEvent();
  // 0 inputs, 1 outputs.
  void ChangeView(int showInputsOrOutputs);
  int shownView() const { return view_; }
  // A cell of a grid changed by the user: the row's item is written into its cell formula, and the row shows
  // the model's state afterwards.
  void ChangeEvent(int inputOrOutputTable, int32_t row, int32_t col);
  // The editor of a cell opens or closes: a name taken from a cell ("=" and a reference) is edited as that
  // reference, and shown evaluated again afterwards.
  void EditModeEvent(int inputsOrOutputs, bool enter, int32_t row, int32_t col);
  // The model's selection: whole selected rows of the shown grid (all rows when everything is selected);
  // inputs are node type 5, outputs 3.
  int32_t GetSelectedItems(ExplorerSelection& selection) const;
  // The right mouse button on the shown grid at `at`: what it hits is selected unless the selection holds it; then
  // the model's menu for selected rows, else the edit pop-up.
  void RightClickEvent(vexa::ui::Grid& grid, QPoint at);

  vexa::ui::Grid& inputsGrid() { return *inputs_; }
  vexa::ui::Grid& outputsGrid() { return *outputs_; }
  const std::vector<ModelInput*>& inputs() const { return inputItems_; }
  const std::vector<ModelOutput*>& outputs() const { return outputItems_; }

 private:
  Model& model() const;
  void FillInputRow(int32_t row);
  void FillOutputRow(int32_t row);
  void ShowCollectColumn();

  Windows& parent_;
  std::unique_ptr<QWidget> form_;
  QMdiSubWindow* window_ = nullptr;
  QComboBox* show_ = nullptr;
  vexa::ui::Grid* inputs_ = nullptr;
  vexa::ui::Grid* outputs_ = nullptr;
  std::vector<ModelInput*> inputItems_;
  std::vector<ModelOutput*> outputItems_;
  int view_ = 0;
  bool filling_ = false;
  // The receiver of the form's signals.
  QObject connections_;
};

}  // namespace vxkmodel
