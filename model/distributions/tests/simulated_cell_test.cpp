// A distribution written into a cell as its worksheet function and simulated by `vexa simulate`: the
// simulated mean and standard deviation are the distribution's own, within sampling error.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include <vexa/files/workbook_file.h>
#include <vexa/win/temp_files.h>

#include "distribution.h"
#include "fitting_fixture.h"
#include "number_text.h"

namespace vxkmodel {
namespace {

class SimulatedCellTest : public testing::FittingTest {};

struct Simulated {
  double mean = 0, sd = 0;
};

// Runs `vexa simulate` on a book whose A1 holds the formula and B1 the output over it.
Simulated Simulate(const std::string& formula, const std::filesystem::path& folder, int iterations) {
  vexa::files::WorkbookFile book;
  vexa::files::SheetRecord sheet;
  sheet.name = "Model";
  sheet.cells.push_back({0, 0, formula, "", vexa::files::Empty{}});
  sheet.cells.push_back({0, 1, "=VexaOutput()+A1", "", vexa::files::Empty{}});
  book.sheets.push_back(sheet);
  const auto path = folder / "Fitted.xlsx";
  vexa::files::writeXlsx(book, path);
  const auto run = vexa::win::testing::runProgram({VEXA_PROGRAM, "simulate", path.string(), "--iterations",
                                                   std::to_string(iterations), "--sampling", "mc", "--seed", "11",
                                                   "--format", "tsv"});
  EXPECT_EQ(run.status, 0) << run.err;
  std::istringstream lines(run.out);
  std::string header, line;
  std::getline(lines, header);
  std::getline(lines, line);
  std::istringstream fields(line);
  std::vector<std::string> cells;
  for (std::string field; std::getline(fields, field, '\t');) cells.push_back(field);
  Simulated result;
  if (cells.size() >= 5) {
    result.mean = std::stod(cells[3]);
    result.sd = std::stod(cells[4]);
  } else {
    ADD_FAILURE() << formula << ": " << run.out << run.err;
  }
  return result;
}

TEST_F(SimulatedCellTest, CellsReproduceTheMeanAndSpreadOfTheirDistribution) {
  struct Case {
    DistributionId id;
    std::vector<double> args;
    double shift;
    std::vector<double> x, p;
    const char* formula;  // what the distribution writes into the cell
  };
  const Case cases[] = {
      {25, {10, 2}, 0, {}, {}, "VexaNormal(10, 2)"},
      {22, {10, 3}, 0, {}, {}, "VexaLognorm(10, 3)"},
      {13, {3, 2}, 5, {}, {}, "VexaGamma(3, 2,  VexaShift(5))"},
      {37, {2, 5}, 0, {}, {}, "VexaWeibull(2, 5)"},
      {34, {1, 3, 10}, 0, {}, {}, "VexaTriang(1, 3, 10)"},
      {31, {4}, 0, {}, {}, "VexaPoisson(4)"},
      {7, {}, 0, {1, 2, 3}, {0.2, 0.5, 0.3}, "VexaDiscrete({1,2,3}, {0.2,0.5,0.3})"},
  };
  const std::filesystem::path folder = vexa::win::createPrivateFolder(vexa::win::privateTempDirectory(), "simcell");
  constexpr int kIterations = 20000;
  for (const Case& c : cases) {
    Distribution d;
    d.Default(c.id);
    for (std::size_t i = 0; i < c.args.size(); ++i) d.SetArgs(static_cast<int>(i + 1), c.args[i]);
    d.SetArgs(kShiftIndex, c.shift);
    if (!c.x.empty()) {
      ASSERT_EQ(d.SetTable(kXTable, c.x), 0);
      ASSERT_EQ(d.SetTable(kPTable, c.p), 0);
    }
    std::string formula;
    ASSERT_EQ(d.GetAtVexaFunctionString(formula, false), 0);
    EXPECT_EQ(formula, c.formula);
    const double mean = d.Stats().entries[0].value;
    const double sd = d.Stats().entries[7].value;
    const Simulated simulated = Simulate("=" + formula, folder, kIterations);
    // Four standard errors of the mean; the spread within 4 % (its standard error is below 1 % here).
    EXPECT_NEAR(simulated.mean, mean, 4 * sd / std::sqrt(kIterations)) << formula;
    EXPECT_NEAR(simulated.sd, sd, 0.04 * sd) << formula;
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace vxkmodel
