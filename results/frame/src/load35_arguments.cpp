/*
 * Turns the lists, settings and flags of a results program into the flat argument list an
 * automation client reads back. The outputs go first, then the input functions, both adding their
 * workbooks to one shared list of distinct names. The correlation matrix follows them because its
 * size is the largest index met while walking the inputs. Small helpers parse the stored texts,
 * and the arrays handed out start at 1, as the record lists do.
 */
#include "load35_arguments.h"

#include <algorithm>
#include <string>
#include <vector>

#include "results_program.h"

namespace vxkrslts {
namespace {

using vexa::automation::ArrayBound;
using vexa::automation::Variant;
using vexa::automation::VariantArray;

// Character 169 of the single-byte files, as the text holds it in memory.
constexpr std::string_view kCorrelationItemEnd = "\u00A9";

Variant Flag(bool value) { return Variant(value); }

Variant OneBased(std::vector<Variant> values) { return Variant(VariantArray::vector(std::move(values), 1)); }

// The name between the first '[' and the first ']': "[Book.xls]Sheet1" gives "Book.xls". Empty
// when a bracket is missing or the two stand in the wrong order.
std::string BracketedWorkbook(const std::string& text) {
  const std::size_t open = text.find('['), close = text.find(']');
  if (open == std::string::npos || close == std::string::npos || close < open) return {};
  return text.substr(open + 1, close - open - 1);
}

// The distribution's name of an input function text such as "VexaNormal(10,2)": "Normal".
std::string DistributionName(std::string text) {
  // The '=' has to go first, since the test for "Vexa" looks at the start of the text. Without a
  // '(' the find gives npos and substr keeps the whole text.
  if (!text.empty() && text.front() == '=') text.erase(0, 1);
  text = text.substr(0, text.find('('));
  if (text.size() >= 4 && text.compare(0, 4, "Vexa") == 0) text.erase(0, 4);
  return text;
}

struct InputPlace {
  std::string address;
  std::string workbook;
};

// Text with a bracket is used as it stands: "[Book.xls]Sheet1" and cell B2 give
// "[Book.xls]Sheet1!B2". A bare file name lends the part before its first dot as the sheet:
// "Data.csv" gives "[Data.csv]Data!B2". Text with neither serves as both sheet and workbook.
InputPlace PlaceOf(const InputFunctionRecord& f) {
  const std::string& text = f.workbookFile;
  if (text.find('[') != std::string::npos) return {text + "!" + f.inputCell, BracketedWorkbook(text)};
  const std::size_t dot = text.find('.');
  if (dot != std::string::npos) return {"[" + text + "]" + text.substr(0, dot) + "!" + f.inputCell, text};
  return {text + "!" + f.inputCell, text};
}

// Items "n=c" of the input function's correlation text, each ended by character 169.
std::vector<std::pair<int32_t, double>> CorrelationItems(std::string_view text) {
  std::vector<std::pair<int32_t, double>> items;
  // Each pass cuts off one item with its end mark, whose length comes from the constant because
  // character 169 takes two bytes in UTF-8. Text after the last mark is dropped; an item without
  // '=' or with unreadable numbers is skipped and the scan goes on.
  for (std::size_t end = text.find(kCorrelationItemEnd); end != std::string_view::npos;
       text.remove_prefix(end + kCorrelationItemEnd.size()), end = text.find(kCorrelationItemEnd)) {
    const std::string item(text.substr(0, end));
    const std::size_t equals = item.find('=');
    if (equals == std::string::npos) continue;
    try {
      items.emplace_back(std::stoi(item.substr(0, equals)), std::stod(item.substr(equals + 1)));
    } catch (const std::exception&) {
    }
  }
  return items;
}

}  // namespace

void FillLoad35Arguments(const ResultsProgram& program, vexa::automation::Arguments& args) {
  args.expectCount(1 + kLoad35ResultArguments);
  const ResultLists& lists = program.lists;
  std::vector<Variant> workbooks;
  auto noteWorkbook = [&](const std::string& name) {
    // A linear search keeps the names in the order first met, each once.
    if (std::find(workbooks.begin(), workbooks.end(), Variant(name)) == workbooks.end()) workbooks.emplace_back(name);
  };

  std::vector<Variant> outputAddr, outputNames, outputRangeNames, outputPositions;
  for (int32_t i = 1; i <= lists.OutputCount; ++i) {
    const OutputResultRecord& o = lists.outputs[i];
    outputAddr.emplace_back("[" + o.WorkbookName + "]" + o.SheetName + "!" + o.Cell);
    outputNames.emplace_back(o.Name);
    outputRangeNames.emplace_back(o.RangeName);
    // An output outside any range has no position, which the caller sees as -1.
    outputPositions.emplace_back(o.RangeNumber == 0 ? int32_t(-1) : o.PositionInRange);
    noteWorkbook(o.WorkbookName);
  }

  const int32_t functions = static_cast<int32_t>(lists.inputFunctions.size()) - 1;
  std::vector<Variant> inputAddr, inputNames, formulas, starts, ends, locked;
  int16_t matrixSize = 0;
  for (int32_t i = 1; i <= functions; ++i) {
    const InputFunctionRecord& f = lists.inputFunctions[i];
    const InputPlace place = PlaceOf(f);
    inputAddr.emplace_back(place.address);
    inputNames.emplace_back(f.inputName);
    formulas.emplace_back(f.formulaText);
    const std::string wanted = "Vexa" + DistributionName(f.functionText);
    const std::size_t from = f.correlationFlags[1] > 0 ? static_cast<std::size_t>(f.correlationFlags[1]) : 0;
    const std::size_t found = f.formulaText.find(wanted, from);
    // Positions count from 1, and 0 means not found. In "=A1+VexaNormal(10,2)" the name is found
    // at offset 4, so start is 5 and end is 15, the place of the bracket after the ten letters.
    const int16_t start = found == std::string::npos ? int16_t(0) : static_cast<int16_t>(found + 1);
    starts.emplace_back(start);
    ends.emplace_back(static_cast<int16_t>(start + wanted.size()));
    locked.emplace_back(Flag(f.functionMode != 0));
    noteWorkbook(place.workbook);
    matrixSize = std::max(matrixSize, f.correlationFlags[0]);
  }

  Variant matrix;
  Variant correlated;
  if (matrixSize > 0) {
    VariantArray values({ArrayBound{1, matrixSize}, ArrayBound{1, matrixSize}});
    // From matrix index to input number: an index no input carries stays 0, and of two inputs with
    // the same index the later one stands.
    std::vector<Variant> inputsByIndex(static_cast<std::size_t>(matrixSize), Variant(int32_t(0)));
    for (int32_t k = 1; k <= matrixSize; ++k)
      for (int32_t l = 1; l <= matrixSize; ++l) values.at({k, l}) = Variant(k == l ? 1.0 : 0.0);
    for (int32_t i = 1; i <= functions; ++i) {
      const int16_t k = lists.inputFunctions[i].correlationFlags[0];
      if (k <= 0) continue;
      inputsByIndex[static_cast<std::size_t>(k - 1)] = Variant(i);
      // The text names partners by input number, the matrix goes by index. With input 2 at index 1
      // and input 5 at index 2, the item "5=0.7" of input 2 sets both (1,2) and (2,1) to 0.7. The
      // range test is a negated "inside" so that a NaN, which stod can read, fails it too.
      for (const auto& [other, coefficient] : CorrelationItems(lists.inputFunctions[i].correlationText)) {
        // A number naming no input function, or a coefficient no correlation can have, is passed over.
        if (other < 1 || other > functions || !(coefficient >= -1 && coefficient <= 1)) continue;
        const int16_t l = lists.inputFunctions[other].correlationFlags[0];
        if (l > 0 && l != k) values.at({k, l}) = values.at({l, k}) = Variant(coefficient);
      }
    }
    matrix = Variant(std::move(values));
    correlated = OneBased(std::move(inputsByIndex));
  }

  const RunSettings& s = program.settings;
  // The list below is braced, so its members are evaluated left to right: the number of workbooks
  // is read before the vector is moved from. Keep the count ahead of the move.
  const int16_t standardRecalc = s.RecalcMode == 3 ? 0 : s.RecalcMode == 2 ? 2 : 1;
  // clang-format off
  const Variant results[] = {
      Variant(static_cast<int16_t>(workbooks.size())), OneBased(std::move(workbooks)),
      Variant(lists.OutputCount), OneBased(std::move(outputAddr)), OneBased(std::move(outputNames)),
      OneBased(std::move(outputRangeNames)), OneBased(std::move(outputPositions)),
      Variant(functions), OneBased(std::move(inputAddr)), OneBased(std::move(inputNames)),
      OneBased(std::move(formulas)), OneBased(std::move(starts)), OneBased(std::move(ends)),
      OneBased(std::move(locked)),
      Variant(matrixSize), matrix, correlated,
      Flag(program.resultsAvailable != 0), Variant(s.Iterations), Variant(static_cast<int16_t>(s.Simulations)),
      Flag(s.PauseOnError != 0), Flag(s.UpdateDisplay != 0), Variant(static_cast<int16_t>(s.SamplingType + 1)),
      Variant(static_cast<int32_t>(s.Seed)), Variant(standardRecalc), Flag(s.CollectInputSamples != 0),
      Flag(s.monitorConvergence != 0), Variant(static_cast<int32_t>(s.convergenceInterval)), Flag(s.autoStop != 0),
      Variant(static_cast<double>(s.convergencePercent)), Flag(s.RunMacro != 0), Variant(s.MacroName),
      Variant(s.MacroTiming)};
  // clang-format on
  static_assert(std::size(results) == kLoad35ResultArguments);
  for (std::size_t i = 0; i < kLoad35ResultArguments; ++i) args.out(i + 1) = results[i];
}

}  // namespace vxkrslts
