// The correlation window of the model tab: one matrix edited on a working copy in a grid (coefficients,
// positions, instances, the inputs at each position), checked and, when it is not self-consistent, repaired
// by the engine to the closest consistent matrix, then applied to the model and the workbook: the edited
// matrix is deleted and the copy written as new. The scatter preview shows 200 sample pairs of the active
// cell's coefficient.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "correlation_copy.h"
#include "model_commands.h"
#include "window_list.h"

class QMdiSubWindow;

namespace vxkmodel {

class FormCorrelation;
class Model;

class WinCorrelation : public ModelWindow {
 public:
  explicit WinCorrelation(Windows& parent);
  ~WinCorrelation() override;

  // A new matrix with the inputs at positions 1..n (newMatrix), or a copy of an existing one. -4706 outside
  // the model tab, -4900 without a spreadsheet.
  ErrorCode Init(bool newMatrix, ModelCorrelation* correlation, const std::vector<ModelInput*>& inputs, int n);

  WindowKind Kind() const override { return WindowKind::Correlation; }
  QWidget* Form() override;
  void DrawWindowCaption() override;
  void WinMsg(int32_t, const vexa::automation::Variant&, const vexa::automation::Variant&) override {}
  void CloseWindow() override;

  CorrelationCopy& copy() { return copy_; }
  FormCorrelation& form() { return *form_; }
  ModelCorrelation* EditedMatrix() const { return edited_; }

  // A typed cell text, as the grid's change event gives it.
  void EditCoefficient(int row, int col, const std::string& text);
  // The sample pairs of the coefficient at (row, col); -1 takes the grid's active row or column.
  void DrawScatter(int row, int col);
  bool CheckMatrixConsistency(bool correctEigenvalueInconsistency, bool askBeforeCorrecting,
                              bool updateSpreadsheetWithCorrectedValues, bool displayMessageIfOK,
                              bool& matrixWasModified);
  bool ValidateForApply();
  ErrorCode WriteWindowInfoToModel();
  // Validates and writes; closes the window on success, else reports the code and stays open.
  ErrorCode Apply();

  // The enabled state of the correlation tools, for the selection (missing: whole rows or columns selected).
  ToolStates ConfigureInterfaceElements(std::optional<bool> enableRCItems = std::nullopt) const;
  // Runs a "mnuCorrelation_..." tool; false for another name.
  bool ExecuteCommand(const std::string& tool);
  ErrorCode InsertRowColumnEvent();
  ErrorCode DeleteSelectedRowColumnEvent();
  ErrorCode DetachInputsEvent();
  ErrorCode CreateNewInstance(std::optional<std::string> instanceName = std::nullopt);
  ErrorCode DeleteInstance(std::optional<int> index = std::nullopt, bool confirm = true);
  ErrorCode RenameInstance(std::optional<int> index = std::nullopt, std::optional<std::string> newName = std::nullopt);
  // The explorer's selected inputs join the matrix from position p as the user chooses (asked through
  // `askMode`, which may move p); true when it failed.
  bool AddInputs(int p, const std::function<AddMode(int& p)>& askMode);
  // The same, asked in the window's own question with p highlighted.
  bool AddInputs(int p);
  bool GetSelectedRowColumnRange(int& first, int& last) const;
  // Cut, copy, paste and clear on the matrix grid, through the clipboard's text of tab-separated cells and
  // lines: what is pasted or cut is read back as typed, into both symmetric cells; clear sets the block's
  // coefficients to 0. The diagonal stays 1.
  int16_t DoEditOperation(int op, QWidget* control, bool& wasHandled) override;
  // Every cell, heading and column width again.
  void RefreshAll();

 private:
  Model& model() const;
  int MaxSize() const;
  void RefreshInstanceList();
  void Report(ErrorCode code) const;

  Windows& parent_;
  CorrelationCopy copy_;
  ModelCorrelation* edited_ = nullptr;
  FormCorrelation* form_ = nullptr;
  QMdiSubWindow* frame_ = nullptr;
};

// Closes every correlation window of the list: their inputs belong to a model that is about to go.
void CloseCorrelationWindows(Windows& windows);

// Opens a correlation window in the model tab's list: for a matrix, or new for the inputs (a single input gets
// a second, free position).
ErrorCode NewCorrelationWindow(Model& model, ModelCorrelation* correlation, const std::vector<ModelInput*>& inputs,
                               WinCorrelation** window = nullptr);

}  // namespace vxkmodel
