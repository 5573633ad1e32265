// Fixture workbooks recalculated by the host match the results LibreOffice saved in them.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "test_support.h"
#include "vexa/files/workbook_file.h"
#include "vexa/host/host.h"
#include "vexa/host/workbook_conversion.h"

namespace vexa::host {
namespace {

std::filesystem::path fixture(const char* name) { return std::filesystem::path(VEXA_HOST_FIXTURES) / name; }

// An empty cell holds none of the four alternatives tested here and falls through to a default
// Value.
Value expectedValue(const files::CellValue& v) {
  if (const auto* n = std::get_if<double>(&v)) return Value(*n);
  if (const auto* t = std::get_if<files::Text>(&v)) return Value(t->str());
  if (const auto* b = std::get_if<bool>(&v)) return Value(*b);
  if (const auto* e = std::get_if<files::ErrorValue>(&v)) return Value(ErrorCode(*e));
  return Value();
}

// Numbers may differ by 1e-9 of the expected magnitude, but the scale never drops below 1: an
// expected 2000 allows 2e-6, an expected 0.001 still allows 1e-9. Anything else, including a
// number against a text or an error, must be equal exactly.
bool close(const Value& actual, const Value& expected) {
  if (actual.isNumber() && expected.isNumber()) {
    double a = actual.number(), e = expected.number();
    return std::fabs(a - e) <= 1e-9 * std::max(1.0, std::fabs(e));
  }
  return actual == expected;
}

struct Fixture {
  const char* file;
  size_t minimumCells;  // guards against a workbook that silently lost its cases
};

class FixtureTest : public ::testing::TestWithParam<Fixture> {};

// The file data serves twice: it is loaded into the host, then read again as the expected results
// once the host has recalculated.
TEST_P(FixtureTest, MatchesLibreOffice) {
  files::WorkbookFile file = files::readWorkbookFile(fixture(GetParam().file));
  Host host;
  host.setCalculationMode(CalculationMode::Manual);
  Workbook& book = loadWorkbook(host, file, GetParam().file);
  // Loading keeps the results stored in the file, so without a full calculation the loop would
  // compare those results with themselves.
  host.calculateFull();
  EXPECT_EQ(host.circularReference(), "");
  size_t checked = 0;
  for (const auto& sheetRecord : file.sheets) {
    const Sheet& sheet = *book.sheet(sheetRecord.name);
    for (const auto& cell : sheetRecord.cells) {
      // Plain inputs are skipped and not counted. A cell without formula text can still belong to
      // an array formula entered in another cell, so the loaded sheet is asked as well.
      if (cell.formula.empty() && !sheet.hasFormula(cell.row, cell.column)) continue;
      Value expected = expectedValue(cell.value);
      Value actual = sheet.value(cell.row, cell.column);
      // Rows count from zero, so row 2 of column 1 is labelled B3.
      std::string label = sheet.name() + "!" + columnLetters(cell.column) + std::to_string(cell.row + 1) + " " +
                          (cell.formula.empty() ? sheet.formula(cell.row, cell.column) : cell.formula);
      EXPECT_TRUE(close(actual, expected))
          << label << ": got " << displayText(actual) << ", LibreOffice " << displayText(expected);
      ++checked;
    }
  }
  // The bound is strict: a minimum of 190 needs at least 191 compared cells.
  EXPECT_GT(checked, GetParam().minimumCells);
}

INSTANTIATE_TEST_SUITE_P(Workbooks, FixtureTest,
                         ::testing::Values(Fixture{"functions.xlsx", 190}, Fixture{"functions_math.xlsx", 100},
                                           Fixture{"functions_statistics.xlsx", 180},
                                           Fixture{"functions_financial.xlsx", 55}, Fixture{"functions_text.xlsx", 50},
                                           Fixture{"functions_date.xlsx", 60}, Fixture{"functions_lookup.xlsx", 35},
                                           Fixture{"functions_information.xlsx", 40},
                                           Fixture{"functions_database.xlsx", 20},
                                           Fixture{"functions_engineering.xlsx", 30},
                                           Fixture{"functions_securities.xlsx", 35}),
                         [](const auto& info) {
                           std::string name = info.param.file;
                           // GoogleTest accepts only letters, digits and underscores in these
                           // names, so the name is cut at the first dot: "functions_math.xlsx"
                           // gives "functions_math".
                           name = name.substr(0, name.find('.'));
                           return name;
                         });

}  // namespace
}  // namespace vexa::host
