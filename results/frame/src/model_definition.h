// The model reader: at every run start the output and input records are rebuilt from the model description
// that the add-in recorded in the engine, in model order; output ranges are numbered, an output alone in
// its range becomes a plain one, and the reader tells whether the model changed since the previous run.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "vxkrslts/result_records.h"

namespace vxkrslts {

class EngineLink;

// What the reader asks of the engine (set 1 of its model description); nullopt when a read fails.
class ModelSource {
 public:
  struct Counts {
    int32_t inputs = 0;
    int32_t outputs = 0;
  };
  struct Position {
    int32_t workbook = 0, sheet = 0, cell = 0;
  };
  struct OutputInfo {
    Position position;
    bool inRange = false;
    std::string name, rangeName;
  };
  struct InputInfo {
    Position position;
    int32_t formulaStart = 0, formulaEnd = 0;  // characters start + 1 to end of the formula
    std::string name;
    int16_t collect = 0;  // 0: the engine keeps no samples of this input
  };
  struct CellPosition {
    std::string address, formula, workbookName, sheetName;
  };

  virtual ~ModelSource() = default;
  virtual Counts counts() = 0;
  virtual std::optional<OutputInfo> outputInfo(int32_t orderNumber) = 0;  // from 1
  virtual std::optional<InputInfo> inputInfo(int32_t orderNumber) = 0;
  virtual std::optional<CellPosition> cellPosition(const Position& position) = 0;
  // 0: no input samples kept; 1: the kept inputs come first; other: all kept.
  virtual int32_t saveInputSamplesMode() = 0;
};

// The model description of the engine instance the program works on.
class EngineModelSource : public ModelSource {
 public:
  EngineModelSource(const EngineLink& engine, int32_t handle) : engine_(engine), handle_(handle) {}
  Counts counts() override;
  std::optional<OutputInfo> outputInfo(int32_t orderNumber) override;
  std::optional<InputInfo> inputInfo(int32_t orderNumber) override;
  std::optional<CellPosition> cellPosition(const Position& position) override;
  int32_t saveInputSamplesMode() override;

 private:
  const EngineLink& engine_;
  int32_t handle_;
};

// Rebuilds the records (`settings.CollectInputSamples` follows the engine) and drops the input functions of a
// results file loaded before. True when records existed before and the model differs from theirs (or
// `simulationCount` from `settings.Simulations`): the windows stored for the sheet tabs are then out of date.
bool ReadModelDefinition(ModelSource& source, ResultLists& lists, RunSettings& settings, int32_t simulationCount);

// Sets `SeveralSheets` and `SeveralWorkbooks` (-1) when the records' outputs and inputs lie on more than one sheet
// or in more than one workbook, as a run's records and those read back from a results file are shown.
void NoteSheetsAndWorkbooks(ResultLists& lists);

// The text up to its first NUL character.
std::string CutAtNul(const char* text, std::size_t size);

}  // namespace vxkrslts
