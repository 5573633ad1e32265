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

#include "correlation_matrices.h"
#include "excel_application.h"
#include "explorer.h"
#include "model.h"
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

constexpr const char* kOldBook = "old_model.xlsx";

Variant OneBased(std::vector<Variant> values) { return Variant(VariantArray::vector(std::move(values), 1)); }

// One distribution function of an old model: its cell, name, the cell's saved formula, where it stands in
// it, and whether it was locked.
struct OldInput {
  std::string address, name, formula;
  int16_t start, end;
  bool locked;
};

// Load35File's answer for an old file: by default a model of two inputs in one cell, one in a cell changed since,
// and one output, without a correlation matrix.
class OldFileReader : public vexa::automation::Dispatch {
 public:
  Variant invoke(std::string_view member, vexa::automation::CallKind,
                 std::span<vexa::automation::Argument> args) override {
    if (member != "Load35File" || args.size() != 34) throw vexa::automation::AutomationError(-1);
    if (unreadable) throw vexa::automation::AutomationError(int32_t(0x800A004B), "the file is damaged");
    const std::string book = std::string("[") + kOldBook + "]Model!";
    std::vector<Variant> books, addresses, names, formulas, starts, ends, locks, correlated;
    for (const std::string& workbook : workbooks) books.emplace_back(workbook);
    for (const OldInput& input : inputs) {
      addresses.emplace_back(input.address);
      names.emplace_back(input.name);
      formulas.emplace_back(input.formula);
      starts.emplace_back(input.start);
      ends.emplace_back(input.end);
      locks.emplace_back(input.locked);
    }
    const auto n = static_cast<int16_t>(correlatedInputs.size());
    Variant matrix;
    if (n > 0) {
      VariantArray values({vexa::automation::ArrayBound{1, n}, vexa::automation::ArrayBound{1, n}});
      for (int32_t k = 1; k <= n; ++k)
        for (int32_t l = 1; l <= n; ++l) values.at({k, l}) = Variant(coefficients[static_cast<std::size_t>((k - 1) * n + l - 1)]);
      matrix = Variant(std::move(values));
    }
    for (const int32_t input : correlatedInputs) correlated.emplace_back(input);
    const Variant results[] = {
        Variant(static_cast<int16_t>(books.size())), OneBased(books),
        Variant(int32_t(1)), OneBased({Variant(book + "A2")}), OneBased({Variant("Twice")}), OneBased({Variant("")}),
        OneBased({Variant(int32_t(-1))}),
        Variant(static_cast<int32_t>(inputs.size())), OneBased(addresses), OneBased(names), OneBased(formulas),
        OneBased(starts), OneBased(ends), OneBased(locks),
        Variant(n), matrix, n > 0 ? OneBased(correlated) : Variant(),
        Variant(true), Variant(int32_t(500)), Variant(int16_t(3)), Variant(true), Variant(false), Variant(int16_t(2)),
        Variant(int32_t(-1)), Variant(int16_t(0)), Variant(true), Variant(true), Variant(int32_t(50)), Variant(true),
        Variant(2.5), Variant(true), Variant("Recalc"), Variant(int16_t(3))};
    for (std::size_t i = 0; i < std::size(results); ++i) args[i + 1].value = results[i];
    return Variant();
  }

  bool unreadable = false;
  std::vector<std::string> workbooks{kOldBook};
  std::vector<OldInput> inputs{
      {std::string("[") + kOldBook + "]Model!A1", "Low", "=VexaUniform(1,2)+VexaUniform(3,4)", 2, 13, true},
      {std::string("[") + kOldBook + "]Model!A1", "", "=VexaUniform(1,2)+VexaUniform(3,4)", 19, 30, false},
      {std::string("[") + kOldBook + "]Model!A3", "Changed", "=VexaNormal(6,1)", 2, 12, false}};
  // The matrix row by row, and per row its input (from 1; 0 none).
  std::vector<double> coefficients;
  std::vector<int32_t> correlatedInputs;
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

  // A workbook of one sheet "Model" with these formulas, saved in the folder under its name and closed.
  std::filesystem::path SaveBook(const std::string& name,
                                 std::initializer_list<std::pair<const char*, const char*>> formulas) {
    auto book = call(*get(*excel_, "Workbooks").toObject(), "Add").toObject();
    auto sheet = get(*get(*book, "Worksheets").toObject(), "Item", {int32_t(1)}).toObject();
    put(*sheet, "Name", "Model");
    for (const auto& [cell, formula] : formulas) put(*get(*sheet, "Range", {cell}).toObject(), "Formula", formula);
    const auto file = folder() / name;
    call(*book, "SaveCopyAs", {file.string()});
    call(*book, "Close", {false});
    return file;
  }

  // The old model's workbook as it stands today, open in the host; the model program attached to the host.
  void OpenOldBook() {
    const auto file =
        SaveBook(kOldBook, {{"A1", "=VexaUniform(1,2)+VexaUniform(3,4)"}, {"A2", "=A1*2"}, {"A3", "=VexaNormal(5,1)"}});
    call(*get(*excel_, "Workbooks").toObject(), "Open", {file.string()});
    EXPECT_EQ(call(*excel_, "Run", {"Vexa.xla!VexaCommand_ShowModelWindow"}), Variant(true));
    ASSERT_TRUE(vexa::ui::testing::waitUntil([&] { return program_.excel && program_.excel->OLEReference(); }, 60000));
    // Show Model Window lists the book: until the listing is done a File Open only hears that the program is busy.
    ASSERT_TRUE(vexa::ui::testing::waitUntil(
        [&] {
          auto* project = program_.application->project();
          return project && !project->model().explorer().Nodes().empty() && !program_.application->BusyDoingSomething(false);
        },
        60000));
  }

  // File Open of the old file, answered OK when asked whether to convert it.
  void Import(const std::shared_ptr<OldFileReader>& reader) {
    ASSERT_EQ(TheResultsApp().Attach(reader), 0);  // the results program is running
    const auto old = folder() / "old.sim";
    std::ofstream(old, std::ios::binary) << "a file of version 3.5";
    boxes_.queueAnswer(vexa::win::IDOK);
    ASSERT_EQ(program_.application->LoadProject(old.string(), false, false, true), 0);
    ASSERT_NE(program_.application->project(), nullptr);
  }

  // Every message shown so far, one a line: what a failing count of them says.
  std::string Shown() const {
    std::string all;
    for (const auto& box : boxes_.shown()) all += box.text + "\n";
    return all;
  }

  std::string Formula(const std::string& cell, const std::string& workbook = kOldBook) {
    const auto book = get(*excel_, "Workbooks", {workbook}).toObject();
    return get(*get(*get(*book, "Worksheets", {"Model"}).toObject(), "Range", {cell}).toObject(), "Formula")
        .toString();
  }
};

TEST_F(Version35ImportTest, TheOldModelsCellsAndSettingsAreConverted) {
  OpenOldBook();
  const auto reader = std::make_shared<OldFileReader>();
  // Asked whether to convert, then imported into a new project of the file's name.
  Import(reader);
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

  ASSERT_EQ(boxes_.shown().size(), 2u) << Shown();
  EXPECT_TRUE(boxes_.shown()[0].text.starts_with("This simulation file was created with VEXA version 3.5"));
  const std::string said = boxes_.shown()[1].text;
  const std::string lead = "There were 1 error(s) encountered when converting this model.  Examine the file ";
  ASSERT_TRUE(said.starts_with(lead)) << said;
  const std::filesystem::path log = said.substr(lead.size(), said.size() - lead.size() - std::string(" for more details.").size());
  std::ifstream in(log, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "1 : Cannot convert input(s) in cell [" + std::string(kOldBook) +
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
  ASSERT_EQ(boxes_.shown().size(), 3u) << Shown();
  EXPECT_TRUE(boxes_.shown()[2].text.starts_with("Error calling VEXA-Results function Load35File : "));
}

// The old matrix becomes a matrix of the correlation sheet of its first input's workbook, its rows labelled by
// their inputs, and the inputs, also one in another workbook, refer to their rows: the host's scan and the
// model read the same matrix back.
TEST_F(Version35ImportTest, AnOldCorrelationMatrixBecomesTheWorkbooksMatrixOfTheSameInputs) {
  OpenOldBook();
  SaveBook("other.xlsx", {{"A1", "=VexaNormal(0,1)"}});  // not open: the import opens it
  const auto reader = std::make_shared<OldFileReader>();
  reader->workbooks.push_back("other.xlsx");
  reader->inputs.push_back({"[other.xlsx]Model!A1", "Far", "=VexaNormal(0,1)", 2, 16, false});
  // Rows 1 and 3 the two inputs of A1, row 2 without an input, row 4 the input in the other workbook.
  reader->coefficients = {1, 0.5, -0.3, 0.1, 0.5, 1, 0.2, 0, -0.3, 0.2, 1, 0.4, 0.1, 0, 0.4, 1};
  reader->correlatedInputs = {1, 0, 2, 4};
  Import(reader);
  EXPECT_EQ(Formula("A1"), "=VexaUniform(1, 2, VexaName(\"Low\"), VexaLock(), VexaCorrmat(Vexa35Matrix,1))"
                           "+VexaUniform(3, 4, VexaCorrmat(Vexa35Matrix,3))");
  EXPECT_EQ(Formula("A1", "other.xlsx"),
            "=VexaNormal(0, 1, VexaName(\"Far\"), VexaCorrmat('old_model.xlsx'!Vexa35Matrix,4))");
  EXPECT_EQ(boxes_.shown().size(), 2u) << "only the changed cell A3 is logged\n" << Shown();

  const auto book = get(*excel_, "Workbooks", {std::string(kOldBook)}).toObject();
  EXPECT_EQ(get(*get(*book, "ActiveSheet").toObject(), "Name").toString(), "Model")
      << "the sheet the user had is active again";
  const auto sheet = get(*book, "Worksheets", {std::string("Vexa Correlations")}).toObject();
  const auto cell = [&](const std::string& at) {
    return get(*get(*sheet, "Range", {at}).toObject(), "Value").toString();
  };
  EXPECT_EQ(cell("B3"), "VEXA 3.5 Correlation Matrix");
  EXPECT_EQ(cell("B4"), "Vexa35Matrix (4x4)");
  EXPECT_EQ(cell("C4"), "Model!A1\nLow");
  EXPECT_EQ(cell("D4"), "-----");
  EXPECT_EQ(cell("E4"), "Model!A1\n");
  EXPECT_EQ(cell("F4"), "[other.xlsx]Model!A1\nFar");

  // The host's scan, then the model rebuilt from it, as the model window's "List Outputs and Inputs" does.
  Model& model = program_.application->project()->model();
  model.Clear();
  call(*book, "Activate");
  const Variant listed = call(*excel_, "Run", {"Vexa.xla!VexaCommand_ListOutputsAndInputs"});
  ASSERT_EQ(listed, Variant(true)) << listed.toString();
  ASSERT_TRUE(vexa::ui::testing::waitUntil([&] { return !model.explorer().Nodes().empty(); }, 60000));
  const ModelCorrelation* matrix = model.Correlations().Item(std::string(kOldBook) + "!Vexa35Matrix");
  ASSERT_NE(matrix, nullptr);
  EXPECT_EQ(matrix->size, 4);
  EXPECT_EQ(matrix->coefficients(), reader->coefficients);
  ASSERT_EQ(matrix->Instances.size(), 1u);
  const auto& instance = *matrix->Instances.front();
  for (const auto& [row, workbook] : {std::pair{1, kOldBook}, std::pair{3, kOldBook}, std::pair{4, "other.xlsx"}}) {
    const ModelInput* input = instance.InputAt(row);
    ASSERT_NE(input, nullptr) << row;
    EXPECT_EQ(input->Parent->address, "A1") << row;
    EXPECT_EQ(input->Parent->Parent->Parent->Name, workbook) << row;
  }
  EXPECT_EQ(instance.InputAt(2), nullptr);
}

}  // namespace
}  // namespace vxkmodel
