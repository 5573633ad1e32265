// Reading and saving workbook files of a model's size: 20,000 rows of constants and formulas.
// The CSV read of the same values is the baseline the .xlsx figures compare against.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "vexa/files/workbook_file.h"

namespace {

using namespace vexa::files;

constexpr uint32_t kRows = 20000;

// Fills one sheet with kRows rows of four cells: a number, a text and two formulas, each formula
// stored with a result value beside it. Cell rows count from 0 while formula text counts from 1,
// so row 0 carries "=A1*2+$A$1".
WorkbookFile modelBook() {
  WorkbookFile book;
  SheetRecord sheet{"Model", false, {}, {}};
  for (uint32_t row = 0; row < kRows; ++row) {
    const std::string n = std::to_string(row + 1);
    sheet.cells.push_back({row, 0, "", "", CellValue(row * 0.5)});
    // The remainder leaves only 100 different texts, each repeated 200 times over the sheet.
    sheet.cells.push_back({row, 1, "", "", CellValue(std::string("item ") + std::to_string(row % 100))});
    // The stored value agrees with the formula: A holds row * 0.5 and A1 is 0, so row 4 has A5 = 2
    // and 2*2+0 = 4.
    sheet.cells.push_back({row, 2, "=A" + n + "*2+$A$1", "", CellValue(row * 1.0)});
    sheet.cells.push_back({row, 3, "=IF(C" + n + ">10,NORM.S.INV(0.9),0)", "", CellValue(1.28)});
  }
  book.sheets.push_back(std::move(sheet));
  return book;
}

std::filesystem::path benchFile(const std::string& name) {
  // The process id keeps two benchmark processes running at once from sharing a file.
  return std::filesystem::temp_directory_path() / ("vexa-files-bench-" + std::to_string(getpid()) + name);
}

void BM_ReadCsv(benchmark::State& state) {
  const auto path = benchFile(".csv");
  {
    // The stream lives in its own block so that it is flushed and closed before the first timed
    // read.
    std::ofstream out(path);
    for (uint32_t row = 0; row < kRows; ++row)
      out << row * 0.5 << ",item " << row % 100 << ",=A" << row + 1 << "*2+$A$1,=IF(C" << row + 1 << ">10,1,0)\n";
  }
  for (auto _ : state) benchmark::DoNotOptimize(readWorkbookFile(path));
  std::filesystem::remove(path);
  // Items are cells: 20,000 rows of 4 give 80,000 per iteration.
  state.SetItemsProcessed(state.iterations() * kRows * 4);
}
BENCHMARK(BM_ReadCsv)->Unit(benchmark::kMillisecond);

void BM_WriteXlsx(benchmark::State& state) {
  const auto path = benchFile(".xlsx");
  // The book is built once, outside the loop, so only the writing is timed; each iteration writes
  // to the same path.
  const WorkbookFile book = modelBook();
  for (auto _ : state) writeXlsx(book, path);
  std::filesystem::remove(path);
  state.SetItemsProcessed(state.iterations() * kRows * 4);
}
BENCHMARK(BM_WriteXlsx)->Unit(benchmark::kMillisecond);

void BM_ReadXlsx(benchmark::State& state) {
  const auto path = benchFile(".xlsx");
  // The input comes from writeXlsx itself, before timing starts, so this read measures files as
  // that writer lays them out.
  writeXlsx(modelBook(), path);
  for (auto _ : state) benchmark::DoNotOptimize(readWorkbookFile(path));
  std::filesystem::remove(path);
  state.SetItemsProcessed(state.iterations() * kRows * 4);
}
BENCHMARK(BM_ReadXlsx)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
