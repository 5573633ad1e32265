// The benchmark's books (bench/realistic_model.h: every mix, financial, logical, text, lookups over
// constants, named ranges, 1,000 formula cells) saved, opened and simulated with the suite's add-in, as
// `vexa simulate` runs them: once the machine code is made, an iteration evaluates no formula on the general
// evaluator, on the machine code and on the interpreted chain.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "addin_in_host_test.h"
#include "realistic_model.h"

namespace {

using namespace vexa;

constexpr uint32_t kSeed = 19;  // the benchmark's
constexpr int kCells = 1000;

class BenchmarkBooksTest : public e2e::AddinInHostTest {
 protected:
  BenchmarkBooksTest() {
    openAddin();
    host_.setCalculationMode(host::CalculationMode::Manual);
  }

  // The book of `mix` as the benchmark writes it (a host of its own, the host's writer).
  std::filesystem::path writeBook(const std::string& mix) const {
    const bench::RealisticModel model = bench::generateRealisticModel(kCells, kSeed, bench::modelMix(mix));
    host::Host writer;
    writer.setCalculationMode(host::CalculationMode::Manual);
    host::Workbook& book = writer.addWorkbook("Model.xlsx");
    host::Sheet& sheet = book.addSheet("Model");
    for (const bench::NameCell& name : model.names) book.defineName(name.name, name.formula);
    for (const auto* part : {&model.inputs, &model.formulas, &model.outputs})
      for (const bench::ModelCell& cell : *part) sheet.setFormula(cell.row, cell.column, cell.formula);
    for (const bench::ModelCell& cell : model.table) sheet.setValue(cell.row, cell.column, std::stod(cell.formula));
    const std::filesystem::path path = env_.windowsDirectory() / ("model_" + mix + ".xlsx");
    writer.saveWorkbook(book, path);
    return path;
  }

  // The formulas evaluated, and those the general evaluator evaluated, in a run of `iterations`.
  std::pair<uint64_t, uint64_t> run(int32_t iterations) {
    const uint64_t cells = host_.cellEvaluations(), general = host_.generalEvaluations();
    cli::SimulationSettings settings;
    settings.iterations = iterations;
    settings.seed = 7;
    EXPECT_EQ(session_->simulate(settings).status, 0);
    return {host_.cellEvaluations() - cells, host_.generalEvaluations() - general};
  }
};

TEST_F(BenchmarkBooksTest, NoFormulaLeavesTheCompiledRoadInAnIteration) {
  for (const bench::ModelMix& mix : bench::modelMixes()) {
    host::Workbook& book = host_.openWorkbook(writeBook(mix.name));
    for (bool native : {true, false}) {
      SCOPED_TRACE(mix.name + (native ? ", machine code" : ", interpreted"));
      host_.setNativeRecalculation(native);
      // Runs of 10 and 30 iterations differ by 20 iterations alone: what a run does once (its start, the
      // first calculations, the machine code made) is the same in both.
      const auto [cells10, general10] = run(10);
      const auto [cells30, general30] = run(30);
      EXPECT_GE(cells30 - cells10, uint64_t(20 * kCells));
      EXPECT_EQ(general30 - general10, 0u) << "formulas on the general evaluator in 20 iterations";
    }
    host_.closeWorkbook(book);
  }
}

}  // namespace
