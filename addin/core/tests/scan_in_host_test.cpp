// The workbook scan in the host with the real engine: a model of several workbooks and sheets (named and
// unnamed outputs, output ranges shared across workbooks, inputs inside larger formulas, correlation
// properties, a macro sheet, a hidden statistics sheet) is recorded exactly; another process attached to
// the engine instance reads the same model; working formulas go back byte for byte after a run, also after
// a set-up that failed half-way.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <vexa/excelserver/excel_server.h>
#include <vexa/host/host.h>
#include <vexa/win/library.h>
#include <vexa/win/testing.h>
#include <vexa/xll/application.h>

#include "addin_state.h"
#include "cell_formulas.h"
#include "correlation_cells.h"
#include "data_sources.h"
#include "engine_binding.h"
#include "exports.h"
#include "inventory_store.h"
#include "model_inventory.h"
#include "recording_dispatch.h"
#include "sampled_formulas.h"
#include "vxk/function_list.h"
#include "vxk/model_info.h"
#include "vxk/vxklib.h"
#include "workbook_scan.h"

namespace kestra {
namespace {

using vexa::host::SheetKind;

// Each test gets a fresh host with the two workbooks of BuildModel, the add-in opened on top of
// them. The constructor body builds the model before xlAutoOpen, and the destructor closes the
// add-in while the host, the scripted boxes and the environment still exist, since members are
// destroyed only after it.
class ScanInHostTest : public ::testing::Test {
 protected:
  ScanInHostTest() : application_(host_) {
    BuildModel();
    EXPECT_EQ(xlAutoOpen(), 1);
    // A message box during opening is the sign that the engine could not be bound. A constructor
    // cannot use ASSERT, so the result is kept here and each test asserts it first;
    // boxes_.shown()[0] is read only when that assertion fails, and then there is at least one
    // box.
    bound_ = boxes_.shown().empty();
  }
  ~ScanInHostTest() override { xlAutoClose(); }

  // Rows and columns are counted from 0, so row r of the table becomes cells A(r+1) and B(r+1):
  // the label stands to the left of its formula. The expected addresses, indexes and counts in the
  // tests below depend on this layout, so an added formula changes many of them.
  void BuildModel() {
    auto& model = host_.addWorkbook("Model.xlsx");
    auto& inputs = model.addSheet("Inputs");
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"Cost", "=VexaNormal(10,2)"},
        {"Price", "=VexaTriang(1,2,4,VexaName(\"Unit price\"))"},
        {"Volume", "=100*(1+VexaUniform(0,1))+VexaNormal(5,1,VexaCollect())"},
        {"Corr", "=VexaNormal(0,1,VexaCorrmat(D1:E2,1))"},
        {"Dep", "=VexaExpon(3,VexaDep(\"grp\",0.5))"}};
    for (uint32_t r = 0; r < rows.size(); ++r) {
      inputs.setValue(r, 0, vexa::host::Value(rows[r].first));
      inputs.setFormula(r, 1, rows[r].second);
    }
    // B7 holds a typed year directly above the input in B8, and A8 a text to its left. Together
    // they give that input the two-part label "Revenue / 1999".
    inputs.setValue(6, 1, vexa::host::Value(1999.0));
    inputs.setValue(7, 0, vexa::host::Value(std::string("Revenue")));
    inputs.setFormula(7, 1, "=VexaUniform(0,1)");
    auto& results = model.addSheet("Results");
    results.setValue(0, 0, vexa::host::Value(std::string("Profit")));
    results.setFormula(0, 1, "=VexaOutput()+Inputs!B2*Inputs!B3-Inputs!B1");
    // Position 2 of "Totals" stands in B2 and position 1 in B3, against the order of the cells,
    // and position 3 is in the other workbook. That lets the tests tell ordering by position from
    // ordering by cell.
    results.setFormula(1, 1, "=VexaOutput(\"Margin\",\"Totals\",2)+B1/2");
    results.setFormula(2, 1, "=VexaOutput(\"Total\",\"Totals\",1)+B1");
    results.setFormula(3, 1, "=VexaMean(B1)");
    // This input must never be recorded: the expected lists below have no entry for the statistics
    // sheet, while the macro sheet's output does appear.
    model.addSheet(kStatisticsSheetName).setFormula(0, 0, "=VexaNormal(1,1)");
    model.addSheet("Macro1", SheetKind::MacroSheet).setFormula(0, 0, "=VexaOutput(\"MacroOut\")+1");
    host_.addWorkbook("Other.xlsx").addSheet("Sheet1").setFormula(0, 0, "=VexaOutput(\"Elsewhere\",\"Totals\",3)+5");
  }

  // A snapshot for comparing the books before and after a run. It covers A1:C10 of each sheet, so
  // a formula outside that block would go unnoticed. A CDS sheet left behind would show up as an
  // extra key, because its A1 holds a formula. Keys carry the sheet name without the workbook,
  // which works only while sheet names differ between the two books.
  std::map<std::string, std::string> Formulas() {
    std::map<std::string, std::string> all;
    for (const char* book : {"Model.xlsx", "Other.xlsx"})
      for (auto* sheet : host_.workbook(book)->sheets())
        for (uint32_t r = 0; r < 10; ++r)
          for (uint16_t c = 0; c < 3; ++c)
            if (sheet->hasFormula(r, c))
              all[sheet->name() + "!" + std::to_string(r) + "," + std::to_string(c)] = sheet->formula(r, c);
    return all;
  }

  // The order of declaration is the order of construction: the environment and the scripted boxes
  // are in place before the host exists, and application_ is built on host_, so host_ must come
  // before it.
  vexa::win::testing::TestEnvironment env_;
  vexa::win::testing::ScriptedMessageBoxes boxes_;
  vexa::host::Host host_;
  vexa::xll::Application application_;
  bool bound_ = false;
};

TEST_F(ScanInHostTest, RecordsEveryInputAndOutputWithNamesCellsAndFunctions) {
  ASSERT_TRUE(bound_) << boxes_.shown()[0].text;
  ASSERT_EQ(VexaFindInputsAndOutputs(0, 0), 0);
  EXPECT_TRUE(boxes_.shown().empty());
  const ModelInventory& inventory = Inventory(0);

  std::vector<std::string> inputs;
  // Each input is flattened into one line, so a single comparison checks order, address, call
  // text, name or label, the collect flag and the correlation texts. The parts are joined without
  // separators: the matrix "D1:E2" and the column "1" of B4 read as "D1:E21".
  for (const InventoryInput* input : inventory.inputs())
    inputs.push_back(CellFullAddress(*input->cell) + " " +
                     TextSlice(input->cell->parsedFormula, input->functionStart, input->functionEnd) + " [" +
                     (input->hasNoName ? "label " + input->cell->label : input->name) + "]" +
                     (input->collect ? " collect" : "") + input->corrmatText1 + input->corrmatText2 +
                     input->dependencyText);
  const std::vector<std::string> expectedInputs = {
      "'[Model.xlsx]Inputs'!$B$1 VexaNormal(10,2) [label Cost]",
      "'[Model.xlsx]Inputs'!$B$2 VexaTriang(1,2,4,VexaName(\"Unit price\")) [Unit price]",
      "'[Model.xlsx]Inputs'!$B$3 VexaUniform(0,1) [label Volume]",
      "'[Model.xlsx]Inputs'!$B$3 VexaNormal(5,1,VexaCollect()) [label Volume] collect",
      "'[Model.xlsx]Inputs'!$B$4 VexaNormal(0,1,VexaCorrmat(D1:E2,1)) [label Corr]D1:E21",
      "'[Model.xlsx]Inputs'!$B$5 VexaExpon(3,VexaDep(\"grp\",0.5)) [label Dep]VexaDep(\"grp\",0.5)",
      "'[Model.xlsx]Inputs'!$B$8 VexaUniform(0,1) [label Revenue / 1999]"};
  EXPECT_EQ(inputs, expectedInputs);

  std::vector<std::string> outputs;
  // Outputs of a named range come first, by position, and the others follow with position 0. So
  // index 0 is B3 (Total) and index 3 is B1 (Profit), the numbers that the lookups below expect.
  // "Totals" is marked shared because both workbooks use it.
  for (const InventoryOutput* output : inventory.outputs())
    outputs.push_back(CellFullAddress(*output->cell) + " [" +
                      (output->hasNoName ? "label " + output->cell->label : output->name) + "] " + output->rangeName +
                      std::to_string(output->positionInRange) + (output->rangeNameInSeveralWorkbooks ? " shared" : ""));
  const std::vector<std::string> expectedOutputs = {
      "'[Model.xlsx]Results'!$B$3 [Total] Totals1 shared", "'[Model.xlsx]Results'!$B$2 [Margin] Totals2 shared",
      "'[Other.xlsx]Sheet1'!$A$1 [Elsewhere] Totals3 shared", "'[Model.xlsx]Results'!$B$1 [label Profit] 0",
      "'[Model.xlsx]Macro1'!$A$1 [MacroOut] 0"};
  EXPECT_EQ(outputs, expectedOutputs);

  // The statistics function's source is a cell-reference target, and it names the first output.
  int16_t kind = -1, found = 0;
  int32_t index = -1;
  // The kind goes both ways: -1 leaves it open and the lookup writes back what it found, here 1
  // for an output. The address matches although its case differs from the sheet's and its quotes
  // are left out.
  EXPECT_EQ(IdentifyDataSource(Addin().engineHandle, 0, "[model.xlsx]results!$b$1", 1, &kind, &index, &found), 0);
  EXPECT_EQ(found, 1);
  EXPECT_EQ(kind, 1);
  EXPECT_EQ(index, 3);
  // The same cell asked for as kind 2 answers 0 instead of 3, because an index counts within its
  // own kind. The target exists because VexaMean(B1) refers to that cell.
  kind = 2;
  EXPECT_EQ(IdentifyDataSource(Addin().engineHandle, 0, "'[MODEL.XLSX]RESULTS'!B1", 1, &kind, &index, &found), 0);
  EXPECT_EQ(found, 1);
  EXPECT_EQ(index, 0);
  kind = -1;
  EXPECT_EQ(IdentifyDataSource(Addin().engineHandle, 0, "unit PRICE", 0, &kind, &index, &found), 0);
  EXPECT_EQ(kind, 0);
  EXPECT_EQ(index, 1);
}

// Sources are looked up by kind; whichever kinds were asked for, a new scan answers from the new model.
TEST_F(ScanInHostTest, SourcesOfEveryKindFollowTheLatestScan) {
  ASSERT_TRUE(bound_) << boxes_.shown()[0].text;
  struct Query {
    const char* text;
    int16_t isReference;
    int16_t kind;
  };
  const Query price{"unit PRICE", 0, kSourceAnyKind}, cost{"'[Model.xlsx]Inputs'!B1", 1, kSourceInput},
      profit{"[model.xlsx]results!$b$1", 1, kSourceOutput}, target{"'[MODEL.XLSX]RESULTS'!B1", 1, kSourceTarget};
  // The answer is "kind:index", or "kind:none" when nothing matches. The kind is copied first
  // because the call may overwrite it: the query for any kind comes back as "0:1", an input, and
  // the const query can be asked again after the next scan.
  auto ask = [](const Query& query) {
    int16_t kind = query.kind, found = 0;
    int32_t index = -1;
    EXPECT_EQ(IdentifyDataSource(Addin().engineHandle, 0, query.text, query.isReference, &kind, &index, &found), 0);
    return std::to_string(kind) + ":" + (found ? std::to_string(index) : "none");
  };
  ASSERT_EQ(VexaFindInputsAndOutputs(0, 0), 0);
  EXPECT_EQ(ask(price), "0:1");
  EXPECT_EQ(ask(cost), "0:0");
  EXPECT_EQ(ask(profit), "1:3");
  EXPECT_EQ(ask(target), "2:0");
  // Without its input the first cell is no source, and the inputs after it move up.
  host_.workbook("Model.xlsx")->sheet("Inputs")->setFormula(0, 1, "=10");
  ASSERT_EQ(VexaFindInputsAndOutputs(0, 0), 0);
  // B2 was the second input and is now the first, so its index drops from 1 to 0. The outputs did
  // not change and keep theirs. An answer remembered from the first scan would still say 1 here.
  EXPECT_EQ(ask(price), "0:0");
  EXPECT_EQ(ask(cost), "0:none");
  EXPECT_EQ(ask(profit), "1:3");
  EXPECT_EQ(ask(target), "2:0");
}

TEST_F(ScanInHostTest, AnotherProcessReadsTheSameModel) {
  ASSERT_TRUE(bound_) << boxes_.shown()[0].text;
  ASSERT_EQ(VexaFindInputsAndOutputs(0, 0), 0);
  const int32_t handle = Addin().engineHandle;
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  // The child attaches by the parent's handle, which is why the handle is read before the fork. It
  // reports through the pipe as text, because a failed expectation in the child would not reach
  // the parent's test result.
  const pid_t child = fork();
  if (child == 0) {
    close(pipeEnds[0]);
    auto engine = vexa::win::Library::load(env_.binDirectory().string(), "VXKLIB32.DLL");
    const int32_t attached = engine.bind<decltype(::VXK4_Init)>("VXK4_Init")(handle);
    int32_t inputs = 0, outputs = 0;
    engine.bind<decltype(::VXK4_GetNumInputsAndOutputs)>("VXK4_GetNumInputsAndOutputs")(attached, 0, &inputs, &outputs);
    std::string answer = std::to_string(inputs) + "/" + std::to_string(outputs);
    for (int32_t k = 0; k < outputs; ++k) {
      // The out parameters this test has no use for are passed as nullptr; only the cell's
      // position and the output's name go into the answer.
      int32_t w, s, c, item;
      char name[VXK_MODEL_INFO_TEXT_BUFFER] = "", range[VXK_MODEL_INFO_TEXT_BUFFER] = "";
      char address[VXK_MODEL_INFO_ADDRESS_BUFFER] = "";
      engine.bind<decltype(::VXK4_GetOrderedOutputInfo)>("VXK4_GetOrderedOutputInfo")(
          attached, 0, k, &w, &s, &c, &item, nullptr, nullptr, nullptr, nullptr, name, range, nullptr, nullptr);
      engine.bind<decltype(::VXK4_GetWorkbookSheetCellFullyQualifiedCellAddress)>(
          "VXK4_GetWorkbookSheetCellFullyQualifiedCellAddress")(attached, 0, w, s, c, address);
      answer += std::string(";") + address + "=" + name;
    }
    (void)!write(pipeEnds[1], answer.data(), answer.size());
    // _exit ends the child at once, without destructors or exit handlers. A normal return would
    // run the fixture's teardown and the remaining tests a second time in the child.
    _exit(0);
  }
  // The parent has to close its own copy of the write end. While any copy is open, read never
  // reports the end of the data and the loop below would wait for ever.
  close(pipeEnds[1]);
  std::string answer;
  char buffer[4096];
  for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
    answer.append(buffer, static_cast<std::size_t>(n));
  close(pipeEnds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  // Seven inputs and five outputs, in the order of the inventory. The unnamed output in B1 comes
  // back as "Profit": the engine holds its label where the inventory marks it as having no name.
  EXPECT_EQ(
      answer,
      "7/5;'[Model.xlsx]Results'!$B$3=Total;'[Model.xlsx]Results'!$B$2=Margin;'[Other.xlsx]Sheet1'!$A$1=Elsewhere;"
      "'[Model.xlsx]Results'!$B$1=Profit;'[Model.xlsx]Macro1'!$A$1=MacroOut");
}

TEST_F(ScanInHostTest, WorkingFormulasAreNumberedAndRestoredByteForByte) {
  ASSERT_TRUE(bound_) << boxes_.shown()[0].text;
  const auto before = Formulas();
  ASSERT_EQ(VexaFindInputsAndOutputs(1, 1), 0);
  // The Collect input comes first; the other inputs follow in cell order.
  auto& sheet = *host_.workbook("Model.xlsx")->sheet("Inputs");
  // The first argument is the input's number. The Collect call in B3 takes 0, then B1 takes 1, B2
  // takes 2 and the uniform call in B3 takes 3, so one cell can hold numbers that are far apart.
  EXPECT_EQ(sheet.formula(0, 1), "=VexaSDS4(1,21,10,2)");
  EXPECT_EQ(sheet.formula(2, 1), "=100*(1+VexaSDS4(3,33,0,1))+VexaSDSN(0,21,5,1,,1,,,,,,,,0,,,)");
  // Cells are counted, not inputs: B3 holds two inputs but is written once, so seven inputs give
  // six cells.
  EXPECT_EQ(Inventory(1).cellsWritten, 6);
  // A scan while the working formulas stand first puts the user's formulas back.
  ASSERT_EQ(VexaFindInputsAndOutputs(1, 1), 0);
  EndScan(1);
  EXPECT_EQ(Formulas(), before);
  EXPECT_EQ(Inventory(1).cellsWritten, 0);
}

// Handed the host's application object (as the add-in's workbooks hand it over), a run's scan reads every
// formula through it, as its author wrote it; the working formulas and then the user's go back into the cells by
// FORMULA, and the book is given back byte for byte.
TEST_F(ScanInHostTest, ARunReadsTheFormulasThroughTheApplicationItWasHanded) {
  ASSERT_TRUE(bound_) << boxes_.shown()[0].text;
  // Odd spacing, a lower-case reference, a line break and 1E+3 are all things that a formula
  // rebuilt from its parsed form could lose, so any such change would show in the comparison.
  host_.workbook("Model.xlsx")->sheet("Inputs")->setFormula(8, 1, "= VexaNormal( b1 , 2 )\n + 1E+3");
  const auto before = Formulas();
  vexa::excelserver::NoAddinServices addins;
  std::vector<std::string> log;
  std::shared_ptr<vexa::automation::Dispatch> recording =
      std::make_shared<testing::RecordingDispatch>(vexa::excelserver::makeApplication(host_, addins, [] {}), log);
  vexa::automation::Dispatch* handed = recording.get();
  ASSERT_EQ(SetExcelIDispatch(&handed), handed);
  // The handed object is given up even when an ASSERT leaves the test early. letGo is declared
  // after the recording object and so is destroyed before it, which keeps the add-in from holding
  // a pointer to a dead object.
  struct LetGo {
    ~LetGo() { SetExcelIDispatch(nullptr); }
  } letGo;

  ASSERT_EQ(VexaFindInputsAndOutputs(1, 1), 0);
  // For each input cell the first Range call in the log must be followed directly by FormulaLocal,
  // which shows that the formula was read through the handed object and not by another way.
  for (const char* input : {"B1", "B2", "B3", "B4", "B5", "B8", "B9"}) {
    const std::string range = std::string("Range('[Model.xlsx]Inputs'!") + input + ")";
    const auto asked = std::find(log.begin(), log.end(), range);
    ASSERT_TRUE(asked != log.end()) << input;
    EXPECT_EQ(*std::next(asked), "FormulaLocal") << input;
  }
  // Only the function's name and its two leading arguments are new; the spaces, the line break and
  // the rest stay as typed. B9 gets number 7, after the Collect input (0) and the six others
  // before it (1 to 6).
  EXPECT_EQ(host_.workbook("Model.xlsx")->sheet("Inputs")->formula(8, 1), "= VexaSDS4(7,21, b1 , 2 )\n + 1E+3");
  EndScan(1);
  EXPECT_EQ(Formulas(), before);
  EXPECT_TRUE(std::none_of(log.begin(), log.end(), [](const std::string& call) { return call.ends_with("="); }));
}

// A macro may rename a sheet between the set-up and the clean-up: the cells the set-up wrote are the ones
// that get the user's formulas back, not left holding their working formulas.
TEST_F(ScanInHostTest, WorkingFormulasGoBackIntoASheetRenamedDuringTheRun) {
  ASSERT_TRUE(bound_) << boxes_.shown()[0].text;
  auto& book = *host_.workbook("Model.xlsx");
  auto& sheet = *book.sheet("Inputs");
  // The column is read through the sheet object, since the keys of Formulas() contain the sheet
  // name and would differ after the rename even with every formula restored.
  auto column = [&] {
    std::vector<std::string> formulas;
    for (uint32_t r = 0; r < 10; ++r) formulas.push_back(sheet.formula(r, 1));
    return formulas;
  };
  const auto before = column();
  ASSERT_EQ(VexaFindInputsAndOutputs(1, 1), 0);
  // Without this check the final comparison would also pass if the set-up had written nothing.
  ASSERT_NE(column(), before);
  book.renameSheet(sheet, "Assumptions");
  EndScan(1);
  EXPECT_EQ(column(), before);
  EXPECT_EQ(Inventory(1).cellsWritten, 0);
}

TEST_F(ScanInHostTest, ASetUpThatFailsHalfWayRestoresTheCellsItWrote) {
  ASSERT_TRUE(bound_) << boxes_.shown()[0].text;
  // Sixty calls whose sampled form passes the 1,024 characters of a run formula: the set-up stops at that cell.
  std::string crowded = "=";
  // As typed, the formula has 960 characters: 60 calls of 15, 59 plus signs and the equals sign.
  // Sampled, the calls carry the numbers 7 to 66 and take 18 or 19 characters each, about 1,197 in
  // all, so only the working form is over the limit. B10 comes after the other inputs of its sheet
  // in cell order.
  for (int k = 0; k < 60; ++k) crowded += std::string(k > 0 ? "+" : "") + "VexaNormal(1,1)";
  host_.workbook("Model.xlsx")->sheet("Inputs")->setFormula(9, 1, crowded);
  const auto before = Formulas();
  EXPECT_EQ(VexaFindInputsAndOutputs(1, 0), 44);
  ASSERT_EQ(boxes_.shown().size(), 1u);
  EXPECT_EQ(boxes_.shown()[0].text, "The formula in cell '[Model.xlsx]Inputs'!$B$10 is too long to simulate.");
  EXPECT_EQ(Formulas(), before);
  int32_t inputs = -1, outputs = -1;
  // The failed run leaves no model in the engine's run set.
  ENGINE(VXK4_GetNumInputsAndOutputs)(Addin().engineHandle, 1, &inputs, &outputs);
  EXPECT_EQ(inputs, 0);
}

TEST_F(ScanInHostTest, CorrelationMatricesGoIntoAHiddenSheetOfCdsCells) {
  ASSERT_TRUE(bound_) << boxes_.shown()[0].text;
  auto& book = *host_.workbook("Model.xlsx");
  auto& inputs = *book.sheet("Inputs");
  const auto sheets = book.sheets().size();
  const auto before = Formulas();
  ASSERT_EQ(VexaFindInputsAndOutputs(1, 0), 0);
  ASSERT_EQ(book.sheets().size(), sheets + 1);
  // The new sheet is the last one, and its name is chosen by the scan, so the expected formulas
  // are put together from cds->name(). A1 is the counter cell and B1 holds the matrix call, to
  // which the input in B4 then refers.
  const auto* cds = book.sheets().back();
  EXPECT_TRUE(cds->hidden());
  EXPECT_EQ(cds->formula(0, 0), "=0");
  // The matrix is passed twice on purpose: VexaCDS takes it once as a reference, from which its
  // messages get the address, and once as values, which it checks.
  EXPECT_EQ(cds->formula(0, 1),
            "=VexaCDS('[Model.xlsx]Inputs'!D1:E2,'[Model.xlsx]Inputs'!D1:E2,1,,'[Model.xlsx]" + cds->name() + "'!A1)");
  EXPECT_EQ(CdsCounterCellText(), "'[Model.xlsx]" + cds->name() + "'!A1");
  EXPECT_EQ(inputs.formula(3, 1), "=VexaSDSN(4,21,0,1,,,,,,,,,,1,'[Model.xlsx]" + cds->name() + "'!B1,,,)");
  EndScan(1);
  EXPECT_EQ(book.sheets().size(), sheets);
  EXPECT_EQ(Formulas(), before);
}

// A matrix given by a workbook name goes into its CDS cell as the range the name refers to: qualified by the
// input's sheet, the name would name nothing on the CDS sheet.
TEST_F(ScanInHostTest, AMatrixNamedByADefinedNameIsItsRangeInTheCdsCell) {
  ASSERT_TRUE(bound_) << boxes_.shown()[0].text;
  auto& book = *host_.workbook("Model.xlsx");
  book.defineName("Returns", "=Inputs!$D$1:$E$2");
  book.sheet("Inputs")->setFormula(3, 1, "=VexaNormal(0,1,VexaCorrmat(Returns,1))");
  ASSERT_EQ(VexaFindInputsAndOutputs(1, 0), 0);
  const auto* cds = book.sheets().back();
  // The working formula is the same as for the matrix typed as D1:E2, so nothing of the name, or
  // of its absolute form, is left in the cell.
  EXPECT_EQ(cds->formula(0, 1),
            "=VexaCDS('[Model.xlsx]Inputs'!D1:E2,'[Model.xlsx]Inputs'!D1:E2,1,,'[Model.xlsx]" + cds->name() + "'!A1)");
  EXPECT_FALSE(CorrelationErrorFlag) << "the matrix was read and registered";
  EndScan(1);
}

TEST_F(ScanInHostTest, VexaCdsChecksTheMatrix) {
  ASSERT_TRUE(bound_) << boxes_.shown()[0].text;
  auto& inputs = *host_.workbook("Model.xlsx")->sheet("Inputs");
  // One area with rows 0 to 1 and columns 3 to 4, which is D1:E2. The sheet's own cells stay
  // empty: the numbers come in the separate values argument, so each case can choose them freely.
  XLMREF area{1, {XLREF{0, 1, 3, 4}}};
  XLOPER matrix{};
  matrix.xltype = xltypeRef;
  matrix.val.mref.lpmref = &area;
  matrix.val.mref.idSheet = inputs.id();
  auto number = [](double v) {
    XLOPER x{};
    x.xltype = xltypeNum;
    x.val.num = v;
    return x;
  };
  XLOPER nil{};
  nil.xltype = xltypeNil;
  // Elements run row by row, so {1, 0.5, 0.6, 1} puts 0.5 in E1 and 0.6 in D2, and the message
  // names E1. In the first case E1 and E2 are empty with 0.3 in D2: a matrix with only its lower
  // half filled is accepted, even with an empty cell on the diagonal.
  const struct {
    std::vector<XLOPER> elements;
    int rows;
    int32_t column;
    const char* answer;  // the text, or the message after "The correlation matrix '[Model.xlsx]Inputs'!D1:E2 "
  } cases[] = {{{number(1), nil, number(0.3), nil}, 2, 1, "-1,-1,-1"},
               {{number(1), number(0.5), number(0.6), number(1)}, 2, 1, "is not symmetric at E1."},
               {{number(1), number(0.5), number(0.5), number(0.9)}, 2, 2, "has an invalid diagonal value at E2."},
               {{number(1), number(2), number(2), number(1)}, 2, 1, "has an invalid value at E1."},
               {{number(1), number(0), number(0), number(1)}, 2, 3, "specifies an invalid column (3)."},
               {{number(1), number(0)}, 1, 1, "is not square."}};
  int boxes = 0;
  for (const auto& c : cases) {
    // VexaCDS raises this global flag on a rejected matrix, so it is cleared before each case, or
    // the flag of an earlier case could pass for this one's. It is cleared once more after the
    // loop for the tests that follow.
    CorrelationErrorFlag = false;
    std::vector<XLOPER> elements = c.elements;
    XLOPER values{};
    values.xltype = xltypeMulti;
    values.val.array.lparray = elements.data();
    values.val.array.rows = static_cast<uint16_t>(c.rows);
    // The column count follows from the list: 4 elements in 2 rows make 2 columns, while 2
    // elements in 1 row make a matrix of 1 by 2, the case that is not square.
    values.val.array.columns = static_cast<uint16_t>(elements.size() / static_cast<std::size_t>(c.rows));
    XLOPER missing{};
    missing.xltype = xltypeMissing;
    const XLOPER* answer = VexaCDS(&matrix, &values, c.column, &missing, &missing);
    if (std::string(c.answer) == "-1,-1,-1") {
      ASSERT_EQ(answer->xltype, xltypeStr);
      // An XLOPER string is counted, not terminated: its first byte is the length. The cast keeps
      // a length above 127 from turning negative.
      EXPECT_EQ(std::string(answer->val.str + 1, static_cast<unsigned char>(answer->val.str[0])), c.answer);
      EXPECT_FALSE(CorrelationErrorFlag);
    } else {
      EXPECT_EQ(answer->xltype, xltypeErr) << c.answer;
      EXPECT_TRUE(CorrelationErrorFlag);
      ASSERT_EQ(boxes_.shown().size(), static_cast<std::size_t>(++boxes));
      EXPECT_EQ(boxes_.shown().back().text,
                std::string("The correlation matrix '[Model.xlsx]Inputs'!D1:E2 ") + c.answer);
    }
  }
  CorrelationErrorFlag = false;
}

TEST_F(ScanInHostTest, SampledCallsLeftInACellAreRepairedByTheScan) {
  ASSERT_TRUE(bound_) << boxes_.shown()[0].text;
  auto& inputs = *host_.workbook("Model.xlsx")->sheet("Inputs");
  // A working formula left in the user's cell. The 1 in the sixth argument is what comes back as
  // VexaCollect(), and a plain scan, not only a run, must put the call right before recording it.
  inputs.setFormula(0, 1, "=VexaSDSN(0,21,10,2,,1,,,,,,,,0,,,)");
  ASSERT_EQ(VexaFindInputsAndOutputs(0, 0), 0);
  EXPECT_EQ(inputs.formula(0, 1), "=VexaNormal(10,2,VexaCollect())");
  const InventoryInput& first = *Inventory(0).inputs()[0];
  EXPECT_EQ(CellFullAddress(*first.cell), "'[Model.xlsx]Inputs'!$B$1");
  EXPECT_TRUE(first.collect);
}

TEST_F(ScanInHostTest, SampledFormulasAndBack) {
  ASSERT_TRUE(bound_) << boxes_.shown()[0].text;
  const int32_t handle = Addin().engineHandle;
  // MakeSampledFormula puts byte 1 in front of each input number; the formulas that reach the
  // cells do not have it. The literals are split after \x01 because a hex escape takes in every
  // hex digit that follows, so "\x017" would be read as one character.
  const struct {
    const char* formula;
    const char* sampled;
    // clang-format off
  } cases[] = {
      {"=VexaNormal(10,2)", "=VexaSDS4(\x01" "7,21,10,2)"},
      {"=VexaNormal(10,2,VexaName(\"Cost\"))", "=VexaSDS4(\x01" "7,21,10,2)"},
      // A name that may be an error goes where the engine tests it.
      {"=VexaNormal(10,2,VexaName(A5))", "=VexaSDSN(\x01" "7,21,10,2,A5,,,,,,,,,0,,,)"},
      {"=VexaNormal(10,2,VexaCollect())", "=VexaSDSN(\x01" "7,21,10,2,,1,,,,,,,,0,,,)"},
      {"=VexaTriang(VexaNormal(1,0.1),2,3)", "=VexaSDS5(\x01" "7,31,VexaSDS4(\x01" "8,21,1,0.1),2,3)"},
      {"=1+VexaNormalMulti(1,2)", "=1+VexaSDS4(\x01" "7,1021,1,2)"},
      {"=VexaNormal(0,1,VexaIndep(\"A\"),VexaTruncate(-1,1))",
       "=VexaSDSN(\x01" "7,21,0,1,,,,-1,1,,,,,4,\"A\",,,)"},
      {"=SUM(A1:A3)", ""}};
  // clang-format on
  for (const auto& c : cases) {
    ParsedFormula* parsed = nullptr;
    ASSERT_EQ(ENGINE(VXK4_ParseExcelFormula)(handle, 1, c.formula, &parsed), 0) << c.formula;
    // Called twice: with nullptr it only returns the number of matching tokens, which sizes the
    // vector for the second call. For SUM there are none, and the sampled formula is then the
    // empty text.
    const int32_t n = ENGINE(VXK4_GetParsedExcelFormulaTokenPositions)(parsed, 0x3E00, nullptr);
    std::vector<TokenPosition> calls(static_cast<std::size_t>(n));
    ENGINE(VXK4_GetParsedExcelFormulaTokenPositions)(parsed, 0x3E00, calls.data());
    // The 7 is the number for the first call in the formula, and later ones count on from it: in
    // the nested case the outer VexaTriang gets 7 and the inner VexaNormal 8.
    EXPECT_EQ(MakeSampledFormula("'[Model.xlsx]Inputs'!$C$1", c.formula, parsed, calls, 7), c.sampled) << c.formula;
    ENGINE(VXK4_FreeParsedExcelFormula)(parsed);
  }

  auto& sheet = *host_.workbook("Model.xlsx")->sheet("Inputs");
  // The way back gives an equivalent formula, not always the typed one: VexaIndep before
  // VexaTruncate comes back in the opposite order. A run therefore cannot rely on it to restore
  // the user's text byte for byte. "VexaSDS" inside a quoted text is no call and stays.
  const struct {
    const char* sampled;
    const char* restored;
  } back[] = {{"=VexaSDS4(7,21,10,2)", "=VexaNormal(10,2)"},
              {"=VexaSDSN(7,21,10,2,,1,,,,,,,,0,,,)", "=VexaNormal(10,2,VexaCollect())"},
              {"=VexaSDS5(7,31,VexaSDS4(8,21,1,0.1),2,3)", "=VexaTriang(VexaNormal(1,0.1),2,3)"},
              {"=VexaSDSN(7,21,0,1,,,,-1,1,,,,,4,\"A\",,,)", "=VexaNormal(0,1,VexaTruncate(-1,1),VexaIndep(\"A\"))"},
              {"=\"VexaSDS\"&1", "=\"VexaSDS\"&1"}};
  for (const auto& c : back) {
    // The cell is given the sampled text first because RestoreSampledFormula corrects both the
    // string it is handed and the cell at that address; the two are checked separately below.
    sheet.setFormula(0, 2, c.sampled);
    std::string formula = c.sampled;
    bool changed = false;
    EXPECT_EQ(RestoreSampledFormula("'[Model.xlsx]Inputs'!$C$1", formula, changed), 0);
    EXPECT_EQ(formula, c.restored);
    EXPECT_EQ(sheet.formula(0, 2), c.restored);
    EXPECT_EQ(changed, std::string(c.sampled) != c.restored);
  }
}

TEST_F(ScanInHostTest, EscCancelsTheScanAndTheStoreLeavingTheSetEmpty) {
  ASSERT_TRUE(bound_) << boxes_.shown()[0].text;
  vexa::win::testing::ScopedKeyState keys;
  keys.keys().press(vexa::win::Key::Escape);
  EXPECT_EQ(VexaFindInputsAndOutputs(0, 0), 44);

  // The key is not released in between, yet this scan runs to its end: one press cancels one
  // operation. It also fills the set with 7 inputs and 5 outputs, so that the cancelled store
  // below has something to remove.
  ASSERT_EQ(VexaFindInputsAndOutputs(0, 0), 0);
  int32_t inputs = 0, outputs = 0;
  ENGINE(VXK4_GetNumInputsAndOutputs)(Addin().engineHandle, 0, &inputs, &outputs);
  EXPECT_EQ(inputs + outputs, 12);
  keys.keys().press(vexa::win::Key::Escape);
  EXPECT_EQ(StoreInventoryInEngine(Inventory(0), 0), 44);
  ENGINE(VXK4_GetNumInputsAndOutputs)(Addin().engineHandle, 0, &inputs, &outputs);
  EXPECT_EQ(inputs + outputs, 0);
  EXPECT_EQ(application_.statusText(), "");
  // An empty inventory stores an empty model.
  ModelInventory empty;
  EXPECT_EQ(StoreInventoryInEngine(empty, 0), 0);
}

TEST_F(ScanInHostTest, AResultsGraphSourceWithoutOutputBecomesAnOutput) {
  ASSERT_TRUE(bound_) << boxes_.shown()[0].text;
  auto& inputs = *host_.workbook("Model.xlsx")->sheet("Inputs");
  inputs.setFormula(0, 2, "=B1*2");
  host_.workbook("Model.xlsx")->sheet("Results")->setFormula(5, 1, "=VexaResultsGraph(Inputs!C1)");
  ASSERT_EQ(VexaFindInputsAndOutputs(0, 0), 0);
  // The scan edits the user's cell here: a graph needs an output as its source, so VexaOutput() is
  // put in front of the existing formula. The outputs go from five to six.
  EXPECT_EQ(inputs.formula(0, 2), "=VexaOutput()+B1*2");
  EXPECT_EQ(Inventory(0).outputs().size(), 6u);
  int32_t count = 0;
  ENGINE(VXK4_SetGetNumVexaResultsGraphFunctions)(Addin().engineHandle, 0, 1, &count);
  ASSERT_EQ(count, 1);
  char cell[VXK_MODEL_INFO_TEXT_BUFFER] = "";
  int16_t kind = -1;
  int32_t index = -1;
  ENGINE(VXK4_SetGetVexaResultsGraphFunction)(Addin().engineHandle, 0, 1, 0, cell, &kind, &index);
  EXPECT_EQ(std::string(cell), "'[Model.xlsx]Results'!$B$6");
  EXPECT_EQ(kind, 1);
  // The index stored with the graph counts in the inventory's order of outputs, so it can be used
  // directly on outputs(). Column 2 is C, the cell just turned into an output.
  EXPECT_EQ(Inventory(0).outputs()[static_cast<std::size_t>(index)]->cell->column, 2u);
}

TEST_F(ScanInHostTest, AFormulaLongerThanACountedTextIsScannedWhole) {
  ASSERT_TRUE(bound_) << boxes_.shown()[0].text;
  auto& inputs = *host_.workbook("Model.xlsx")->sheet("Inputs");
  std::string zeros;
  while (zeros.size() < 300) zeros += "+0";
  // 16 characters plus 300 give 316, more than the 255 that a length byte can count, but still
  // short enough for a run formula.
  const std::string long_formula = "=VexaNormal(1,1)" + zeros;
  inputs.setFormula(9, 1, long_formula);
  ASSERT_EQ(VexaFindInputsAndOutputs(1, 0), 0);
  EXPECT_TRUE(boxes_.shown().empty());
  EXPECT_EQ(Inventory(1).inputs().size(), 8u);
  const std::string working = inputs.formula(9, 1);  // written whole
  EXPECT_EQ(working.rfind("=VexaSDS", 0), 0u) << working;
  EXPECT_TRUE(working.ends_with(zeros)) << working;
  EndScan(1);
  EXPECT_EQ(inputs.formula(9, 1), long_formula);
}

TEST_F(ScanInHostTest, AWorkbookWithASearchRangeIsScannedOnlyInsideIt) {
  ASSERT_TRUE(bound_) << boxes_.shown()[0].text;
  auto& ranged = host_.addWorkbook("Ranged.xlsx");
  auto& first = ranged.addSheet("S1");
  first.setFormula(0, 0, "=VexaNormal(1,1)");
  first.setFormula(2, 0, "=VexaNormal(2,1)");
  ranged.addSheet("S2").setFormula(0, 0, "=VexaNormal(3,1)");
  // The range takes in A1 and A2 of S1. A3 lies below it and S2 outside it, so of the three inputs
  // only the one in A1 counts. Model.xlsx has no such name and still gives its seven, eight in
  // total.
  ranged.defineName("VexaSearchRange", "=S1!$A$1:$A$2", "S1");
  ASSERT_EQ(VexaFindInputsAndOutputs(0, 0), 0);
  std::vector<std::string> found;
  for (const InventoryInput* input : Inventory(0).inputs())
    if (input->cell->sheet->workbook->name == "Ranged.xlsx") found.push_back(CellFullAddress(*input->cell));
  EXPECT_EQ(found, std::vector<std::string>{"'[Ranged.xlsx]S1'!$A$1"});
  EXPECT_EQ(Inventory(0).inputs().size(), 8u);
}

TEST_F(ScanInHostTest, LabelsAreTextsWithALetterOrDigitAndTypedYears) {
  ASSERT_TRUE(bound_) << boxes_.shown()[0].text;
  auto& sheet = host_.addWorkbook("Labels.xlsx").addSheet("L");
  sheet.setValue(0, 1, vexa::host::Value(std::string("----")));
  sheet.setFormula(0, 2, "=1000+999");
  sheet.setValue(0, 3, vexa::host::Value(2001.0));
  sheet.setValue(1, 0, vexa::host::Value(std::string("  Revenue ")));
  // B2, C2 and D2 share the label "Revenue" on their left and differ only in what stands above:
  // dashes without a letter or digit, a calculated 1999, and a typed 2001. Only the typed year is
  // added to the label.
  for (uint16_t c = 1; c <= 3; ++c) sheet.setFormula(1, c, "=VexaUniform(0,1)");
  const char* const scripts[] = {"Выручка", "名前", "الإيرادات"};
  for (uint32_t r = 0; r < std::size(scripts); ++r) {
    sheet.setValue(2 + r, 0, vexa::host::Value(std::string(scripts[r])));
    sheet.setFormula(2 + r, 1, "=VexaUniform(0,1)");
  }
  // The formula in C1 must have its value of 1999 before labels are looked up; otherwise it would
  // be passed over for being empty and not for being a formula.
  host_.calculateFull();
  for (uint32_t r = 0; r < std::size(scripts); ++r) EXPECT_EQ(FindLabelOfReference(sheet.id(), 2 + r, 1), scripts[r]);
  EXPECT_EQ(FindLabelOfReference(sheet.id(), 1, 1), "Revenue");
  EXPECT_EQ(FindLabelOfReference(sheet.id(), 1, 2), "Revenue");
  EXPECT_EQ(FindLabelOfReference(sheet.id(), 1, 3), "Revenue / 2001");
  // Nothing else in row 1 or column D can serve as a label here, so both halves come from D1
  // itself: each search begins at the cell it is asked about.
  EXPECT_EQ(FindLabelOfReference(sheet.id(), 0, 3), "2001 / 2001");
}

TEST_F(ScanInHostTest, TheFunctionListHoldsEveryFunctionWithItsCellAndLabel) {
  ASSERT_TRUE(bound_) << boxes_.shown()[0].text;
  ASSERT_EQ(VexaFindFuncs(), 0);
  // Twelve formula cells call a "Vexa" function; the statistics sheet is not among them.
  EXPECT_EQ(FunctionsFound(), 12);
  std::vector<char> entry(FunctionStringSize);
  ASSERT_EQ(ENGINE(VXK4_GetFuncStr)(Addin().engineHandle, 0, entry.data()), 0);
  EXPECT_EQ(std::string(entry.data()), "VexaNormal(10,2)|'[Model.xlsx]Inputs'!$B$1|=VexaNormal(10,2)|Cost|Y");

  // An accelerated run keeps each entry for the workers; a worker rebuilds the list from them unscanned.
  SetAcceleratedScan(true);
  ASSERT_EQ(VexaFindFuncs(), 0);
  SetAcceleratedScan(false);
  ASSERT_EQ(WorkerFunctionEntries().size(), 12u);
  EXPECT_EQ(WorkerFunctionEntries()[0], "Vexa\t=VexaNormal(10,2)\t'[Model.xlsx]Inputs'!$B$1\tCost");
  // Cutting the kept entries to one makes the two sources distinguishable: a worker that scanned
  // the workbooks again would list twelve functions, while one that uses the entries has nothing
  // at index 1.
  WorkerFunctionEntries().resize(1);
  Addin().workerMode = true;
  const int16_t status = VexaFindFuncs();
  // Worker mode is switched off before the status is asserted, so that a failure cannot leave it
  // on for the teardown and the tests after this one.
  Addin().workerMode = false;
  ASSERT_EQ(status, 0);
  EXPECT_EQ(ENGINE(VXK4_GetFuncStr)(Addin().engineHandle, 1, entry.data()), -1);
  ASSERT_EQ(ENGINE(VXK4_GetFuncStr)(Addin().engineHandle, 0, entry.data()), 0);
  EXPECT_EQ(std::string(entry.data()), "VexaNormal(10,2)|'[Model.xlsx]Inputs'!$B$1|=VexaNormal(10,2)|Cost|Y");
}

}  // namespace
}  // namespace kestra
