// The simulation settings over a real host, on the road of `vexa open`: the host's add-in workbook opens the
// model program's "Simulation Settings" dialog (this test program serves "VEXAModel.Server", so the dialog is
// here), the user's entries go into the workbook when it closes with OK, and the next run of the results
// program's Start command simulates with them: the number of iterations, the sampling and a fixed seed. A
// project holding that run's results is written, read back and written again byte for byte.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <vexa/automation/errors.h>
#include <vexa/automation/objects.h>
#include <vexa/automation/server.h>
#include <vexa/ui/testing.h>
#include <vexa/win/ini.h>
#include <vexa/win/testing.h>

#include "application.h"
#include "model_program.h"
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
    folder_ = environment_.windowsDirectory() / "work";
    std::filesystem::create_directories(folder_);
    const auto ini = environment_.kestraIni();
    vexa::win::writeProfileString("DIRECTORIES", "Temp", folder_.string(), ini);
    vexa::win::writeProfileString("DIRECTORIES", "VEXA4PERSONAL", folder_.string(), ini);
    vexa::win::writeProfileString("EXCEL", "Excel32", environment_.binDirectory().string(), ini);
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
  // the workbook carries the new settings.
  void ChangeSettings(const std::function<void(FormVexaSettings&)>& fill, int32_t iterations,
                      const std::string& screenshot = {}) {
    EXPECT_EQ(call(*excel_, "Run", {"Vexa.xla!VexaCommand_SimulationSettings"}), Variant(true));
    FormVexaSettings* form = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
          Project* project = program_.application ? program_.application->project() : nullptr;
          form = project ? project->Settings().simulationForm() : nullptr;
          return form && form->isVisible();
        },
        30000));
    fill(*form);
    vexa::ui::testing::settle();
    if (!screenshot.empty()) EXPECT_FALSE(vexa::ui::testing::grabToPng(*form, screenshot).empty());
    form->okButton().click();
    EXPECT_TRUE(waitUntil([&] { return Evaluate("VexaNumIterations") == Variant(double(iterations)); }, 10000));
  }

  // The results program's Start command; the NPV's mean of the run.
  double Run() {
    EXPECT_EQ(call(*excel_, "Run", {"Vexa.xla!VexaCommand_AsyncStartSimulation"}), Variant(true));
    Variant status;
    EXPECT_TRUE(waitUntil(
        [&] {
          status = call(*excel_, "Run", {"Vexa.xla!VexaSimulationStatus"});
          return !status.isEmpty();
        },
        60000));
    EXPECT_EQ(status, Variant(0.0));
    return Evaluate("VexaMean(B15)").toDouble();
  }

  bool HasIteration(int n) { return Evaluate("VexaData(B15," + std::to_string(n) + ")").type() == vexa::automation::VariantType::Double; }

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
      250, "vxkmodel_simulation_settings_from_excel");
  const double monteCarlo = Run();
  EXPECT_TRUE(HasIteration(250));
  EXPECT_FALSE(HasIteration(251));
  EXPECT_EQ(Run(), monteCarlo) << "the fixed seed gives the same samples again";

  ChangeSettings([](FormVexaSettings& form) { form.samplingOption(0).setChecked(true); }, 250);
  const double latinHypercube = Run();
  EXPECT_NE(latinHypercube, monteCarlo) << "Latin Hypercube samples differ";

  ChangeSettings([](FormVexaSettings& form) { form.iterationsBox().setCurrentText("400"); }, 400);
  Run();
  EXPECT_TRUE(HasIteration(400));
  EXPECT_FALSE(HasIteration(401));

  // The project with these settings and the run's results (the engine's review data) round-trips.
  Project& project = *program_.application->project();
  project.NewSimulationResultsAvailable();
  const auto first = folder_ / "run.vxk";
  ASSERT_EQ(project.Save(first.string(), false), 0);
  ASSERT_EQ(program_.application->LoadProject(first.string(), false, false, false), 0);
  Project& loaded = *program_.application->project();
  EXPECT_TRUE(loaded.HasSimulationResults()) << "the review data came back";
  EXPECT_EQ(loaded.Settings().sim.NumIterations, 400);
  EXPECT_EQ(loaded.Settings().sim.FixedSeed, 7);
  const auto second = folder_ / "again.vxk";
  ASSERT_EQ(loaded.Save(second.string(), false), 0);
  EXPECT_EQ(ReadBytes(second), ReadBytes(first));
}

}  // namespace
}  // namespace vxkmodel
