/*
 * Walks an inventory from workbooks down to single inputs and outputs and passes each level to the
 * engine under its position numbers. A parent goes in with the count of its children before the
 * children follow. One status variable steers the walk: the first value other than 0 ends all the
 * loops, after which the engine's set is freed again. Progress and the Esc key are looked after
 * along the way, between cells.
 */
#include "inventory_store.h"

#include <string>
#include <vector>

#include <vexa/win/clock.h>
#include <vexa/win/message_box.h>
#include <vexa/win/windows1252.h>

#include "addin_state.h"
#include "call_excel.h"
#include "engine_binding.h"
#include "model_inventory.h"
#include "run_state.h"
#include "spreadsheet_calls.h"
#include "vxk/model_info.h"

namespace kestra {
namespace {

// The engine's text parameters are writable buffers even when they only store.
std::vector<char> Buffer(const std::string& text) {
  // The extra character copies the terminating zero, so even an empty text gives a valid buffer of
  // one character.
  return std::vector<char>(text.c_str(), text.c_str() + text.size() + 1);
}

// Stores one cell: the cell itself with its two counts, then its inputs, then its outputs,
// numbered from 0 within the cell. A failing call skips whatever is left of the cell.
int16_t StoreCell(int16_t set, int32_t w, int32_t s, int32_t c, const InventoryCell& cell) {
  const int32_t handle = Addin().engineHandle;
  // The engine keeps a cell's formula whole or not at all: one it cannot keep (an output's, which no other
  // check sees) stops the scan with the message the cells of inputs get.
  if (vexa::win::windows1252Length(cell.parsedFormula) > VXK_MODEL_INFO_TEXT_CHARS) {
    // The length is counted in Windows-1252 characters, not in bytes of the string. The test
    // precedes the engine calls, so nothing of such a cell is stored.
    vexa::win::messageBox("The formula in cell " + CellFullAddress(cell) + " is too long to simulate.", "KESTRA32.XLL",
                          vexa::win::MB_OK);
    return kStatusCancelled;  // said: no second message
  }
  auto address = Buffer(CellAddressText(cell));
  auto formula = Buffer(cell.parsedFormula);
  auto label = Buffer(cell.label);
  // Locals, because the engine's combined set and get calls take pointers to writable values even
  // when storing.
  int32_t inputCount = static_cast<int32_t>(cell.inputs.size());
  int32_t outputCount = static_cast<int32_t>(cell.outputs.size());
  int16_t result = ENGINE(VXK4_SetGetCellWithInputOrOutput)(handle, set, 0, w, s, c, address.data(), formula.data(),
                                                            label.data(), &inputCount, &outputCount);
  for (int32_t i = 0; result == 0 && i < inputCount; ++i) {
    InventoryInput& input = *cell.inputs[static_cast<std::size_t>(i)];
    auto name = Buffer(input.name);
    auto text1 = Buffer(input.corrmatText1), text3 = Buffer(input.corrmatText3), text2 = Buffer(input.corrmatText2);
    auto dependency = Buffer(input.dependencyText);
    int16_t hasNoName = input.hasNoName ? 1 : 0, collect = input.collect ? 1 : 0;
    // The engine takes the three corrmat texts in the order 1, 3, 2. All are plain character
    // buffers, so the compiler would not notice a swap.
    result = ENGINE(VXK4_SetGetInputInfo)(handle, set, 0, w, s, c, i, &input.index, &input.functionStart,
                                          &input.functionEnd, name.data(), &hasNoName, &collect, text1.data(),
                                          text3.data(), text2.data(), dependency.data());
  }
  for (int32_t i = 0; result == 0 && i < outputCount; ++i) {
    InventoryOutput& output = *cell.outputs[static_cast<std::size_t>(i)];
    auto name = Buffer(output.name);
    auto rangeName = Buffer(output.rangeName);
    int16_t inRange = output.inRange ? 1 : 0, shared = output.rangeNameInSeveralWorkbooks ? 1 : 0;
    int16_t hasNoName = output.hasNoName ? 1 : 0;
    result = ENGINE(VXK4_SetGetOutputInfo)(handle, set, 0, w, s, c, i, &output.index, &output.functionStart,
                                           &output.functionEnd, &inRange, &shared, name.data(), rangeName.data(),
                                           &output.positionInRange, &hasNoName);
  }
  return result;
}

}  // namespace

int16_t StoreInventoryInEngine(ModelInventory& inventory, int16_t set) {
  const int32_t handle = Addin().engineHandle;
  // Counts inputs and outputs, not cells: a cell with two inputs and one output moves `stored` on
  // by 3.
  const int32_t total = static_cast<int32_t>(inventory.inputs().size() + inventory.outputs().size());
  int32_t stored = 0;
  uint32_t lastMessage = vexa::win::tickCount();
  const auto& workbooks = inventory.workbooks();
  int32_t workbookCount = static_cast<int32_t>(workbooks.size());
  int16_t result = ENGINE(VXK4_SetGetNumWorkbooksWithInputOrOutput)(handle, set, 0, &workbookCount);
  for (int32_t w = 0; result == 0 && w < workbookCount; ++w) {
    const InventoryWorkbook& workbook = *workbooks[static_cast<std::size_t>(w)];
    auto bookName = Buffer(workbook.name);
    int32_t sheetCount = static_cast<int32_t>(workbook.sheets.size());
    result = ENGINE(VXK4_SetGetWorkbookWithInputOrOutput)(handle, set, 0, w, &sheetCount, bookName.data());
    for (int32_t s = 0; result == 0 && s < sheetCount; ++s) {
      const InventorySheet& sheet = *workbook.sheets[static_cast<std::size_t>(s)];
      auto sheetName = Buffer(sheet.name);
      int32_t cellCount = static_cast<int32_t>(sheet.cells.size());
      result = ENGINE(VXK4_SetGetSheetWithInputOrOutput)(handle, set, 0, w, s, &cellCount, sheetName.data());
      for (int32_t c = 0; result == 0 && c < cellCount; ++c) {
        const InventoryCell& cell = *sheet.cells[static_cast<std::size_t>(c)];
        result = StoreCell(set, w, s, c, cell);
        stored += static_cast<int32_t>(cell.inputs.size() + cell.outputs.size());
        const uint32_t now = vexa::win::tickCount();
        // At most one message a second, plus one when everything is stored. The unsigned
        // difference stays right when the tick counter wraps around. Esc is looked for only here,
        // so a press may take up to a second, or one long cell, to be noticed.
        if (now - lastMessage >= 1000 || stored == total) {
          const std::string text = std::to_string(stored) + " of " + std::to_string(total) +
                                   " cells with inputs or outputs stored.  Press Esc to cancel.";
          ShowStatusMessage(text.c_str());
          lastMessage = now;
          XLOPER pressed{};
          // The false argument also clears the key press, so that it does not break off something
          // the host does later.
          CallExcel(xlAbort, &pressed, 1, MakeTempBool(0));
          // Ends all three loops, since each of them runs only while `result` is 0.
          if (TypeOf(pressed) == xltypeBool && pressed.val.xbool != 0) result = 44;
          FreeXloper(&pressed);
        }
      }
    }
  }
  // Whatever was stored before the failure goes too; readers of the set do not meet half a model.
  if (result != 0) ENGINE(VXK4_FreeInputAndOutputInfo)(handle, set);
  // Taken down on success and failure alike, so the last count does not stay in the status bar.
  ShowStatusMessage(nullptr);
  return result;
}

}  // namespace kestra
