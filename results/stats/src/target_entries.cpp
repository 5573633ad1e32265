/*
 * Applies what a user types into a target, filter or scenario cell to the stored record of a
 * variable, and reports which texts the neighbouring cells should then show. EditListTarget serves
 * the list with its two target pairs per simulation, and EditDetailedEntry sends a detailed row to
 * the filter, scenario or target handling. A target is a value and a percentage of which one half
 * is given and the statistics engine supplies the other. RecomputeTargets later repeats that step
 * for the detailed targets, relying on the TargetKind that EditTarget stored.
 */
#include "vxkrslts/stats/target_entries.h"

#include <cmath>
#include <optional>

#include "vxkrslts/stats/filters.h"

namespace vxkrslts {
namespace {

// Starts with a space because it is appended directly to the rejected text.
constexpr char kBadScenario[] = " is not a valid scenario entry.  Please re-enter!";

// The engine's indexes of a variable: kind 1 outputs, 0 inputs; simulation and index from 0.
struct EngineIndex {
  int32_t kind, simulation, index;
};
// Entry variables count from 1 and the engine from 0: output 3 of simulation 1 becomes {1, 0, 2}.
EngineIndex IndexOf(const EntryVariable& v) { return {v.isInput ? 0 : 1, v.simulation - 1, v.variable - 1}; }

// Removes a single trailing percent sign, so "5%%" keeps one and is left for the number parser to
// judge.
std::string WithoutPercent(std::string text) {
  if (!text.empty() && text.back() == '%') text.pop_back();
  return text;
}

// The limit lies just under the largest float, about 3.4028e38, so a value that passes can be cast
// to float without overflowing.
bool WithinSingles(double value) { return std::isfinite(value) && std::fabs(value) <= 3.4e38; }

// A number by the locale's rules, finite and within the range of the records' Single fields.
bool EntryNumber(const NumberTexts& texts, const std::string& text, double& value) {
  // An out-of-range number is still left in value, so callers have to test the result before using
  // it.
  return texts.localeNumber(text, value) && WithinSingles(value);
}

// A target typed as users write amounts ("$17.5%", "(23)"), within the same range.
bool TypedNumber(const NumberTexts& texts, const std::string& text, double& value) {
  const std::optional<double> number = texts.entryNumber(text);
  value = number.value_or(0);
  return number && WithinSingles(value);
}

// The number text of the list: the value narrowed to Single, the engine's error marker as "Error!".
std::string ListText(const NumberTexts& texts, double value) {
  return texts.errorMarkerText(texts.singleText(static_cast<float>(value)));
}

// Gives the pair of a simulation, growing the list when it is too short. Simulation numbers index
// it directly, so simulation 3 needs four elements. The reference holds only until the list grows
// again.
template <typename Record>
ListTargetPair& PairOf(Record& record, int32_t simulation) {
  if (record.SimPairs.size() <= static_cast<std::size_t>(simulation))
    record.SimPairs.resize(static_cast<std::size_t>(simulation) + 1);
  return record.SimPairs[static_cast<std::size_t>(simulation)];
}

// The record of the variable, or null beyond the lists.
template <typename Action>
bool WithRecord(ResultLists& lists, const EntryVariable& v, Action action) {
  // Variables count from 1, so element 0 of either list is never handed to the action.
  if (v.variable < 1) return false;
  const auto at = static_cast<std::size_t>(v.variable);
  if (v.isInput) {
    if (at >= lists.inputs.size()) return false;
    // The action is a generic lambda, since input and output records are different types; it is
    // compiled once for each.
    action(lists.inputs[at]);
  } else {
    if (at >= lists.outputs.size()) return false;
    action(lists.outputs[at]);
  }
  return true;
}

// The engine's answers; none when it cannot answer (no samples of the variable).
std::optional<double> AnsweredValueAt(StatisticsEngine& engine, const EntryVariable& v, double probability) {
  const EngineIndex e = IndexOf(v);
  double value = 0;
  if (!engine.valueAt(e.kind, e.simulation, e.index, probability, value)) return std::nullopt;
  return value;
}
std::optional<double> AnsweredProbabilityAt(StatisticsEngine& engine, const EntryVariable& v, double value) {
  const EngineIndex e = IndexOf(v);
  double probability = 0;
  if (!engine.probabilityAt(e.kind, e.simulation, e.index, value, probability)) return std::nullopt;
  return probability;
}

// The same, 0 when the engine cannot answer.
double ValueAt(StatisticsEngine& engine, const EntryVariable& v, double probability) {
  // The edits use this form because they must put some text in the partner cell. RecomputeTargets
  // uses the optional form instead, to tell "no answer" from a real 0.
  return AnsweredValueAt(engine, v, probability).value_or(0);
}
double ProbabilityAt(StatisticsEngine& engine, const EntryVariable& v, double value) {
  return AnsweredProbabilityAt(engine, v, value).value_or(0);
}

// Stores a typed filter type or bound, then decides whether a filter that is still off has to be
// switched on. The cellText callback supplies the texts of the other filter cells, because the
// record alone does not tell whether a bound cell is blank.
template <typename Record>
void EditFilter(Record& record, const NumberTexts& texts, int row, const std::string& text,
                const std::function<std::string(int)>& cellText, EntryResult& result) {
  double number = 0;
  const bool empty = text.empty();
  if (row == kFilterTypeRow) {
    if (empty) {
      record.FilterType = 0;
    } else if (EntryNumber(texts, text, number) && number == std::trunc(number) && std::fabs(number) <= 2) {
      // Whole numbers from -2 to 2 get here; "1.5" and "3" are rejected below.
      record.FilterType = static_cast<int16_t>(number);
    } else {
      result.valid = false;  // a type the filters do not know leaves the stored one
      return;
    }
  } else if (!empty) {
    // A bound that is no number leaves the stored bound as it was.
    if (!EntryNumber(texts, text, number)) {
      result.valid = false;
      return;
    }
    const bool minimum = row == kFilterMinimumRow;
    (minimum ? record.FilterMinimum : record.FilterMaximum) = static_cast<float>(number);
    // A bound typed beside a blank cell makes a one-sided filter: minimum 5 with no maximum stores
    // 5 and kNoFilterBound, replacing whatever the other bound held before.
    if (cellText(minimum ? kFilterMaximumRow : kFilterMinimumRow).empty())
      (minimum ? record.FilterMaximum : record.FilterMinimum) = minimum ? kNoFilterBound : -kNoFilterBound;
  }
  // Both bounds, or a type cell with a text, switch a standard filter on.
  if (record.FilterType == 0) {
    // One bound alone does not switch the filter on: with the maximum cell blank, a typed minimum
    // is stored but the type stays 0. A "0" typed in the type cell does count as a text, so it
    // ends as type 1.
    const bool on = row == kFilterMinimumRow   ? !cellText(kFilterMaximumRow).empty()
                    : row == kFilterMaximumRow ? !cellText(kFilterMinimumRow).empty()
                                               : !empty;
    if (on) record.FilterType = 1;
  }
}

// Handles one cell of a detailed target, where odd rows hold values and the even row below each
// holds its percentage. The typed half is stored as given and the engine works out the other.
// TargetPercent is a fraction from 0 to 1, unlike the list pairs, which keep 0 to 100.
template <typename Record>
void EditTarget(Record& record, StatisticsEngine& engine, const NumberTexts& texts, const EntryVariable& v, int row,
                std::string text, EntryResult& result) {
  // Maps both rows of a pair to one target number. Rows 39 and 40 give 0.499 and 0.999, both cut
  // to 0, so n is 1; rows 41 and 42 give 2. Without the 0.001 the even row would fall into the
  // next target.
  const auto n = static_cast<std::size_t>(static_cast<int>((row - 38) / 2.0 - 0.001) + 1);
  const bool percentRow = row % 2 == 0;
  const int valueRow = percentRow ? row - 1 : row, percentCell = valueRow + 1;
  if (text.empty()) {
    // An emptied cell drops the target.
    record.TargetValue[n] = 0;
    record.TargetPercent[n] = 0;
    record.TargetKind[n] = 0;
    result.cells[valueRow] = result.cells[percentCell] = "";
    return;
  }
  // The sign is added before parsing because this same text goes back to the cell.
  if (percentRow && text.back() != '%') text += '%';
  double number = 0;
  result.valid = percentRow ? TypedNumber(texts, text, number) && number >= 0 && number <= 100
                            : EntryNumber(texts, WithoutPercent(text), number);
  if (!result.valid) {
    // A rejected entry leaves the record alone and puts the stored pair back in both cells. Two
    // zeros mean an unused target, which shows blank; RecomputeTargets skips it by the same test.
    const bool none = record.TargetValue[n] == 0 && record.TargetPercent[n] == 0;
    result.cells[valueRow] = none ? "" : texts.doubleText(record.TargetValue[n]);
    result.cells[percentCell] = none ? "" : texts.singleText(record.TargetPercent[n] * 100) + "%";
    return;
  }
  if (percentRow) {
    // Typing "90" gives the probability 0.9, and the value cell then shows the engine's value at
    // that probability.
    const double probability = number / 100;
    const double value = ValueAt(engine, v, probability);
    result.cells[valueRow] = texts.doubleText(value);
    result.cells[percentCell] = text;
    record.TargetValue[n] = value;
    record.TargetPercent[n] = static_cast<float>(probability);
    // Kind 1 marks the percentage as the given half, so RecomputeTargets renews the value from it.
    record.TargetKind[n] = 1;
  } else {
    const double probability = ProbabilityAt(engine, v, number);
    result.cells[percentCell] = texts.singleText(static_cast<float>(probability * 100)) + "%";
    record.TargetValue[n] = number;
    record.TargetPercent[n] = static_cast<float>(probability);
    // The value was given: later passes compute the percentage from it, not the other way round.
    record.TargetKind[n] = 0;
  }
}

}  // namespace

// Edits one cell of the two target pairs in the list: columns 9 and 10 are the first value and
// percentage, 11 and 12 the second. Only the percentages are stored here; values are asked from
// the engine again whenever they are needed.
EntryResult EditListTarget(ResultLists& lists, StatisticsEngine& engine, const NumberTexts& texts,
                           const EntryVariable& variable, int column, const std::string& text) {
  EntryResult result;
  if (column < kFirstEditableColumn || column > kLastEditableColumn) return result;
  ListTargetPair* pair = nullptr;
  // The pair is created here if the simulation had none, even when the typed text is then
  // rejected. The pointer stays good because nothing below resizes the list.
  if (!WithRecord(lists, variable, [&](auto& record) { pair = &PairOf(record, variable.simulation); })) return result;
  const bool first = column <= 10;
  const int valueColumn = first ? 9 : 11;
  // A reference into the record, so assigning to it below stores the new percentage.
  double& percent = first ? pair->lowPercent : pair->highPercent;
  double number = 0;
  // Odd columns are values and take any number in range; even ones are percentages and must lie
  // within 0 to 100.
  result.valid = TypedNumber(texts, text, number) && (column % 2 == 1 || (number >= 0 && number <= 100));
  if (!result.valid) {
    // The stored percentage is unchanged, so both cells can be rebuilt from it.
    result.cells[valueColumn] = ListText(texts, ValueAt(engine, variable, percent / 100));
    result.cells[valueColumn + 1] = ListText(texts, percent) + "%";
    return result;
  }
  if (column == valueColumn) {
    percent = ProbabilityAt(engine, variable, number) * 100;
    result.cells[valueColumn + 1] = ListText(texts, percent) + "%";
  } else {
    percent = number;
    result.cells[valueColumn] = ListText(texts, ValueAt(engine, variable, number / 100));
    result.cells[column] = text.ends_with('%') ? text : text + "%";
  }
  // Either edit changes both differences. They are taken from the stored percentages after the
  // update: 5 and 95 show "90%" in column 14.
  const double x1 = ValueAt(engine, variable, pair->lowPercent / 100);
  const double x2 = ValueAt(engine, variable, pair->highPercent / 100);
  result.cells[13] = ListText(texts, x2 - x1);
  result.cells[14] = ListText(texts, pair->highPercent - pair->lowPercent) + "%";
  return result;
}

// Routes a typed text by its row. Rows outside the editable range, the row just after the filter
// type and variables beyond the lists change nothing and return the initial result.
EntryResult EditDetailedEntry(ResultLists& lists, StatisticsEngine& engine, const NumberTexts& texts,
                              const EntryVariable& variable, int row, const std::string& text,
                              const std::function<std::string(int row)>& cellText) {
  EntryResult result;
  if (row < kFilterMinimumRow || row > kLastTargetRow || row == kFilterTypeRow + 1) return result;
  WithRecord(lists, variable, [&](auto& record) {
    if (row <= kFilterTypeRow) {
      EditFilter(record, texts, row, text, cellText, result);
    } else if (row <= kLastScenarioRow) {
      // An emptied scenario cell leaves the stored text as it was; leaving here also keeps front()
      // below from reading an empty string.
      if (text.empty()) return;
      if (text.front() != '>' && text.front() != '<') {
        result.valid = false;
        result.message = text + kBadScenario;
        return;
      }
      // Checked at compile time for each record type: one without ScenarioText accepts the entry
      // but stores nothing. Scenario texts count from 1.
      if constexpr (requires { record.ScenarioText; })
        record.ScenarioText[static_cast<std::size_t>(row - kFirstScenarioRow + 1)] = text;
    } else {
      EditTarget(record, engine, texts, variable, row, text, result);
    }
  });
  return result;
}

// Renews the derived half of each detailed target, for instance after new samples, and returns the
// pairs by target number. Element 0 and unused targets keep their initial state.
std::array<StatisticsTarget, kTargetCount> RecomputeTargets(ResultLists& lists, StatisticsEngine& engine,
                                                            const EntryVariable& variable) {
  std::array<StatisticsTarget, kTargetCount> targets{};
  WithRecord(lists, variable, [&](auto& record) {
    for (std::size_t n = 1; n < kTargetCount; ++n) {
      if (record.TargetValue[n] == 0 && record.TargetPercent[n] == 0) continue;
      // A pair the engine cannot answer for (no samples of this variable) stays as it was read or typed.
      if (record.TargetKind[n] == 1) {
        if (const auto value = AnsweredValueAt(engine, variable, record.TargetPercent[n])) record.TargetValue[n] = *value;
      } else if (const auto probability = AnsweredProbabilityAt(engine, variable, record.TargetValue[n])) {
        record.TargetPercent[n] = static_cast<float>(*probability);
      }
      // Copied even when the engine gave no answer, so the stored pair is still returned.
      targets[n] = {record.TargetValue[n], record.TargetPercent[n]};
    }
  });
  return targets;
}

}  // namespace vxkrslts
