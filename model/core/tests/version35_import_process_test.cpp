// The import of a project of version 3.5 over a real host: the results program (here a stand-in that hands
// back an old file's model as the real one fills its arguments) reads the file; the old settings become the
// project's, each input cell whose formula is still the saved one gets this version's functions with the old
// names and locks, each output cell is wrapped in an output function, and a changed cell is left alone and
// listed in the conversion log the user is told of. A file the results program cannot read imports nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <vexa/automation/errors.h>
#include <vexa/automation/objects.h>
#include <vexa/ui/testing.h>
#include <vexa/win/ini.h>
#include <vexa/win/message_box.h>

#include "excel_application.h"
#include "project.h"
#include "program_fixture.h"
#include "results_link.h"
#include "vexa_settings.h"

namespace vxkmodel {
namespace {

using vexa::automation::call;
using vexa::automation::get;
using vexa::automation::put;
using vexa::automation::Variant;
using vexa::automation::VariantArray;

constexpr const char* kBook = "old_model.xlsx";

Variant OneBased(std::vector<Variant> values) { return Variant(VariantArray::vector(std::move(values), 1)); }

// Load35File's answer for an old model of two inputs in one cell, one in a cell changed since, and one output.
class OldFileReader : public vexa::automation::Dispatch {
 public:
  Variant invoke(std::string_view member, vexa::automation::CallKind,
                 std::span<vexa::automation::Argument> args) override {
    if (member != "Load35File" || args.size() != 34) throw vexa::automation::AutomationError(-1);
    if (unreadable) throw vexa::automation::AutomationError(int32_t(0x800A004B), "the file is damaged");
    const std::string book = std::string("[") + kBook + "]Model!";
    const Variant results[] = {
        Variant(int16_t(1)), OneBased({Variant(kBook)}),
        Variant(int32_t(1)), OneBased({Variant(book + "A2")}), OneBased({Variant("Twice")}), OneBased({Variant("")}),
        OneBased({Variant(int32_t(-1))}),
        Variant(int32_t(3)), OneBased({Variant(book + "A1"), Variant(book + "A1"), Variant(book + "A3")}),
        OneBased({Variant("Low"), Variant(""), Variant("Changed")}),
        OneBased({Variant("=VexaUniform(1,2)+VexaUniform(3,4)"), Variant("=VexaUniform(1,2)+VexaUniform(3,4)"),
                  Variant("=VexaNormal(6,1)")}),
        OneBased({Variant(int16_t(2)), Variant(int16_t(19)), Variant(int16_t(2))}),
        OneBased({Variant(int16_t(13)), Variant(int16_t(30)), Variant(int16_t(12))}),
        OneBased({Variant(true), Variant(false), Variant(false)}),
        Variant(int16_t(0)), Variant(), Variant(),
        Variant(true), Variant(int32_t(500)), Variant(int16_t(3)), Variant(true), Variant(false), Variant(int16_t(2)),
        Variant(int32_t(-1)), Variant(int16_t(0)), Variant(true), Variant(true), Variant(int32_t(50)), Variant(true),
        Variant(2.5), Variant(true), Variant("Recalc"), Variant(int16_t(3))};
    for (std::size_t i = 0; i < std::size(results); ++i) args[i + 1].value = results[i];
    return Variant();
  }
  bool unreadable = false;
};

class Version35ImportTest : public testing::ProgramOverHostTest {
 protected:
  void SetUp() override {
    ProgramOverHostTest::SetUp();
    const auto ini = environment_.kestraIni();
    std::filesystem::create_directories(folder() / "temp");
    vexa::win::writeProfileString("DIRECTORIES", "Temp", (folder() / "temp").string(), ini);
    vexa::win::writeProfileString("EXCEL", "Excel32", environment_.binDirectory().string(), ini);
  }

  void TearDown() override {
    (void)TheResultsApp().Detach(false);
    ProgramOverHostTest::TearDown();
  }

  // The old model's workbook as it stands today, open in the host; the model program attached to the host.
  void OpenOldBook() {
    auto book = call(*get(*excel_, "Workbooks").toObject(), "Add").toObject();
    auto sheet = get(*get(*book, "Worksheets").toObject(), "Item", {int32_t(1)}).toObject();
    put(*sheet, "Name", "Model");
    for (const auto& [cell, formula] : {std::pair{"A1", "=VexaUniform(1,2)+VexaUniform(3,4)"},
                                       std::pair{"A2", "=A1*2"}, std::pair{"A3", "=VexaNormal(5,1)"}})
      put(*get(*sheet, "Range", {cell}).toObject(), "Formula", formula);
    const auto file = folder() / kBook;
    call(*book, "SaveCopyAs", {file.string()});
    call(*book, "Close", {false});
    call(*get(*excel_, "Workbooks").toObject(), "Open", {file.string()});
    EXPECT_EQ(call(*excel_, "Run", {"Vexa.xla!VexaCommand_ShowModelWindow"}), Variant(true));
    ASSERT_TRUE(vexa::ui::testing::waitUntil([&] { return program_.excel && program_.excel->OLEReference(); }, 30000));
  }

  std::string Formula(const std::string& cell) {
    const auto book = get(*excel_, "Workbooks", {std::string(kBook)}).toObject();
    return get(*get(*get(*book, "Worksheets", {"Model"}).toObject(), "Range", {cell}).toObject(), "Formula")
        .toString();
  }
};

TEST_F(Version35ImportTest, TheOldModelsCellsAndSettingsAreConverted) {
  OpenOldBook();
  const auto reader = std::make_shared<OldFileReader>();
  ASSERT_EQ(TheResultsApp().Attach(reader), 0);  // the results program is running
  // File Open of the old file: asked whether to convert, then imported into a new project of the file's name.
  const auto old = folder() / "old.sim";
  std::ofstream(old, std::ios::binary) << "a file of version 3.5";
  boxes_.queueAnswer(vexa::win::IDOK);
  ASSERT_EQ(program_.application->LoadProject(old.string(), false, false, true), 0);
  ASSERT_NE(program_.application->project(), nullptr);
  EXPECT_EQ(program_.application->project()->fileName(false), "old.sim");
  const VexaSettings& settings = program_.application->project()->Settings();

  // The first function named and locked, the second (no name, not locked) as it was.
  const std::string a1 = Formula("A1");
  const std::size_t second = a1.find("+VexaUniform(3");
  ASSERT_NE(second, std::string::npos) << a1;
  EXPECT_NE(a1.substr(0, second).find("VexaName(\"Low\")"), std::string::npos) << a1;
  EXPECT_NE(a1.substr(0, second).find("VexaLock()"), std::string::npos) << a1;
  EXPECT_EQ(a1.substr(second), "+VexaUniform(3,4)") << a1;
  EXPECT_EQ(Formula("A2"), "=VexaOutput(\"Twice\") + A1*2");
  EXPECT_EQ(Formula("A3"), "=VexaNormal(5,1)") << "changed since the old file was saved: left alone";

  ASSERT_EQ(boxes_.shown().size(), 2u);
  EXPECT_TRUE(boxes_.shown()[0].text.starts_with("This simulation file was created with VEXA version 3.5"));
  const std::string said = boxes_.shown()[1].text;
  const std::string lead = "There were 1 error(s) encountered when converting this model.  Examine the file ";
  ASSERT_TRUE(said.starts_with(lead)) << said;
  const std::filesystem::path log = said.substr(lead.size(), said.size() - lead.size() - std::string(" for more details.").size());
  std::ifstream in(log, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "1 : Cannot convert input(s) in cell [" + std::string(kBook) +
                            "]Model!A3 - cell formula has changed since .sim file was saved.\r\n");

  // Automatic stopping with one simulation, a different seed for each simulation, the macro after each recalc.
  EXPECT_EQ(settings.sim.NumIterations, -1);
  EXPECT_EQ(settings.sim.NumSimulations, 1);
  EXPECT_EQ(settings.sim.AutoStopPercChange, 2.5);
  EXPECT_TRUE(settings.sim.PauseOnError);
  EXPECT_EQ(settings.sim.SamplingType, kMonteCarlo);
  EXPECT_EQ(settings.StandardRecalc(), 0);
  EXPECT_EQ(settings.sim.CollectDistributionSamples, 2);
  EXPECT_FALSE(settings.sim.UseFixedSeed);
  EXPECT_TRUE(settings.sim.UseDifferentSeedForEachSim);
  EXPECT_TRUE(settings.sim.RunAfterRecalcMacro);
  EXPECT_EQ(settings.sim.AfterRecalcMacro, "Recalc");
  EXPECT_FALSE(settings.sim.RunBeforeSimMacro);
  EXPECT_EQ(settings.sim.BeforeSimMacro, "");
  EXPECT_EQ(settings.sim.ResultsUpdateFreq, 50);
  EXPECT_TRUE(settings.sim.MonitorConvergence);

  // A file the results program cannot read imports nothing and says so.
  reader->unreadable = true;
  VexaSettings untouched;
  EXPECT_NE(TheResultsApp().LoadVexa35File(folder() / "old.sim", program_.excel.get(), untouched), 0);
  EXPECT_EQ(untouched.sim, SimulationSettings());
  ASSERT_EQ(boxes_.shown().size(), 3u);
  EXPECT_TRUE(boxes_.shown()[2].text.starts_with("Error calling VEXA-Results function Load35File : "));
}

}  // namespace
}  // namespace vxkmodel
