// Formula parsing and rewriting speed. The baseline copies the formula text, so the figures read as "parsing
// costs N copies of the text".
#include <benchmark/benchmark.h>

#include <string>

#include "parser/formula_characters.h"
#include "parser/formula_queries.h"
#include "parser/formula_reformat.h"
#include "parser/parsed_formula.h"

namespace {

// One text brings together a reference into another workbook, a sheet reference, a range, a
// string, nested calls and an array constant, so a pass meets many token forms.
const std::string Formula =
    "=IF('[Model.xls]Inputs'!$B$2>0,VexaNormal(Sheet2!C5*1.05,VexaStdDev(A1:A100),VexaName(\"Sales\"),"
    "VexaCollect()),SUM({1,2;3,4})+VexaTnormal(10,2,0,20))";

FormulaCharacterSet EnglishSet() {
  FormulaCharacterSet set{};
  vxk::parser::WriteEnglishFormulaCharacters(set);
  return set;
}

void BM_CopyFormulaText(benchmark::State& state) {
  for (auto _ : state) {
    // A new string in each pass makes its allocation part of the baseline.
    std::string copy = Formula;
    benchmark::DoNotOptimize(copy.data());
  }
}
BENCHMARK(BM_CopyFormulaText);

void BM_ParseAndQuery(benchmark::State& state) {
  // Filled before the loop, so that setting up the characters is not timed.
  FormulaCharacterSet set = EnglishSet();
  for (auto _ : state) {
    const auto parsed = vxk::parser::ParseFormula(set, Formula);
    // The query runs in the same pass, so the figure covers parsing and querying together.
    benchmark::DoNotOptimize(vxk::parser::TokenPositions(*parsed, 0x3E00).size());
  }
}
BENCHMARK(BM_ParseAndQuery);

void BM_ReformatToCurrentForm(benchmark::State& state) {
  FormulaCharacterSet set = EnglishSet();
  std::string out;
  for (auto _ : state) benchmark::DoNotOptimize(vxk::parser::ReformatToCurrentForm(set, Formula, out));
}
BENCHMARK(BM_ReformatToCurrentForm);

}  // namespace

BENCHMARK_MAIN();
