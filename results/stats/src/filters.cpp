/*
 * Keeps the filter settings in the output and input records and passes them on to the filter
 * engine. A FilterType of 0 means no filter, a magnitude of 1 a standard filter and a magnitude of
 * 2 an iteration filter. ApplyFilters sends the settings, while ShowFilterSetting and
 * StoreFilterSetting read and write them through the entry numbers of the filter list. In both
 * record lists the loops begin at element 1, so element 0 is never listed or sent.
 */
#include "vxkrslts/stats/filters.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <type_traits>

namespace vxkrslts {
namespace {

// Types 1, -1, 2 and -2 become kinds 0, 1, 2 and 3. Type 0 would also give 0, the kind of a
// standard filter, so callers must leave out records without a filter before they reach Send.
int16_t EngineKind(int16_t filterType) {
  switch (filterType) {
    case -1: return 1;
    case 2: return 2;
    case -2: return 3;
    default: return 0;
  }
}

// Leaves the position of the record found in index, which the caller needs to work out the
// engine's variable number. With no match the result is null and index has no use. The pointer
// refers into the vector and lasts only as long as the vector is not changed.
template <typename Record>
const Record* FirstIterationFilter(const std::vector<Record>& records, std::size_t& index) {
  for (index = 1; index < records.size(); ++index)
    if (std::abs(records[index].FilterType) == 2) return &records[index];
  return nullptr;
}

// Outputs go to the engine as their index - 1, inputs as minus their index.
int32_t OutputVariable(std::size_t index) { return static_cast<int32_t>(index) - 1; }
// Output 1 becomes 0 and input 1 becomes -1, so the two ranges never meet and the sign alone tells
// them apart.
int32_t InputVariable(std::size_t index) { return -static_cast<int32_t>(index); }

// A "none" bound goes to the engine as an infinity: the stored values reach 3.4028235E38, beyond the
// 1E38 that stands for none, and a filter without that bound must keep them.
float EngineBound(float bound, float none) {
  // The exact comparison works because StoreFilterSetting writes this very constant for a missing
  // bound. The infinity takes the sign of none: minus for the minimum, plus for the maximum.
  return bound == none ? std::copysign(std::numeric_limits<float>::infinity(), none) : bound;
}

// Simulations count from 1 here and from 0 in the engine, hence the subtraction.
template <typename Record>
void Send(FilterEngine& engine, int32_t simulation, int32_t variable, const Record& r) {
  engine.setFilter(simulation - 1, variable, EngineKind(r.FilterType), EngineBound(r.FilterMinimum, -kNoFilterBound),
                   EngineBound(r.FilterMaximum, kNoFilterBound), 1);
}

std::string ListText(const ResultLists& lists, int32_t entry) {
  const auto entries = FilterListEntries(lists);
  return entry >= 0 && static_cast<std::size_t>(entry) < entries.size() ? entries[static_cast<std::size_t>(entry)]
                                                                        : std::string();
}

}  // namespace

// Brings the engine and the state into line with the lists. An iteration filter takes precedence:
// when one exists, only the first one found is sent and the standard filters are left out.
void ApplyFilters(const ResultLists& lists, FilterEngine& engine, bool enable, const FilterSimulations& simulations,
                  FilterState& state) {
  engine.setFilter(0, 0, 0, 0, 0, 0);
  state.iterationFilterActive = 0;
  if (enable) {
    int32_t first = simulations.currentSimulation, last = simulations.currentSimulation;
    // Just the current simulation is filtered unless the list is shown by simulation and there are
    // several; with 4 simulations the loop then runs from 1 to 4.
    if (simulations.listBySimulation && simulations.simulationCount > 1) {
      first = 1;
      last = simulations.simulationCount;
    }
    for (int32_t simulation = first; simulation <= last; ++simulation) {
      std::size_t index = 0;
      // Outputs are searched before inputs, so an iteration filter on an output wins over one on
      // an input.
      if (const auto* output = FirstIterationFilter(lists.outputs, index)) {
        Send(engine, simulation, OutputVariable(index), *output);
      } else if (const auto* input = FirstIterationFilter(lists.inputs, index)) {
        Send(engine, simulation, InputVariable(index), *input);
      } else {
        for (std::size_t i = 1; i < lists.outputs.size(); ++i)
          if (std::abs(lists.outputs[i].FilterType) == 1) Send(engine, simulation, OutputVariable(i), lists.outputs[i]);
        for (std::size_t i = 1; i < lists.inputs.size(); ++i)
          if (std::abs(lists.inputs[i].FilterType) == 1) Send(engine, simulation, InputVariable(i), lists.inputs[i]);
        // The continue steps over the two lines below, which belong to the iteration filter case
        // alone.
        engine.enableFilters(1);
        continue;
      }
      state.iterationFilterActive = 1;
      engine.enableFilters(2);
    }
  } else {
    engine.enableFilters(0);
  }
  state.filtersOn = enable ? -1 : 0;
}

// The order made here, outputs first and then inputs, defines the entry numbers that FieldsOf
// turns back into records. Change both together.
std::vector<std::string> FilterListEntries(const ResultLists& lists) {
  std::vector<std::string> entries;
  for (std::size_t i = 1; i < lists.outputs.size(); ++i)
    entries.push_back(lists.outputs[i].Cell + "/ " + lists.outputs[i].Name);
  for (std::size_t i = 1; i < lists.inputs.size(); ++i)
    entries.push_back("(Input) " + lists.inputs[i].Cell + "/ " + lists.inputs[i].Name);
  return entries;
}

namespace {

// The filter fields of list entry k: output k + 1, or input k + 1 - outputs; none for another entry.
template <typename Lists>
auto FieldsOf(Lists& lists, int32_t entry) {
  // The pointers become const when the lists are, so one function serves both the reader and the
  // writer.
  constexpr bool kConst = std::is_const_v<Lists>;
  struct Fields {
    std::conditional_t<kConst, const float, float>* minimum = nullptr;
    std::conditional_t<kConst, const float, float>* maximum = nullptr;
    std::conditional_t<kConst, const int16_t, int16_t>* type = nullptr;
  };
  const auto outputs = static_cast<int32_t>(lists.outputs.size()) - 1;
  const auto inputs = static_cast<int32_t>(lists.inputs.size()) - 1;
  // With 2 outputs and 3 inputs, entry 1 is output 2, entry 2 is input 1, entry 4 is input 3, and
  // entry 5 gives null pointers.
  if (entry < 0 || entry >= outputs + inputs) return Fields{};
  if (entry < outputs) {
    auto& o = lists.outputs[static_cast<std::size_t>(entry + 1)];
    return Fields{&o.FilterMinimum, &o.FilterMaximum, &o.FilterType};
  }
  auto& in = lists.inputs[static_cast<std::size_t>(entry + 1 - outputs)];
  return Fields{&in.FilterMinimum, &in.FilterMaximum, &in.FilterType};
}

}  // namespace

// An entry without a record still gets its two notes, with an empty name in them, and otherwise
// keeps the defaults of FilterTexts. The same holds for the bounds of a record whose type is 0.
FilterTexts ShowFilterSetting(const ResultLists& lists, int32_t entry, const NumberTexts& texts) {
  FilterTexts shown;
  const std::string name = ListText(lists, entry);
  shown.standardNote = "Filter range applied to " + name + " only";
  shown.iterationNote = "Iterations filtered for " + name + " are filtered from all outputs/inputs";
  const auto fields = FieldsOf(lists, entry);
  if (fields.type == nullptr) return shown;
  if (*fields.type != 0) {
    // Only the very bounds that stand for none: a real bound may lie beyond them.
    if (*fields.minimum != -kNoFilterBound) shown.minimum = texts.singleText(*fields.minimum);
    if (*fields.maximum != kNoFilterBound) shown.maximum = texts.singleText(*fields.maximum);
  }
  shown.iterationFilter = *fields.type == 2;
  return shown;
}

// Both checks come before the first write, so a false result leaves the lists as they were. On
// success the type is always set, even when both bounds stand for none, and the entry then counts
// as filtered.
bool StoreFilterSetting(ResultLists& lists, int32_t entry, const std::string& minimum, const std::string& maximum,
                        bool iterationFilter, const NumberTexts& texts) {
  if (!CanApplyFilter(entry)) return false;
  const auto fields = FieldsOf(lists, entry);
  if (fields.type == nullptr) return false;
  // A bound is read as the user writes amounts ("$17.5%", "(23)"); text that still makes no number keeps it.
  auto store = [&](const std::string& text, std::string_view none, float noneValue, float& bound) {
    // An empty field and the word for infinity both remove the bound, whereas text that raises
    // NumberTextError leaves the old bound in place.
    if (text.empty() || text == none) {
      bound = noneValue;
      return;
    }
    try {
      bound = static_cast<float>(texts.parseNumberText(text));
    } catch (const NumberTextError&) {
    }
  };
  store(minimum, "-infinity", -kNoFilterBound, *fields.minimum);
  store(maximum, "infinity", kNoFilterBound, *fields.maximum);
  *fields.type = iterationFilter ? 2 : 1;
  return true;
}

// Decides whether a graph must be drawn again after a filter change. A new type of -1 touches
// every visible graph of the same kind, and a new type of 2 touches hidden ones too. Any other
// type matters only to the visible graph of the changed variable.
bool GraphRedrawnOnFilterChange(const ResultLists& lists, const FilteredGraph& graph, int16_t newFilterType,
                                int32_t changedVariable, bool changedIsInput) {
  if (graph.closed || graph.graphType >= 3 || graph.isInput != changedIsInput) return false;
  if (newFilterType == -1) return graph.visible;
  if (newFilterType == 2) return true;
  // A negative variable turns into a huge index here, fails the size checks below and so counts as
  // having no filter.
  const auto index = static_cast<std::size_t>(graph.variable);
  // The type is taken from the record in the lists, not from newFilterType, so the answer depends
  // on what the lists hold at the time of the call.
  int16_t filterType = 0;
  if (graph.isInput && index < lists.inputs.size()) filterType = lists.inputs[index].FilterType;
  if (!graph.isInput && index < lists.outputs.size()) filterType = lists.outputs[index].FilterType;
  return graph.visible && filterType != 0 && graph.variable == changedVariable;
}

}  // namespace vxkrslts
