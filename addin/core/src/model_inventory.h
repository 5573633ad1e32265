// The inventory of a model's input and output cells: a tree of workbooks, sheets and cells in the order the
// workbook scan met them, with one record per input (distribution function) and per output (VexaOutput
// call), and flat lists of all inputs and all outputs. Two inventories, numbered like the engine's two model
// information sets: 1 prepares a simulation, 0 only lists the model.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <vexa/xll/xloper.h>

namespace kestra {

struct InventoryWorkbook;
struct InventorySheet;
struct InventoryCell;

struct InventoryInput {
  InventoryCell* cell = nullptr;
  int32_t creationIndex = 0;
  int32_t index = 0;  // the number under which the engine knows the input, after SortAndNumber
  int32_t functionStart = 0;
  int32_t functionEnd = 0;
  std::string name;
  bool hasNoName = true;
  bool collect = false;
  std::string corrmatText1;  // the correlation matrix
  std::string corrmatText3;  // its third argument (the instance)
  std::string corrmatText2;  // its second argument (the position)
  std::string dependencyText;
};

inline constexpr int32_t kNoPositionInRange = 2147483647;

struct InventoryOutput {
  InventoryCell* cell = nullptr;
  int32_t positionInRange = 0;  // 0 outside a range; kNoPositionInRange in a range without a position
  int32_t creationIndex = 0;
  int32_t index = 0;
  int32_t functionStart = 0;
  int32_t functionEnd = 0;
  std::string name;
  bool hasNoName = true;
  std::string rangeName;
  bool inRange = false;
  bool rangeNameInSeveralWorkbooks = false;
};

struct InventoryCell {
  uint32_t column = 0;  // 0-based
  uint32_t row = 0;     // 0-based
  std::vector<std::unique_ptr<InventoryInput>> inputs;
  std::vector<std::unique_ptr<InventoryOutput>> outputs;
  bool formulaWritten = false;  // the working formula stands in the cell
  std::string userFormula;      // written back after a run
  std::string parsedFormula;    // function positions count in this text
  std::string workingFormula;   // the formula written for a run (index markers until numbered)
  std::string label;
  InventorySheet* sheet = nullptr;
};

struct InventorySheet {
  std::string name;
  uint32_t sheetId = 0;
  int32_t index = 0;
  std::vector<std::unique_ptr<InventoryCell>> cells;
  InventoryWorkbook* workbook = nullptr;
};

struct InventoryWorkbook {
  std::string name;
  std::vector<std::unique_ptr<InventorySheet>> sheets;
};

// Where a function stands: the sheet's name as the spreadsheet gives it ("[Book]Sheet", possibly enclosed
// in apostrophes), the sheet id and the 0-based cell.
struct CellPlace {
  std::string sheetName;
  uint32_t sheetId = 0;
  uint32_t row = 0;
  uint32_t column = 0;
};
// The place of a reference's first cell, its sheet name asked of the spreadsheet (xlSheetNm).
CellPlace PlaceOfReference(const XLOPER& reference);

struct FunctionSpan {
  int32_t start = 0;
  int32_t end = 0;
};

struct InputProperties {
  const std::string* name = nullptr;  // null: the function has no name property
  bool collect = false;
  std::string corrmatText1, corrmatText3, corrmatText2, dependencyText;
};

class ModelInventory {
 public:
  InventoryCell& FindOrAddCell(const CellPlace& place, const std::string& userFormula,
                               const std::string& parsedFormula);
  InventoryInput& AddInput(const CellPlace& place, FunctionSpan span, const InputProperties& properties,
                           const std::string& userFormula, const std::string& parsedFormula);
  // Null name or range name: there is none.
  InventoryOutput& AddOutput(FunctionSpan span, const CellPlace& place, const std::string* name,
                             const std::string* rangeName, const std::string& positionText,
                             const std::string& userFormula, const std::string& parsedFormula);
  // The last cell of the last sheet of the last workbook; only after an add.
  InventoryCell& LastCell();
  void SetLastCellLabel(const std::string& text);
  void AppendLastCellWorkingFormula(const std::string& text);
  // 0, or 12 when memory runs out (nothing marked then).
  int16_t MarkSharedRangeNames();
  // collectFirst: a simulation scan asked for the Collect inputs first.
  void SortAndNumber(bool collectFirst);
  // The full address of each output's cell, in output order; the number of outputs.
  int32_t ListOutputAddresses(std::vector<std::string>& textList) const;
  // Every cell in list order until a callback returns non-zero; that result, else 0.
  int16_t ForEachCell(const std::function<int16_t(ModelInventory&, InventoryCell&)>& callback);
  void ClearInventory();

  const std::vector<std::unique_ptr<InventoryWorkbook>>& workbooks() const { return workbooks_; }
  const std::vector<InventoryInput*>& inputs() const { return inputs_; }
  const std::vector<InventoryOutput*>& outputs() const { return outputs_; }

  int32_t cellCount = 0;
  int32_t cellsWritten = 0;
  int32_t cellsWithInputs = 0;
  int32_t cellsWithOutputs = 0;

 private:
  std::vector<std::unique_ptr<InventoryWorkbook>> workbooks_;
  std::vector<InventoryInput*> inputs_;
  std::vector<InventoryOutput*> outputs_;
};

// The process's two inventories, by set number (0 or 1).
ModelInventory& Inventory(int16_t set);

// "$B$7".
std::string CellAddressText(const InventoryCell& cell);
// "'[Book1.xls]Sheet1'!$B$7".
std::string CellFullAddress(const InventoryCell& cell);
// Characters from..to-1 of the text, clamped to it.
std::string TextSlice(std::string_view text, int32_t from, int32_t to);

int CompareCellPosition(const InventoryCell& a, const InventoryCell& b);
int CompareInputs(const InventoryInput& a, const InventoryInput& b, bool collectFirst);
int CompareOutputs(const InventoryOutput& a, const InventoryOutput& b);

}  // namespace kestra
