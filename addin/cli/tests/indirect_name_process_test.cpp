// A defined name that reaches itself through INDIRECT, read by vexa calc and vexa simulate as real processes:
// each ends at once with an error in the cell that reads the name.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include <vexa/host/host.h>
#include <vexa/win/testing.h>

namespace {

using Outcome = vexa::win::testing::ProgramRun;

// Well above a run of either command on a book of a few cells; the fault made them run for ever.
constexpr std::chrono::seconds kDeadline{60};

Outcome VexaWithin(std::vector<std::string> args) {
  args.insert(args.begin(), VEXA_PROGRAM);
  return vexa::win::testing::runProgram(std::move(args), kDeadline);
}

struct NameCycle {
  const char* what;
  std::vector<std::pair<const char*, const char*>> names;
  const char* reader;  // the formula of the cell that reads the names
};

// Saved as a book by a host that does not calculate, so that making it cannot hang.
std::string SaveCycleBook(const std::filesystem::path& folder, const NameCycle& cycle, const std::string& input) {
  vexa::host::Host host;
  host.setCalculationMode(vexa::host::CalculationMode::Manual);
  vexa::host::Workbook& book = host.addWorkbook("cycle.xlsx");
  vexa::host::Sheet& sheet = book.addSheet("Model");
  for (const auto& [name, formula] : cycle.names) book.defineName(name, formula);
  if (!input.empty()) sheet.setFormula(0, 0, input);
  sheet.setFormula(0, 1, cycle.reader);
  const std::filesystem::path path = folder / "cycle.xlsx";
  host.saveWorkbook(book, path);
  return path.string();
}

class IndirectNameTest : public ::testing::Test {
 protected:
  vexa::win::testing::TestEnvironment env_;
};

const NameCycle kNameCycles[] = {
    {"a name of itself", {{"Ind", "=INDIRECT(\"Ind\")"}}, "=Ind"},
    {"through a second name", {{"Ind", "=INDIRECT(\"Other\")"}, {"Other", "=Ind"}}, "=Ind"},
    {"through OFFSET", {{"Ind", "=INDIRECT(\"Other\")+1"}, {"Other", "=OFFSET(Ind,0,0)"}}, "=Ind"},
    {"twice in the name", {{"Ind", "=INDIRECT(\"Ind\")+INDIRECT(\"Ind\")"}}, "=0*Ind"},
};

// Forty names, each reading the next twice: 2^40 readings of the last.
std::vector<std::pair<std::string, std::string>> DoublingNames(bool indirect) {
  std::vector<std::pair<std::string, std::string>> names;
  for (int level = 1; level < 40; ++level) {
    const std::string next = "Level_" + std::to_string(level + 1);
    const std::string read = indirect ? "INDIRECT(\"" + next + "\")" : next;
    names.push_back({"Level_" + std::to_string(level), "=" + read + "+" + read});
  }
  names.push_back({"Level_40", "=Model!$A$1"});
  return names;
}

// Without a cycle, names that fan out end too: with an error rather than after 2^40 steps.
TEST_F(IndirectNameTest, NamesThatDoubleAtEveryLevelAnswerAnError) {
  for (const bool indirect : {false, true}) {
    SCOPED_TRACE(indirect ? "through INDIRECT" : "named directly");
    vexa::host::Host host;
    host.setCalculationMode(vexa::host::CalculationMode::Manual);
    vexa::host::Workbook& book = host.addWorkbook("doubling.xlsx");
    vexa::host::Sheet& sheet = book.addSheet("Model");
    // The formula first: entered once the names stand, it is refused.
    sheet.setValue(0, 0, vexa::host::Value(1.0));
    sheet.setFormula(0, 1, "=Level_1");
    for (const auto& [name, formula] : DoublingNames(indirect)) book.defineName(name, formula);
    const std::filesystem::path path = env_.windowsDirectory() / "doubling.xlsx";
    host.saveWorkbook(book, path);
    const Outcome run = VexaWithin({"calc", path.string(), "Model!B1"});
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, indirect ? "Model!B1\t#REF!\n" : "Model!B1\t#NAME?\n");
  }
}

TEST_F(IndirectNameTest, CalcAnswersAnError) {
  for (const NameCycle& cycle : kNameCycles) {
    SCOPED_TRACE(cycle.what);
    const Outcome run = VexaWithin({"calc", SaveCycleBook(env_.windowsDirectory(), cycle, ""), "Model!B1"});
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "Model!B1\t#REF!\n");
  }
}

TEST_F(IndirectNameTest, SimulateCountsTheOutputAsAnError) {
  for (NameCycle cycle : kNameCycles) {
    SCOPED_TRACE(cycle.what);
    cycle.reader = "=VexaOutput(\"Out\")+A1+0*Ind";
    const Outcome run = VexaWithin({"simulate", SaveCycleBook(env_.windowsDirectory(), cycle, "=VexaNormal(10,2)"),
                              "--iterations", "20", "--format", "tsv"});
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("Out ([cycle.xlsx]Model!$B$1) was an error in 20 of 20 iterations"), std::string::npos)
        << run.err;
  }
}

}  // namespace
