// A workbook whose sheets and defined names are written in four scripts (Latin with accents, Cyrillic, CJK,
// Arabic), up to 31 characters a sheet and 255 a name, with a sheet named with an apostrophe and a double
// quote and one named like a reference: vexa calc calculates it, vexa simulate runs it and saves it, and the
// saved file reads back with every sheet and name and calculates the same. The book is written by openpyxl
// (fixtures/make_scripts_book.py).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <vexa/files/workbook_file.h>
#include <vexa/win/testing.h>

#include "vexa_program.h"

namespace {

using namespace vexa;
using Outcome = win::testing::ProgramRun;

using e2e::Cells;
using e2e::Statistics;
using e2e::Vexa;

const std::string kLatin = "Größe Übersicht café", kCyrillic = "Продажи по регионам за 2024 год",
                  kCjk = "地域別売上高集計表二〇二四年度第一四半期実績見込差異分析結果一",
                  kArabic = "المبيعات حسب المنطقة", kQuoted = "O'Brien's \"Q\"";

std::string LongName() {
  std::string name = "Umsatz";
  for (int i = 0; i < 83; ++i) name += "äöü";
  return name;
}

// The cells whose values do not depend on the sample, as vexa calc prints them (quoted where they must be).
const std::map<std::string, std::string> kFixedCells = {
    {"'" + kLatin + "'!B2", "21"},   {"'" + kCyrillic + "'!B1", "42"}, {kCjk + "!B1", "43"}, {kCjk + "!B2", "86"},
    {"'" + kArabic + "'!B1", "430"}, {"'O''Brien''s \"Q\"'!B1", "5"},  {"'R1C1'!B1", "7"},
};

void ExpectFixedCells(const std::string& calcOut) {
  const auto cells = Cells(calcOut);
  for (const auto& [cell, value] : kFixedCells) {
    const auto it = cells.find(cell);
    ASSERT_NE(it, cells.end()) << cell << " is not among:\n" << calcOut;
    EXPECT_EQ(it->second, value) << cell;
  }
}

class ScriptsBookTest : public ::testing::Test {
 protected:
  std::string file(const char* name) const { return (env_.windowsDirectory() / name).string(); }

  win::testing::TestEnvironment env_;  // its KESTRA.INI names the build's bin folder
};

TEST_F(ScriptsBookTest, CalculatesSimulatesAndSavesWithEveryName) {
  const std::string book = file("scripts_book.xlsx"), saved = file("scripts_saved.xlsx");
  std::filesystem::copy_file(std::string(VEXA_FIXTURES_DIR) + "/scripts_book.xlsx", book);

  const Outcome calc = Vexa({"calc", book});
  ASSERT_EQ(calc.status, 0) << calc.err;
  EXPECT_EQ(calc.out.find("#NAME?"), std::string::npos) << calc.out;
  ExpectFixedCells(calc.out);

  const Outcome run =
      Vexa({"simulate", book, "--iterations", "200", "--seed", "3", "--format", "tsv", "--save", saved});
  ASSERT_EQ(run.status, 0) << run.err;
  // Total = 430 + 5 + 5 + 7 + N(100, 10): its mean within five standard errors.
  EXPECT_NE(run.out.find("\nTotal\t[scripts_book.xlsx]" + kArabic + "!$B$2\t1\t"), std::string::npos) << run.out;
  EXPECT_NEAR(Statistics(run.out)["mean"], 547, 5 * 10 / std::sqrt(200.0)) << run.out;

  const files::WorkbookFile file = files::readWorkbookFile(saved);
  std::vector<std::string> sheets;
  for (const auto& sheet : file.sheets) sheets.push_back(sheet.name);
  for (const std::string& sheet : {kLatin, kCyrillic, kCjk, kArabic, kQuoted, std::string("R1C1")})
    EXPECT_NE(std::find(sheets.begin(), sheets.end(), sheet), sheets.end()) << sheet;
  std::set<std::pair<std::string, std::string>> names;
  for (const auto& name : file.names) names.insert({name.name, name.sheet});
  const std::pair<std::string, std::string> expected[] = {{"Größe_ñ", ""},   {"Выручка_итого", ""}, {"名前", ""},
                                                          {"الإيرادات", ""}, {LongName(), ""},      {"局所", kCjk}};
  for (const auto& name : expected) EXPECT_TRUE(names.count(name)) << name.first << " in sheet '" << name.second << "'";

  const Outcome again = Vexa({"calc", saved});
  ASSERT_EQ(again.status, 0) << again.err;
  ExpectFixedCells(again.out);
}

}  // namespace
