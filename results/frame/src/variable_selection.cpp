/*
 * Builds the select-variables dialog's layout and entries for each purpose, and turns ticked
 * entries back into pairs of variable and simulation. Variables are numbered with the outputs
 * first and the inputs after them, and a negative number stands for a range by its first output.
 * Simulations count from 1 in the entries and pairs, with -1 for all of them together. For tree
 * selections, TreeSelectionList must run before RememberTreeChoices, with the same nodes and
 * simulation count, because it sizes and clears the results that the latter fills by position.
 */
#include "variable_selection.h"

#include <cstdlib>

namespace vxkrslts {
namespace {

std::string Sim(int32_t s) { return std::to_string(s); }

std::string GraphOutputEntry(const OutputResultRecord& o, int32_t s, int32_t simulations) {
  const std::string text = o.Cell + "/ " + o.Name;
  return simulations > 1 ? "(Sim#" + Sim(s) + ") " + text : text;
}

// Unlike an output's entry, this one keeps its mark with a single simulation, so that an input can
// still be told from an output.
std::string GraphInputEntry(const InputResultRecord& in, int32_t s, int32_t simulations) {
  const std::string text = in.Cell + "/ " + in.Name;
  return simulations > 1 ? "(Input-Sim#" + Sim(s) + ") " + text : "(Input) " + text;
}

// The outputs of each range: first and last output numbers, for consecutive outputs of one range number.
std::vector<std::pair<int32_t, int32_t>> OutputRanges(const ResultLists& lists) {
  std::vector<std::pair<int32_t, int32_t>> ranges;
  for (int32_t i = 1; i <= lists.OutputCount; ++i) {
    const int16_t range = lists.outputs[i].RangeNumber;
    if (range == 0) continue;
    // A range grows only while its outputs follow one another directly. Range numbers 0, 1, 1, 2,
    // 1 for outputs 1 to 5 give (2, 3), (4, 4) and (5, 5): the last output opens a new range
    // although its number occurred before.
    if (!ranges.empty() && ranges.back().second == i - 1 && lists.outputs[i - 1].RangeNumber == range)
      ranges.back().second = i;
    else
      ranges.emplace_back(i, i);
  }
  return ranges;
}

std::string RangeText(const ResultLists& lists, int32_t first, int32_t last) {
  const OutputResultRecord& a = lists.outputs[first];
  const OutputResultRecord& b = lists.outputs[last];
  return a.Name + "-" + a.Cell + " to " + b.Name + "-" + b.Cell;
}

SelectListPair Pair(int32_t variable, int32_t simulation) { return {variable, static_cast<int16_t>(simulation)}; }

}  // namespace

// The label passed in is a starting value that most purposes replace. For purposes 0 to 2 it
// survives when the tree variable is negative, that is, a range.
SelectDialogLayout LayoutSelectDialog(int16_t purpose, int32_t selectedTreeVariable, const std::string& label) {
  SelectDialogLayout layout;
  layout.label = label;
  layout.height = kSelectListHeight + 1300;
  switch (purpose) {
    case 0:
    case 1:
    case 2:
      layout.caption = "Graph Results";
      if (selectedTreeVariable == 0) layout.label = "Select Variable(s) to Graph:";
      if (selectedTreeVariable > 0) layout.label = "Select Results to Graph By Simulation:";
      break;
    case kSelectTornado:
      layout.caption = "Graph Tornado";
      layout.label = "Select Output(s) to Graph Sensitivities for:";
      layout.tornadoOptions = true;
      layout.height = kSelectListHeight + kSensGraphTypeHeight + 1400;
      break;
    case kSelectOverlay:
      layout.caption = "Overlay";
      layout.label = "Select Variable(s) to Overlay on Current Graph:";
      break;
    case kSelectTornadoInputs:
      layout.caption = "Variables to Graph";
      layout.label = "Select Inputs to Display in Tornado Graph:";
      break;
    case kSelectRangeSummary:
      layout.caption = "Graph Output Range Summary";
      layout.label = "Select Output Range(s) to Graph:";
      layout.width = 4765;
      layout.okLeft = 2545;
      layout.cancelLeft = 3580;
      break;
    case kSelectFit:
      layout.caption = "Fit";
      layout.label = "Select Variable(s) to Fit in Model Window:";
      break;
    default: break;
  }
  // Worked out after the switch because a purpose may change the width: the range summary's 4765
  // gives a list of 4655.
  layout.listWidth = layout.width - 110;
  return layout;
}

// The simulations of one variable stand together, and the inputs follow the last output. With 2
// outputs and 3 simulations, output 2 in simulation 1 is the fourth entry and the first input
// starts at the seventh. Code that reads a ticked position back depends on this order.
SelectList FillGraphVariableList(int16_t purpose, const ResultLists& lists, int32_t simulations) {
  SelectList list;
  for (int32_t i = 1; i <= lists.OutputCount; ++i)
    for (int32_t s = 1; s <= simulations; ++s) list.add(GraphOutputEntry(lists.outputs[i], s, simulations));
  if (purpose >= 0 && purpose <= 2)
    for (int32_t i = 1; i <= lists.InputCount; ++i)
      for (int32_t s = 1; s <= simulations; ++s) list.add(GraphInputEntry(lists.inputs[i], s, simulations));
  return list;
}

SelectList FillOverlayList(const ResultLists& lists, int32_t simulations, const CurrentGraphChoice* graph) {
  // Tells whether an output is already drawn, so that its entry starts ticked. The graph counts
  // simulations from 0 and the list from 1, hence s - 1. On a graph of an input the main variable
  // is not compared, but its overlays of kind 1 still are.
  const auto onGraph = [&](int32_t output, int32_t s) {
    if (graph == nullptr) return false;
    if (!graph->ofInput && graph->variable == output && graph->simulation == s - 1) return true;
    for (const auto& overlay : graph->overlays)
      if (overlay.kind == 1 && overlay.variable == output && overlay.simulation == s - 1) return true;
    return false;
  };
  SelectList list;
  for (int32_t i = 1; i <= lists.OutputCount; ++i) {
    const OutputResultRecord& o = lists.outputs[i];
    for (int32_t s = 1; s <= simulations; ++s) {
      const std::string text = o.Name + "/" + o.Cell;
      list.add(simulations > 1 ? "(Sim#" + Sim(s) + ") " + text : text, onGraph(i, s));
    }
  }
  return list;
}

SelectList FillTornadoInputList(const ResultLists& lists, const CurrentGraphChoice* graph) {
  SelectList list;
  // Without a current graph there are no inputs to offer, and the list stays empty.
  if (graph == nullptr) return list;
  const std::string& items = graph->significantInputs;
  std::size_t start = items.find('#');  // the first item is not an input
  while (start != std::string::npos) {
    const std::size_t end = items.find('#', start + 1);
    const std::string item = items.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1);
    // Moves on before the tests below, whose continue would otherwise repeat the same item
    // forever. For "x#3##7" the items are "3", an empty one that is skipped, and "7"; after that
    // start is npos and the loop ends.
    start = end;
    if (item.empty()) continue;
    // Text that is no number becomes 0 here and is dropped by the range test, which also guards
    // the index into the inputs.
    const int32_t input = std::atoi(item.c_str());
    if (input < 1 || input > lists.InputCount) continue;
    const InputResultRecord& in = lists.inputs[input];
    // The marks on both sides make the match exact: "#1#" is not found in "#12#".
    list.add(in.Name + "/" + in.Cell, graph->displayedInputs.find("#" + item + "#") != std::string::npos);
  }
  return list;
}

// The map runs parallel to the list, so the position of a ticked entry finds its pair; an entry
// added to one needs its partner in the other. With 3 simulations a range takes four places:
// simulations 1, 2, 3 and then -1 for all.
SelectList FillOutputRangeList(const ResultLists& lists, int32_t simulations, std::vector<SelectListPair>& map) {
  SelectList list;
  map.clear();
  for (const auto& [first, last] : OutputRanges(lists)) {
    const std::string text = RangeText(lists, first, last);
    if (simulations <= 1) {
      list.add(text);
      map.push_back(Pair(first, 1));
      continue;
    }
    for (int32_t s = 1; s <= simulations; ++s) {
      list.add("(Sim#" + Sim(s) + ") " + text);
      map.push_back(Pair(first, s));
    }
    list.add("(Sim#1 to #" + Sim(simulations) + ") " + text);
    map.push_back(Pair(first, -1));
  }
  return list;
}

SelectList TreeSelectionList(int16_t purpose, const std::vector<int32_t>& nodeVariables, const ResultLists& lists,
                             int32_t simulations, VariableSelection& selection) {
  SelectList list;
  selection.SelectListMap.clear();
  // One empty slot for each node and simulation, in the order of the loops below. The closing
  // entry for all simulations of a range has no slot here and is found through SelectListMap.
  selection.SelectListResult.assign(nodeVariables.size() * static_cast<std::size_t>(simulations), {});
  int32_t last = 0;
  for (const int32_t v : nodeVariables) {
    const bool input = v > lists.OutputCount;
    // A range node carries its first output as a negative number, so -4 reads output 4. Inputs do
    // not use this value but subtract the output count: with 3 outputs, 5 is input 2.
    const int32_t output = std::abs(v);
    for (int32_t s = 1; s <= simulations; ++s) {
      std::string text;
      if (input) {
        const InputResultRecord& in = lists.inputs[v - lists.OutputCount];
        text = "(Input) " + in.Cell + "/ " + in.Name + " (Sim#" + Sim(s) + ")";
      } else if (purpose == kSelectRangeSummary) {
        text = "(Sim#" + Sim(s) + ") Range: " + lists.outputs[output].Cell + "/ " + lists.outputs[output].Name;
      } else {
        text = lists.outputs[output].Cell + "/ " + lists.outputs[output].Name + " (Sim#" + Sim(s) + ")";
      }
      list.add(std::move(text));
      // The memory counts from 1 and the entries from 0, so slot 2 ticks entry 1. A memory shorter
      // than the simulation count leaves the rest unticked.
      const auto position = static_cast<std::size_t>(s);
      if (position < selection.SelectListMemory.size() && selection.SelectListMemory[position])
        list.chosen[static_cast<std::size_t>(s - 1)] = true;
      selection.SelectListMap.push_back(Pair(input ? v : output, s));
    }
    last = input ? v : output;
  }
  // Closes a range summary with one entry for all simulations of the last node. The tests on last
  // leave it out when there were no nodes or the last one was an input.
  if (purpose == kSelectRangeSummary && last > 0 && last <= lists.OutputCount) {
    selection.SelectListMap.push_back(Pair(last, -1));
    list.add("(Sim#1 to #" + Sim(simulations) + ")  Range: " + lists.outputs[last].Cell + " / " +
             lists.outputs[last].Name);
  }
  return list;
}

// Memory slots beyond the end of the list are set to false, so ticks from a longer list do not
// linger.
void RememberTreeChoices(const std::vector<int32_t>& nodeVariables, int32_t simulations, const SelectList& list,
                         bool preselected, VariableSelection& selection) {
  // A preselected entry is the command's own choice, not the user's: the memory stays.
  if (!preselected)
    for (std::size_t i = 1; i < selection.SelectListMemory.size(); ++i)
      selection.SelectListMemory[i] = i <= list.chosen.size() && list.chosen[i - 1];
  // Walks the entries in the order TreeSelectionList added them. With nodes 2 and -4 and 3
  // simulations, a tick at position 4 becomes variable 4, simulation 2. Unticked positions are not
  // written and keep the empty pair set there.
  std::size_t j = 0;
  for (const int32_t v : nodeVariables)
    for (int32_t s = 1; s <= simulations; ++s, ++j)
      if (j < list.chosen.size() && list.chosen[j] && j < selection.SelectListResult.size())
        selection.SelectListResult[j] = Pair(std::abs(v), s);
}

}  // namespace vxkrslts
