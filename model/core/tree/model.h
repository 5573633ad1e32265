// The model of the open workbooks as the add-in's scan recorded it in the engine: workbooks, their sheets,
// the cells with distribution functions (inputs) or an output function, and the named output ranges. Rebuilt
// from the engine's model description; between rebuilds it follows the program's own edits of cell formulas,
// each written into the cell first. Collections keep their items in order; look-ups ignore case.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "error_codes.h"
#include "input_definition.h"
#include "output_definition.h"

namespace vxkmodel {

class Explorer;
class Model;
class ModelCorrelationInstance;
class ModelCorrelations;
class ModelCell;
class ModelOutputRange;
class ModelWorkbook;
class ModelWorksheet;
class Project;

class ModelInput {
 public:
  explicit ModelInput(ModelCell& parent) : Parent(&parent) {}

  ModelCell* Parent;
  int StartPos = 0, EndPos = 0;
  int index = 0;
  // The no-value marker when the function has no name of its own.
  std::string StoredName = "\t";
  bool Correlated = false;
  int CorrelationPosition = 0;
  bool BeingEditedInCorrelationWindow = false;
  ModelCorrelationInstance* CorrelationInstance = nullptr;

  // The name, the cell's default name for a function without one.
  std::string Name() const;
  std::string FunctionString() const;
  InputDefinition GetDefinition() const;
  ErrorCode InitFromFormula(int start, int end, int functionIndex);
  // Writes Lock, Collect and, when given, the name into the cell; a name equal to the cell's default name
  // removes the function's own name.
  ErrorCode SetProperties(bool lock, bool collect, const std::optional<std::string>& name);
  ErrorCode OKToShowPropertiesDlg() const;

  std::string NodeKey() const;
  std::string displayString() const;
};

class ModelOutput {
 public:
  explicit ModelOutput(ModelCell& parent) : Parent(&parent) {}

  ModelCell* Parent;
  int StartPos = 0, EndPos = 0;
  std::string StoredName = "\t";
  std::string RangeName;
  int32_t RangeIndex = 0;

  std::string Name() const;
  OutputDefinition GetDefinition() const;
  ErrorCode InitFromFormula(int start, int end);
  // -1 when the other output comes first, 1 when it comes later, 0 for the same output or different ranges.
  int Compare(const ModelOutput& other) const;
  ErrorCode SetProperties(const std::optional<std::string>& name, const std::optional<std::string>& rangeName,
                          const std::optional<int32_t>& rangeIndex);
  ErrorCode OKToShowPropertiesDlg() const;

  std::string NodeKey() const;
  std::string displayString() const;
};

class ModelCell {
 public:
  explicit ModelCell(ModelWorksheet& parent) : Parent(&parent) {}

  ModelWorksheet* Parent;
  std::string address;  // A1 form without "$"
  std::string formula;  // in the user's syntax
  std::string DefaultName;
  std::vector<std::unique_ptr<ModelInput>> Inputs;
  std::unique_ptr<ModelOutput> Output;
  bool BeingEditedInDistributionWindow = false;

  Model& model() const;
  ModelWorkbook& workbook() const;
  // "Sheet!A1" with sheetOnly, else "'[Book]Sheet'!A1".
  std::string QualifiedAddress(bool sheetOnly) const;
  // The address, with the sheet in front when the workbook has more than one sheet.
  std::string DisplayAddress() const;
  SheetContext Context() const;

  ErrorCode UpdateFormula(const std::string& newFormula, bool formulaAlreadyInExcel);
  ErrorCode ReplaceFormulaText(const std::string& text, int start, int end);
  ErrorCode RemoveOutput();
  // 0 go on, 2 stop, 3 the model was rebuilt (mode 0 before an action, 1 while applying). A listing that
  // came in meanwhile replaced this cell: then 2 (or 3), never 0.
  ErrorCode CheckConsistencyWithExcel(int InitOrApplyMode, int cellOrMatrix);
  void Clear();
  bool BeingEditedInOpenWindow() const;
  // -1 when the other cell comes first, 1 when it comes later, 0 when equal.
  int Compare(const ModelCell& other) const;
};

class ModelWorksheet {
 public:
  explicit ModelWorksheet(ModelWorkbook& parent) : Parent(&parent) {}

  ModelWorkbook* Parent;
  std::string Name;
  std::vector<std::unique_ptr<ModelCell>> Cells;
  int32_t NumInputs = 0, NumOutputs = 0;

  ModelCell* Cell(const std::string& address) const;
  ErrorCode AddNewCell(const std::string& address, ModelCell*& cell);
  int index() const;
};

class ModelWorkbook {
 public:
  explicit ModelWorkbook(Model& parent) : Parent(&parent) {}

  Model* Parent;
  std::string Name;
  std::vector<std::unique_ptr<ModelWorksheet>> Worksheets;

  ModelWorksheet* Worksheet(const std::string& name) const;
  ErrorCode AddNewWorksheet(const std::string& name, ModelWorksheet*& sheet);
  int index() const;
  // The explorer roots of the workbook: outputs (false) or inputs (true).
  std::string KeyName(bool inputs) const;
  std::string displayString(bool inputs) const;
};

class ModelOutputRange {
 public:
  std::string Name;
  // In the order they joined.
  std::vector<ModelOutput*> Outputs;

  int SizeOfRange() const { return static_cast<int>(Outputs.size()); }
  ModelWorkbook* CommonWorkbook() const;
  bool SpansMultipleWorkbooks() const { return CommonWorkbook() == nullptr; }
  std::string NodeKey() const { return "outputrange:" + Name; }
};

class Model {
 public:
  explicit Model(Project& project);
  ~Model();

  Project& project() const { return project_; }
  Explorer& explorer() const { return *explorer_; }
  ModelCorrelations& Correlations() const { return *correlations_; }
  std::vector<std::unique_ptr<ModelWorkbook>> Workbooks;
  std::vector<std::unique_ptr<ModelOutputRange>> OutputRanges;
  // 0 the explorer tree, 1 the input/output table window.
  int32_t SelectionMode = 0;

  // Rebuilds the tree from the engine's description. One asked while a rebuild waits for the spreadsheet (whose
  // calls come in meanwhile) is done once that rebuild ends: interleaved, the two would each add what they read.
  ErrorCode ConstructModelFromVxkLibScan();
  // Runs the add-in workbook's scan, which ends with the rebuild; -4610 when it could not run.
  ErrorCode Rescan(bool showErrors);
  ErrorCode NewCellFormula(const std::string& qualifiedAddress, const std::string& formula);
  ErrorCode CreateNewCell(const std::string& qualifiedAddress, ModelCell*& cell);
  ModelCell* GetCellObject(const std::string& qualifiedAddress) const;
  // 5 inputs, 3 outputs of the whole model; 0 for any other kind.
  int32_t ObjectCount(int kind) const;
  // Counts the rebuilds: a cell held across a call to another program is gone once it changed.
  int64_t Rebuilds() const { return rebuilds_; }
  // While ConstructModelFromVxkLibScan runs (it lets the window's events run).
  bool Constructing() const { return constructing_; }

  ModelWorkbook* Workbook(const std::string& name) const;
  ErrorCode AddNewWorkbook(const std::string& name, ModelWorkbook*& workbook);
  ModelOutputRange* OutputRange(const std::string& name) const;
  void AddOutputToRange(ModelOutput& output, const std::string& rangeName);
  ErrorCode RemoveOutputFromRange(ModelOutput& output, const std::string& rangeName);

  // Empties the tree and the explorer.
  void Clear();
  // The explorer shows the tree as it is now.
  void RefreshExplorer();

 private:
  ErrorCode Construct();
  ErrorCode ReadDescription(int32_t total);
  void Status(bool right, const std::string& text);

  Project& project_;
  std::unique_ptr<Explorer> explorer_;
  bool constructing_ = false, constructAgain_ = false;
  int64_t rebuilds_ = 0;
  // Last, so that its instances let go of the inputs before the workbooks go.
  std::unique_ptr<ModelCorrelations> correlations_;
};

}  // namespace vxkmodel
