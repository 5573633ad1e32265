// Values of an output as large as a float holds: vexa simulate keeps every one up to 3.4028235E38 and counts
// anything larger as an error of its iteration.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <map>
#include <sstream>
#include <string>

#include <vexa/host/host.h>
#include <vexa/win/testing.h>

#include "vexa_program.h"

namespace {

using namespace vexa;
using Outcome = win::testing::ProgramRun;

using e2e::Vexa;

// Each output's line of vexa simulate's tsv, by output name.
std::map<std::string, std::map<std::string, double>> Rows(const std::string& tsv) {
  std::map<std::string, std::map<std::string, double>> rows;
  std::istringstream in(tsv);
  std::string header, line;
  std::getline(in, header);
  while (std::getline(in, line)) {
    std::istringstream names(header), fields(line);
    std::string name, field, output;
    std::map<std::string, double> row;
    while (std::getline(names, name, '\t') && std::getline(fields, field, '\t')) {
      if (name == "name") output = field;
      else if (name != "cell") row[name] = std::stod(field);
    }
    rows[output] = row;
  }
  return rows;
}

TEST(StoredValuesTest, OutputsUpToTheLargestFloatAreKept) {
  win::testing::TestEnvironment env;
  constexpr int n = 400;
  // An "auto" book runs with the settings it carries, until the outputs converge by the results program's test.
  auto simulate = [&](const std::string& name, std::initializer_list<const char*> formulas, bool automatic = false) {
    const std::string file = (env.windowsDirectory() / name).string();
    host::Host host;
    host::Workbook& book = host.addWorkbook(name);
    host::Sheet& sheet = book.addSheet("Model");
    uint32_t row = 0;
    for (const char* formula : formulas) sheet.setFormula(row++, 0, formula);
    if (automatic) {
      for (const auto& [setting, value] : {std::pair{"VexaHasSettings", "=TRUE"}, {"VexaNumIterations", "=-1"},
                                           {"VexaAutoStopPercChange", "=1.5"}, {"VexaResultsUpdateFreq", "=100"}})
        book.defineName(setting, value);
      host.saveWorkbook(book, file);
      return Vexa({"simulate", file, "--seed", "3", "--format", "tsv"});
    }
    host.saveWorkbook(book, file);
    return Vexa({"simulate", file, "--iterations", std::to_string(n), "--seed", "3", "--format", "tsv"});
  };
  const Outcome run = simulate("large.xlsx", {"=VexaOutput(\"Large\")+VexaUniform(1E38,3.4E38)",
                                              "=VexaOutput(\"Negative\")-VexaUniform(1E38,3.4E38)"});
  ASSERT_EQ(run.status, 0) << run.err;
  auto rows = Rows(run.out);
  ASSERT_EQ(rows.size(), 2u) << run.out;
  // Uniform on 1E38 .. 3.4E38: mean 2.2E38, standard deviation 2.4E38 / sqrt(12).
  const double sd = 2.4e38 / std::sqrt(12.0);
  for (const auto& [name, sign] : {std::pair{"Large", 1.0}, std::pair{"Negative", -1.0}}) {
    SCOPED_TRACE(name);
    const std::map<std::string, double>& row = rows[name];
    EXPECT_EQ(row.at("errors"), 0);
    EXPECT_GE(sign * row.at(sign > 0 ? "min" : "max"), 1e38);
    EXPECT_LE(sign * row.at(sign > 0 ? "max" : "min"), 3.4e38);
    EXPECT_NEAR(row.at("mean"), sign * 2.2e38, 4 * sd / std::sqrt(n));
  }
  // The convergence test of an "auto" run reads these statistics too: no value of theirs stands for "none",
  // and the run ends once both outputs have settled.
  const Outcome automatic = simulate("automatic.xlsx",
                                     {"=VexaOutput(\"Large\")+VexaUniform(1E38,3.4E38)",
                                      "=VexaOutput(\"Negative\")-VexaUniform(1E38,3.4E38)"},
                                     true);
  ASSERT_EQ(automatic.status, 0) << automatic.err;
  EXPECT_NE(automatic.err.find("every output converged after"), std::string::npos) << automatic.err;
  for (const auto& [name, row] : Rows(automatic.out)) {
    SCOPED_TRACE(name);
    EXPECT_EQ(row.at("errors"), 0);
    EXPECT_NEAR(std::fabs(row.at("mean")), 2.2e38, 4 * sd / std::sqrt(100.0));  // at least one test's iterations
  }
  // Beyond a float every value is an error.
  const Outcome beyond = simulate("beyond.xlsx", {"=VexaOutput(\"Beyond\")+VexaUniform(3.5E38,1E39)"});
  EXPECT_NE(beyond.err.find("Beyond ([beyond.xlsx]Model!$A$1) was an error in 400 of 400 iterations"),
            std::string::npos)
      << beyond.err;
}

}  // namespace
