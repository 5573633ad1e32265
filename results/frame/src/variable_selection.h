// The lists of the select-variables dialog: for each purpose (graphs, tornado, overlay, tornado inputs,
// output range summary, fit) the dialog's caption, label and size, the text of every entry and which entries
// start chosen; and the tables through which a caller maps the chosen entries back to variables and
// simulations. Variables are numbered outputs first (1 to OutputCount), inputs after them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vxkrslts/result_records.h"

namespace vxkrslts {

enum SelectPurpose : int16_t {
  kSelectGraph = 0,  // 0 to 2: distribution graphs
  kSelectTornado = 3,
  kSelectOverlay = 5,
  kSelectTornadoInputs = 6,
  kSelectRangeSummary = 7,
  kSelectFit = 8,
};

// One list entry's variable and simulation (from 1; -1 all simulations of a range). The variable takes 32 bits:
// a model may have up to 100,000 variables.
struct SelectListPair {
  int32_t variable = 0;
  int16_t simulation = 0;
  bool operator==(const SelectListPair&) const = default;
};

// How many entry positions the choice memory keeps; later positions are not remembered.
inline constexpr std::size_t kSelectMemoryPositions = 1000;

// The selection state that lives as long as the program.
struct VariableSelection {
  bool useTreeVariable = false;
  int32_t selectedTreeVariable = 0;  // 0 none; negative: an output range
  std::vector<SelectListPair> SelectListMap;
  std::vector<SelectListPair> SelectListResult;
  std::vector<bool> SelectListMemory = std::vector<bool>(kSelectMemoryPositions + 1);  // positions from 1
  int32_t preselectEntry = 0;  // from 1: choose this entry and show no dialog
  std::string label;           // the dialog's label as last shown
};

// The dialog's look for a purpose (sizes in twips).
struct SelectDialogLayout {
  std::string caption;
  std::string label;
  int width = 3765, listWidth = 3655, height = 0;
  int okLeft = 1545, cancelLeft = 2580;
  bool tornadoOptions = false;  // the regression / correlation choice of a tornado graph
};
inline constexpr int kSelectListHeight = 2895;
inline constexpr int kSensGraphTypeHeight = 735;

SelectDialogLayout LayoutSelectDialog(int16_t purpose, int32_t selectedTreeVariable, const std::string& label);

// The entries of the list with their chosen state.
struct SelectList {
  std::vector<std::string> entries;
  std::vector<bool> chosen;
  void add(std::string entry, bool isChosen = false) {
    entries.push_back(std::move(entry));
    chosen.push_back(isChosen);
  }
};

// The current graph as the overlay and tornado-input lists read it: its output (from 1) and simulation (from
// 0), its overlays (kind 1 an output), and for a tornado graph its significant and displayed inputs
// ("#"-separated items "<input>-<digit>").
struct CurrentGraphChoice {
  bool ofInput = false;
  int32_t variable = 0;
  int32_t simulation = 0;
  struct Overlay {
    int16_t kind = 0;
    int32_t variable = 0;
    int32_t simulation = 0;
  };
  std::vector<Overlay> overlays;
  std::string significantInputs;
  std::string displayedInputs;
};

// Every output and each simulation; for purposes 0 to 2 every input and each simulation after them.
SelectList FillGraphVariableList(int16_t purpose, const ResultLists& lists, int32_t simulations);
SelectList FillOverlayList(const ResultLists& lists, int32_t simulations, const CurrentGraphChoice* graph);
SelectList FillTornadoInputList(const ResultLists& lists, const CurrentGraphChoice* graph);
// The output ranges; `map` gets each entry's pair.
SelectList FillOutputRangeList(const ResultLists& lists, int32_t simulations, std::vector<SelectListPair>& map);
// The entries of the variables chosen in the tree (decoded node variables, in tree order), each once per
// simulation, chosen where the memory says so; `selection.SelectListMap` is rebuilt and SelectListResult sized.
SelectList TreeSelectionList(int16_t purpose, const std::vector<int32_t>& nodeVariables, const ResultLists& lists,
                             int32_t simulations, VariableSelection& selection);
// After the dialog closed on a tree selection of single variables: remembers the chosen positions (unless the
// entry was preselected) and fills SelectListResult.
void RememberTreeChoices(const std::vector<int32_t>& nodeVariables, int32_t simulations, const SelectList& list,
                         bool preselected, VariableSelection& selection);

}  // namespace vxkrslts
