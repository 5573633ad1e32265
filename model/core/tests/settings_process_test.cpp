// The simulation settings over a real host, on the road of `vexa open`: the host's add-in workbook opens the
// model program's "Simulation Settings" dialog (this test program serves "VEXAModel.Server", so the dialog is
// here), the user's entries go into the workbook when it closes with OK, and the next run of the results
// program's Start command simulates with them: the number of iterations, the sampling and a fixed seed. A
// project holding that run's results is written, read back and written again byte for byte.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

#include <vexa/automation/errors.h>
#include <vexa/automation/objects.h>
#include <vexa/automation/server.h>
#include <vexa/ui/dialogs.h>
#include <vexa/ui/testing.h>
#include <vexa/ui/user_input.h>
#include <vexa/win/testing.h>

#include "application.h"
#include "excel_application.h"
#include "frame_window.h"
#include "model.h"
#include "model_program.h"
#include "open_and_simulate.h"
#include "program_folders.h"
#include "project.h"
#include "server.h"
#include "settings_dialogs.h"
#include "vexa_settings.h"

namespace vxkmodel {
namespace {

using vexa::automation::call;
using vexa::automation::get;
using vexa::automation::Variant;
using vexa::ui::testing::waitUntil;

std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

class SettingsProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vexa::ui::testing::application();
    folder_ = vxkrslts::testing::InstallProgramFolders(environment_);
    vexa::automation::registerServerProgram("Excel.Application", VEXA_PROGRAM, {"serve"});
    vexa::automation::registerServerProgram("VexaResults.Server", VXKRSLTS_PROGRAM);
    ASSERT_TRUE(ServeModelClasses(program_));
    excel_ = vexa::automation::createObject("Excel.Application");
    const auto book = folder_ / "business_model.xlsx";
    std::filesystem::copy_file(std::filesystem::path(VEXA_SOURCE) / "examples/business_model.xlsx", book);
    const auto workbook = call(*get(*excel_, "Workbooks").toObject(), "Open", {book.string()}).toObject();
    sheet_ = get(*workbook, "Worksheets", {"Model"}).toObject();
  }

  void TearDown() override {
    if (program_.application) ShutDown(program_, false);
    try {
      if (excel_) call(*excel_, "Run", {"Vexa.xla!VexaCommand_Exit"});
      if (excel_) call(*excel_, "Quit");
    } catch (const vexa::automation::AutomationError&) {
    }
    excel_.reset();
    StopServingModelClasses();
  }

  Variant Evaluate(const std::string& expression) { return call(*sheet_, "Evaluate", {expression}); }

  // The host's Simulation Settings command; `fill` is the user's work in the dialog, then OK. Waits until
  // the workbook's name of the changed setting holds its new value.
  void ChangeSettings(const std::function<void(FormVexaSettings&)>& fill, const std::string& name, double value,
                      const std::string& screenshot = {}) {
    EXPECT_EQ(call(*excel_, "Run", {"Vexa.xla!VexaCommand_SimulationSettings"}), Variant(true));
    FormVexaSettings* form = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
          Project* project = program_.application ? program_.application->project() : nullptr;
          form = project ? project->Settings().simulationForm() : nullptr;
          return form && form->isVisible();
        },
        60000));
    fill(*form);
    vexa::ui::testing::settle();
    if (!screenshot.empty()) {
      EXPECT_FALSE(vexa::ui::testing::grabToPng(*form, screenshot).empty());
    }
    form->okButton().click();
    EXPECT_TRUE(waitUntil([&] { return Evaluate(name) == Variant(value); }, 60000)) << name;
  }

  // The results program's Start command. The NPV's mean, and whether the run had an `iterations`-th
  // iteration and one more, come from the statistics functions of cells that the run computes at its end.
  struct RunFacts {
    double mean;
    bool hasLast, hasOneMore;
  };
  RunFacts Run(int iterations) {
    SetFormula("D1", "=VexaMean(B15)");
    SetFormula("D2", "=VexaData(B15," + std::to_string(iterations) + ")");
    SetFormula("D3", "=VexaData(B15," + std::to_string(iterations + 1) + ")");
    EXPECT_EQ(call(*excel_, "Run", {"Vexa.xla!VexaCommand_AsyncStartSimulation"}), Variant(true));
    EXPECT_EQ(vxkrslts::testing::EndedRunStatus(*excel_, 300000), Variant(0.0));
    const auto isNumber = [](const Variant& value) { return value.type() == vexa::automation::VariantType::Double; };
    return {Value("D1").toDouble(), isNumber(Value("D2")), isNumber(Value("D3"))};
  }

  void SetFormula(const std::string& cell, const std::string& formula) {
    vexa::automation::put(*get(*sheet_, "Range", {cell}).toObject(), "Formula", formula);
  }
  Variant Value(const std::string& cell) { return get(*get(*sheet_, "Range", {cell}).toObject(), "Value"); }

  vexa::win::testing::TestEnvironment environment_;
  ModelProgram program_;
  std::filesystem::path folder_;
  std::shared_ptr<vexa::automation::Dispatch> excel_;
  std::shared_ptr<vexa::automation::Dispatch> sheet_;
};

TEST_F(SettingsProcessTest, TheNextRunSimulatesWithTheSettingsOfTheDialog) {
  ChangeSettings(
      [](FormVexaSettings& form) {
        form.iterationsBox().setCurrentText("250");
        form.samplingOption(1).setChecked(true);  // Monte Carlo
        form.seedOption(1).setChecked(true);      // Fixed
        form.seedBox().setText("7");
      },
      "VexaFixedSeed", 7, "vxkmodel_simulation_settings_from_excel");
  const RunFacts monteCarlo = Run(250);
  EXPECT_TRUE(monteCarlo.hasLast);
  EXPECT_FALSE(monteCarlo.hasOneMore);
  EXPECT_EQ(Run(250).mean, monteCarlo.mean) << "the fixed seed gives the same samples again";

  ChangeSettings([](FormVexaSettings& form) { form.samplingOption(0).setChecked(true); }, "VexaSamplingType", 3);
  EXPECT_NE(Run(250).mean, monteCarlo.mean) << "Latin Hypercube samples differ";

  ChangeSettings([](FormVexaSettings& form) { form.iterationsBox().setCurrentText("400"); }, "VexaNumIterations", 400);
  const RunFacts longer = Run(400);
  EXPECT_TRUE(longer.hasLast);
  EXPECT_FALSE(longer.hasOneMore);

  // The project with these settings and the run's results (the engine's review data) round-trips. A loaded
  // project lists the model again once the host has scanned it, which opens the inputs and outputs table when
  // the model tab shows none: the model is listed before the first save, and listed again before the second.
  Project& project = *program_.application->project();
  EXPECT_EQ(call(*excel_, "Run", {"Vexa.xla!VexaCommand_ListOutputsAndInputs"}), Variant(true));
  ASSERT_TRUE(waitUntil([&] { return !project.model().explorer().Nodes().empty(); }, 60000));
  project.NewSimulationResultsAvailable();
  const auto first = folder_ / "run.vxk";
  ASSERT_EQ(project.Save(first.string(), false), 0);
  ASSERT_EQ(program_.application->LoadProject(first.string(), false, false, false), 0);
  Project& loaded = *program_.application->project();
  ASSERT_TRUE(waitUntil([&] { return !loaded.model().explorer().Nodes().empty(); }, 60000));
  EXPECT_TRUE(loaded.HasSimulationResults()) << "the review data came back";
  EXPECT_EQ(loaded.Settings().sim.NumIterations, 400);
  EXPECT_EQ(loaded.Settings().sim.FixedSeed, 7);
  const auto second = folder_ / "again.vxk";
  ASSERT_EQ(loaded.Save(second.string(), false), 0);
  EXPECT_TRUE(ReadBytes(second) == ReadBytes(first)) << "the project is written again byte for byte";
}

// The same book runs the same from the command line: `vexa simulate` reads the settings the dialog wrote into
// it, and the model program reads them back into a project's settings.
// "Generate Reports Now" in the report dialog writes the reports the dialog chose, whatever the results program
// was last asked for.
TEST_F(SettingsProcessTest, GenerateReportsNowWritesTheReportsTheDialogChose) {
  Run(100);
  EXPECT_EQ(call(*excel_, "Run", {"Vexa.xla!VexaCommand_ReportSettings_Async"}), Variant(true));
  FormVexaReports* form = nullptr;
  ASSERT_TRUE(waitUntil(
      [&] {
        Project* project = program_.application ? program_.application->project() : nullptr;
        form = project ? project->Settings().reportForm() : nullptr;
        return form && form->isVisible();
      },
      60000));
  for (int report = 1; report <= kReportCount; ++report) form->reportBox(report).setChecked(report == 6);
  form->generateNowButton().click();
  // The sheets of every open workbook, by name.
  const auto sheetNames = [&] {
    std::vector<std::string> names;
    auto books = get(*excel_, "Workbooks").toObject();
    for (int32_t b = 1; b <= get(*books, "Count").toInt32(); ++b) {
      auto sheets = get(*get(*books, "Item", {b}).toObject(), "Worksheets").toObject();
      for (int32_t s = 1; s <= get(*sheets, "Count").toInt32(); ++s)
        names.push_back(get(*get(*sheets, "Item", {s}).toObject(), "Name").toString());
    }
    return names;
  };
  const auto has = [&](const std::string& name) {
    const auto names = sheetNames();
    return std::find(names.begin(), names.end(), name) != names.end();
  };
  EXPECT_TRUE(waitUntil([&] { return has("Detailed Statistics"); }, 60000));
  EXPECT_FALSE(has("Simulation Summary")) << "the results program's own defaults hold the summary as well";
}

TEST_F(SettingsProcessTest, TheCommandLineRunsTheBookWithItsSettingsAsTheStartToolDoes) {
  ChangeSettings(
      [](FormVexaSettings& form) {
        form.iterationsBox().setCurrentText("250");
        form.samplingOption(1).setChecked(true);  // Monte Carlo
        form.seedOption(1).setChecked(true);      // Fixed
        form.seedBox().setText("11");
      },
      "VexaFixedSeed", 11);
  const RunFacts started = Run(250);
  ASSERT_TRUE(started.hasLast);

  VexaSettings fromBook;
  ASSERT_EQ(fromBook.ReadSettingsFromExcelWorkbook(program_.excel.get(), "business_model.xlsx"), 0);
  EXPECT_EQ(fromBook.sim, program_.application->project()->Settings().sim);
  EXPECT_EQ(fromBook.ReadSettingsFromExcelWorkbook(program_.excel.get(), "Vexa.xla"), errors::NoWorkbookSettings);
  // A new project made for the host takes the settings of its active workbook: the dialog shows them again.
  program_.application->ProjectClosed();
  ASSERT_EQ(program_.application->project(), nullptr);
  EXPECT_EQ(call(*excel_, "Run", {"Vexa.xla!VexaCommand_SimulationSettings"}), Variant(true));
  FormVexaSettings* form = nullptr;
  ASSERT_TRUE(waitUntil(
      [&] {
        Project* project = program_.application->project();
        form = project ? project->Settings().simulationForm() : nullptr;
        return form && form->isVisible();
      },
      60000));
  EXPECT_EQ(program_.application->project()->Settings().sim, fromBook.sim);
  EXPECT_EQ(form->iterationsBox().currentText().toStdString(), "250");
  form->close();

  const auto book = folder_ / "with_settings.xlsx";
  const auto workbook = get(*excel_, "Workbooks", {"business_model.xlsx"}).toObject();
  call(*workbook, "SaveCopyAs", {book.string()});
  const std::string command = std::string(VEXA_PROGRAM) + " simulate '" + book.string() + "' --format tsv 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[4096];
  while (const std::size_t read = fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, read);
  ASSERT_EQ(pclose(pipe), 0) << output;
  // name, cell, sim, mean, ... of the NPV in B15
  std::istringstream lines(output);
  std::optional<double> mean;
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> fields;
    std::istringstream row(line);
    for (std::string field; std::getline(row, field, '\t');) fields.push_back(field);
    if (fields.size() > 3 && fields[1].ends_with("!$B$15")) mean = std::stod(fields[3]);
  }
  ASSERT_TRUE(mean.has_value()) << output;
  // The same 250 Monte Carlo samples of seed 11; the statistics function and the command sum them apart, so the
  // means agree to rounding (another seed or count moves the mean by about a thousandth of it).
  EXPECT_NEAR(*mean, started.mean, 1e-7 * std::abs(started.mean));
}

// A project opened from its file opens the workbook of its name beside it, when the host has it closed.
TEST_F(SettingsProcessTest, AProjectOpensTheWorkbookOfItsNameBesideIt) {
  EXPECT_EQ(call(*excel_, "Run", {"Vexa.xla!VexaCommand_ShowModelWindow"}), Variant(true));
  ASSERT_TRUE(waitUntil([&] { return program_.application && program_.application->project(); }, 60000));
  const auto project = folder_ / "business_model.vxk";
  ASSERT_EQ(program_.application->project()->Save(project.string(), false), 0);
  const auto books = get(*excel_, "Workbooks").toObject();
  call(*get(*excel_, "Workbooks", {"business_model.xlsx"}).toObject(), "Close", {false});
  const int32_t open = get(*books, "Count").toInt32();

  ASSERT_EQ(program_.application->LoadProject(project.string(), false, false, false), 0);
  EXPECT_EQ(get(*books, "Count").toInt32(), open) << "only when asked";
  ASSERT_EQ(program_.application->LoadProject(project.string(), false, false, true), 0);
  EXPECT_EQ(get(*books, "Count").toInt32(), open + 1);
  EXPECT_EQ(get(*get(*excel_, "Workbooks", {"business_model.xlsx"}).toObject(), "FullName").toString(),
            (folder_ / "business_model.xlsx").string());
  ASSERT_EQ(program_.application->LoadProject(project.string(), false, false, true), 0);
  EXPECT_EQ(get(*books, "Count").toInt32(), open + 1) << "an open workbook is not opened again";
}

// File › Open... asks for the project in the workbook's folder, where File › Save puts it, rather than wherever
// the program was started.
TEST_F(SettingsProcessTest, TheOpenDialogStartsInTheWorkbooksFolder) {
  EXPECT_EQ(call(*excel_, "Run", {"Vexa.xla!VexaCommand_ShowModelWindow"}), Variant(true));
  ASSERT_TRUE(waitUntil([&] { return program_.application && program_.application->project(); }, 60000));
  ASSERT_TRUE(waitUntil([&] { return program_.frame().isVisible(); }, 60000));
  std::vector<vexa::ui::FileDialogRequest> asked;
  const auto previous = vexa::ui::setFileDialogAnswerer([&](const vexa::ui::FileDialogRequest& request) {
    asked.push_back(request);
    return std::optional<std::string>();
  });
  ASSERT_TRUE(vexa::ui::testing::activate(program_.frame()));
  EXPECT_TRUE(vexa::ui::testing::chooseMenu(program_.frame(), "File › Open..."));
  vexa::ui::setFileDialogAnswerer(previous);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].title, "Open Simulation File");
  EXPECT_EQ(asked[0].directory, folder_.string());
  EXPECT_EQ(asked[0].fileName, "") << "opening proposes no project of its own";
}

// "auto" iterations: the run stops once its outputs have converged, long before the most it may take.
TEST_F(SettingsProcessTest, AnAutoIterationCountStopsTheRunOnConvergence) {
  ChangeSettings([](FormVexaSettings& form) { form.iterationsBox().setCurrentText("auto"); }, "VexaNumIterations",
                 -1);
  // An automatic run takes more iterations than the two convergence tests it needs at least (every 100
  // iterations), and at most 10,000.
  SetFormula("D4", "=VexaData(B15,201)");
  const RunFacts facts = Run(9999);
  EXPECT_TRUE(std::isfinite(facts.mean));
  EXPECT_EQ(Value("D4").type(), vexa::automation::VariantType::Double) << "ran past two convergence tests";
  EXPECT_FALSE(facts.hasLast) << "stopped on convergence";
}

}  // namespace
}  // namespace vxkmodel
