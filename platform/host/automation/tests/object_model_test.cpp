// The object model called in this process, as a client's calls reach it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "test_macros.h"
#include "vexa/automation/dispatch.h"
#include "vexa/automation/errors.h"
#include "vexa/excelserver/excel_server.h"
#include "vexa/files/workbook_file.h"
#include "vexa/win/testing.h"

namespace vexa::excelserver {
namespace {

using automation::AutomationError;
using automation::byRef;
using automation::call;
using automation::Dispatch;
using automation::get;
using automation::put;
using automation::Variant;
using automation::VariantArray;

// The low 16 bits carry the Excel number, 0x3EC being 1004. The cast is needed because the literal
// exceeds the largest int32_t, and the result is negative.
constexpr int32_t Error1004 = int32_t(0x800A03EC);
constexpr int32_t ErrorNA = int32_t(0x800A07FA);     // 2042
constexpr int32_t ErrorDiv0 = int32_t(0x800A07D7);   // 2007
constexpr int32_t ErrorValue = int32_t(0x800A07DF);  // 2015

// Runs the action and hands back its automation error for inspection. If nothing is thrown the
// result has code 0, so a comparison with an expected error code fails. Exceptions of other types
// pass through and fail the test.
AutomationError errorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const AutomationError& error) {
    return error;
  }
  return AutomationError(0, "no error");
}

// Gives an empty pointer for an empty object reference, so tests that dereference the result
// depend on the call having returned an object.
std::shared_ptr<Dispatch> object(const Variant& value) { return value.toObject(); }

// Gives each test its own host, macros and application with one new workbook, Book1, already
// active. The tests reach them through get, put and call with member names, the way a client does.
class ObjectModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Quit is observed through this callback, which just counts, so the test process keeps
    // running.
    application_ = makeApplication(host_, macros_, [this] { ++quits_; });
    // Adding the book through the object model also activates it, which the unqualified Range
    // calls of the tests rely on.
    book_ = object(call(*object(get(app(), "Workbooks")), "Add"));
  }

  Dispatch& app() { return *application_; }
  // Resolved against the sheet that is active at the moment of the call. After a test opens
  // another workbook, the same address means a cell in that one.
  std::shared_ptr<Dispatch> range(const char* address) { return object(get(app(), "Range", {address})); }

  // Creates the folder but not the file, so a test can also use the path as one that does not
  // exist. Process id and test name in the folder name keep tests that run at the same time apart.
  std::filesystem::path temporaryFile(const std::string& name) {
    const auto folder =
        std::filesystem::temp_directory_path() / ("excelserver-" + std::to_string(::getpid()) + "-" +
                                                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(folder);
    // The same folder is recorded once per call; removing it a second time does no harm, as
    // remove_all accepts a path that is gone.
    folders_.push_back(folder);
    return folder / name;
  }

  void TearDown() override {
    for (const auto& folder : folders_) std::filesystem::remove_all(folder);
  }

  // Members are destroyed in reverse order, so the book and the application go before the macros
  // and the host they were built on. Keep these two declared first.
  host::Host host_;
  testing::TestMacros macros_;
  int quits_ = 0;
  std::shared_ptr<Dispatch> application_;
  std::shared_ptr<Dispatch> book_;
  std::vector<std::filesystem::path> folders_;
};

// Follows two workbooks through their life: Book1 is saved as a copy, the copy is opened, found
// again, and closed without saving, and then Book1 is closed with saving. Counts and the active
// workbook are checked along the way.
TEST_F(ObjectModelTest, WorkbooksAddOpenSaveAndClose) {
  auto workbooks = object(get(app(), "Workbooks"));
  EXPECT_EQ(get(*book_, "Name"), Variant("Book1"));
  EXPECT_EQ(get(*object(get(*book_, "Worksheets")), "Count"), Variant(int32_t(3)));
  EXPECT_EQ(get(*workbooks, "Count"), Variant(int32_t(1)));
  // Names are found without regard to case, and the same workbook gives the same object whether
  // reached by name, by position or as the active one.
  EXPECT_TRUE(automation::sameObject(object(get(*workbooks, "Item", {"book1"})), book_));
  EXPECT_TRUE(automation::sameObject(object(get(app(), "Workbooks", {1})), book_));
  EXPECT_TRUE(automation::sameObject(object(get(app(), "ActiveWorkbook")), book_));
  // With one open book, position 2 is just past the end.
  EXPECT_EQ(errorOf([&] { get(*workbooks, "Item", {2}); }).code(), automation::codes::BadIndex);
  EXPECT_EQ(errorOf([&] { get(*workbooks, "Item", {"Nothing.xlsx"}); }).code(), automation::codes::BadIndex);

  put(*range("A1"), "Value", Variant(41.5));
  const auto file = temporaryFile("Saved Model.xlsx");
  call(*book_, "SaveCopyAs", {file.string()});
  const auto opened = object(call(*workbooks, "Open", {file.string(), 0, 1}));
  EXPECT_EQ(get(*opened, "Name"), Variant("Saved Model.xlsx"));
  EXPECT_EQ(get(*opened, "FullName"), Variant(file.string()));
  EXPECT_EQ(get(*opened, "Path"), Variant(file.parent_path().string()));
  // 51 is xlOpenXMLWorkbook, the result for ".xlsx".
  EXPECT_EQ(get(*opened, "FileFormat"), Variant(int32_t(51)));
  EXPECT_TRUE(automation::sameObject(object(get(app(), "ActiveWorkbook")), opened));
  // Open activated the copy, so this reads its A1 and shows that the value went through the file.
  EXPECT_EQ(get(*range("A1"), "Value"), Variant(41.5));
  // Opening the same file again gives the open workbook.
  EXPECT_TRUE(automation::sameObject(object(call(*workbooks, "Open", {file.string()})), opened));

  call(*opened, "Close", {false});
  EXPECT_EQ(get(*workbooks, "Count"), Variant(int32_t(1)));
  // The client still holds the object, but its workbook is closed, and the check in the object
  // turns the call into an error.
  EXPECT_EQ(errorOf([&] { get(*opened, "Name"); }).code(), Error1004);
  // The path is only composed, not created, so the host's failure to open it comes back as 1004.
  EXPECT_EQ(errorOf([&] { call(*workbooks, "Open", {temporaryFile("missing.xlsx").string()}); }).code(), Error1004);

  // Close with SaveChanges writes the file under the name given.
  const auto closedFile = temporaryFile("closed.xlsx");
  call(*book_, "Close", {true, closedFile.string()});
  EXPECT_EQ(get(*workbooks, "Count"), Variant(int32_t(0)));
  EXPECT_TRUE(std::filesystem::exists(closedFile));
  // Having no active workbook is an empty reference, whereas asking for a range without one, on
  // the next line, is an error.
  EXPECT_EQ(get(app(), "ActiveWorkbook").toObject(), nullptr);
  EXPECT_EQ(errorOf([&] { get(app(), "Range", {"A1"}); }).code(), Error1004);
}

// Covers what goes into cells and what comes out: single values, formulas, blocks, arrays and
// errors, then the switch to manual calculation. Later steps build on the cells filled earlier, so
// their order matters.
TEST_F(ObjectModelTest, FormulasAndValuesOfCellsAndBlocks) {
  put(*range("A1"), "Value", Variant(2));
  put(*range("A2"), "Formula", Variant("=A1*3"));
  EXPECT_EQ(get(*range("A2"), "Value"), Variant(6.0));
  EXPECT_EQ(get(*range("A2"), "Formula"), Variant("=A1*3"));
  // Formula of a constant gives its text, while Value gives the number.
  EXPECT_EQ(get(*range("A1"), "Formula"), Variant("2"));
  EXPECT_EQ(get(*range("C9"), "Value"), Variant());

  // One formula for a block moves with each cell; a block reads as a 1-based 2-D array (rows, columns).
  put(*range("B1:B2"), "Formula", Variant("=A1+1"));
  const Variant block = get(*range("A1:B2"), "Value");
  ASSERT_EQ(block.type(), automation::VariantType::Array);
  EXPECT_EQ(block.array().bounds(), (std::vector<automation::ArrayBound>{{1, 2}, {1, 2}}));
  EXPECT_EQ(block.array().at({1, 2}), Variant(3.0));
  // B2 received =A2+1, and A2 is 2*3 = 6, so the result is 7. Were the formula not adjusted per
  // cell, B2 would show 3 like B1.
  EXPECT_EQ(block.array().at({2, 2}), Variant(7.0));
  EXPECT_EQ(get(*range("B1:B2"), "Formula").array().at({2, 1}), Variant("=A2+1"));

  // An array fills a block; text is entered as typed.
  VariantArray values({{1, 1}, {1, 3}});
  values.at({1, 1}) = Variant("12");
  values.at({1, 2}) = Variant(true);
  values.at({1, 3}) = Variant("=D3&\"x\"");
  put(*range("D3:F3"), "Value", Variant(values));
  // The text "12" was entered as if typed and became a number, yet joining it with "x" in F3 gives
  // "12x" without decimals.
  EXPECT_EQ(get(*range("D3"), "Value"), Variant(12.0));
  EXPECT_EQ(get(*range("E3"), "Value"), Variant(true));
  EXPECT_EQ(get(*range("F3"), "Value"), Variant("12x"));

  // Error values travel as Excel's error variants.
  put(*range("G1"), "Formula", Variant("=1/0"));
  put(*range("G2"), "Formula", Variant("=NA()"));
  EXPECT_EQ(get(*range("G1"), "Value"), Variant::error(ErrorDiv0));
  EXPECT_EQ(get(*range("G2"), "Value"), Variant::error(ErrorNA));
  EXPECT_EQ(get(*range("G2"), "Formula"), Variant("=NA()"));
  // An incomplete formula is refused when it is set, unlike =1/0, which is valid and yields an
  // error value.
  EXPECT_EQ(errorOf([&] { put(*range("G3"), "Formula", Variant("=SUM(1,")); }).code(), Error1004);

  // Manual calculation: values follow only after Calculate.
  put(app(), "Calculation", Variant(int32_t(-4135)));
  EXPECT_EQ(get(app(), "Calculation"), Variant(int32_t(-4135)));
  put(*range("A1"), "Value", Variant(10));
  // A1 is already 10, but A2 keeps 6 until Calculate runs and gives 10*3 = 30.
  EXPECT_EQ(get(*range("A2"), "Value"), Variant(6.0));
  call(app(), "Calculate");
  EXPECT_EQ(get(*range("A2"), "Value"), Variant(30.0));
  put(app(), "Calculation", Variant(int32_t(-4105)));
  // 7 is not among the accepted calculation modes.
  EXPECT_EQ(errorOf([&] { put(app(), "Calculation", Variant(int32_t(7))); }).code(), Error1004);
}

// Formula always speaks the English notation and FormulaLocal the one of the host's settings; both
// describe the same stored formula.
TEST_F(ObjectModelTest, FormulaLocalUsesTheInternationalSettings) {
  host::InternationalSettings german;
  german.decimalSeparator = ',';
  german.listSeparator = ';';
  german.thousandsSeparator = '.';
  german.arrayColumnSeparator = '.';
  german.arrayRowSeparator = ';';
  host_.setInternational(german);
  // Here the comma is the decimal sign and the semicolon parts the arguments, so this is 1.5 + 2 =
  // 3.5. Read in English notation the same characters would mean something else.
  put(*range("A1"), "FormulaLocal", Variant("=SUM(1,5;2)"));
  EXPECT_EQ(get(*range("A1"), "Formula"), Variant("=SUM(1.5,2)"));
  EXPECT_EQ(get(*range("A1"), "FormulaLocal"), Variant("=SUM(1,5;2)"));
  EXPECT_EQ(get(*range("A1"), "Value"), Variant(3.5));
  put(*range("A2"), "Value", Variant(0.25));
  EXPECT_EQ(get(*range("A2"), "FormulaLocal"), Variant("0,25"));
  // Index 3 is the decimal separator, 5 the list separator and 14 the array column separator, each
  // taken from the settings made above.
  EXPECT_EQ(get(app(), "International", {3}), Variant(","));
  EXPECT_EQ(get(app(), "International", {5}), Variant(";"));
  EXPECT_EQ(get(app(), "International", {14}), Variant("."));
}

// Uses the block B2:D5, four rows by three columns, because it starts away from A1: an index
// counted from the sheet's corner instead of the block's would give a different address.
TEST_F(ObjectModelTest, AddressesCellsRowsAndColumns) {
  const auto block = range("B2:D5");
  EXPECT_EQ(call(*block, "Address"), Variant("$B$2:$D$5"));
  EXPECT_EQ(call(*block, "Address", {false, false}), Variant("B2:D5"));
  // -4150 asks for R1C1 notation; 1, used on the next call, asks for A1 notation, with the fourth
  // argument adding book and sheet.
  EXPECT_EQ(call(*block, "Address", {true, true, int32_t(-4150)}), Variant("R2C2:R5C4"));
  EXPECT_EQ(call(*block, "Address", {true, true, 1, true}), Variant("[Book1]Sheet1!$B$2:$D$5"));
  // Offsets are counted from the A1 passed last: B2 lies one row and one column away, D5 four rows
  // and three columns.
  EXPECT_EQ(call(*block, "Address", {false, false, int32_t(-4150), false, Variant(range("A1"))}),
            Variant("R[1]C[1]:R[4]C[3]"));
  EXPECT_EQ(get(*block, "Count"), Variant(int32_t(12)));
  EXPECT_EQ(get(*object(get(*block, "Rows")), "Count"), Variant(int32_t(4)));
  EXPECT_EQ(get(*object(get(*block, "Columns")), "Count"), Variant(int32_t(3)));
  EXPECT_EQ(call(*object(get(*block, "Cells", {2, 3})), "Address"), Variant("$D$3"));
  // A column letter counts within the block too: "B" is its second column, which is C on the
  // sheet.
  EXPECT_EQ(call(*object(get(*block, "Cells", {1, "B"})), "Address"), Variant("$C$2"));
  // A single index runs along the rows: with three cells a row, the fifth is the second cell of
  // the second row, C3.
  EXPECT_EQ(call(*object(get(*block, "Item", {5})), "Address"), Variant("$C$3"));
  EXPECT_EQ(call(*object(get(*block, "Rows", {2})), "Address"), Variant("$B$3:$D$3"));
  EXPECT_EQ(call(*object(get(*block, "EntireRow")), "Address"), Variant("$2:$5"));
  // Entire rows are counted as rows, giving 4, not as cells.
  EXPECT_EQ(get(*object(get(*block, "EntireRow")), "Count"), Variant(int32_t(4)));
  EXPECT_EQ(call(*object(get(app(), "Range", {"a1", "c2"})), "Address"), Variant("$A$1:$C$2"));
  // The corners may come in either order; the result is put into top-left to bottom-right form.
  EXPECT_EQ(call(*object(get(app(), "Range", {Variant(range("C3")), Variant(range("A1"))})), "Address"),
            Variant("$A$1:$C$3"));
  // Indexes may point outside the block, but five rows up from there lies above the sheet's first
  // row.
  EXPECT_EQ(errorOf([&] { get(*block, "Cells", {-5, 1}); }).code(), Error1004);
  EXPECT_EQ(errorOf([&] { get(app(), "Range", {"not a reference"}); }).code(), Error1004);

  const auto sheet = object(get(*book_, "Worksheets", {"Sheet2"}));
  const auto cell = object(get(*sheet, "Cells", {3, 2}));
  put(*cell, "Value", Variant("on sheet 2"));
  EXPECT_EQ(call(*cell, "Address", {true, true, 1, true}), Variant("[Book1]Sheet2!$B$3"));
  // Getting from a cell back to its sheet yields the object already handed out, not a second one
  // for the same sheet.
  EXPECT_TRUE(automation::sameObject(object(get(*cell, "Worksheet")), sheet));
  EXPECT_EQ(get(*object(get(app(), "Range", {"Sheet2!B3"})), "Value"), Variant("on sheet 2"));
}

// Checks Evaluate with expressions, references and array constants, then defines names at workbook
// and sheet level and uses them in expressions. The active sheet stays Sheet1, so A1 refers to the
// 4 entered first.
TEST_F(ObjectModelTest, EvaluateAndNames) {
  put(*range("A1"), "Value", Variant(4));
  EXPECT_EQ(call(app(), "Evaluate", {"=A1*2"}), Variant(8.0));
  EXPECT_EQ(call(app(), "Evaluate", {"A1+1"}), Variant(5.0));
  // Text that cannot be parsed gives an error value as the result; the call itself does not fail.
  EXPECT_EQ(call(app(), "Evaluate", {"=1+"}), Variant::error(ErrorValue));
  // Text that is a plain reference evaluates to a range object, not to the cells' values.
  const auto evaluated = object(call(app(), "Evaluate", {"Sheet1!A1:B2"}));
  ASSERT_NE(evaluated, nullptr);
  EXPECT_EQ(call(*evaluated, "Address"), Variant("$A$1:$B$2"));
  const Variant array = call(app(), "Evaluate", {"{1,2;3,4}"});
  EXPECT_EQ(array.array().at({2, 1}), Variant(3.0));

  const auto names = object(get(*book_, "Names"));
  const auto setting = object(call(*names, "Add", {"VexaHasSettings", "=TRUE"}));
  call(*names, "Add", {"Inputs", Variant(range("A1:A3"))});
  // The reference is passed as the tenth argument, in R1C1 notation, with the eight between left
  // missing. It reads back in A1 notation as =$A$1.
  call(*names, "Add",
       {"Trial", Variant::missing(), Variant::missing(), Variant::missing(), Variant::missing(), Variant::missing(),
        Variant::missing(), Variant::missing(), Variant::missing(), "=R1C1"});
  EXPECT_EQ(get(*names, "Count"), Variant(int32_t(3)));
  EXPECT_EQ(get(*object(get(*names, "Item", {"inputs"})), "RefersTo"), Variant("=Sheet1!$A$1:$A$3"));
  EXPECT_EQ(get(*object(get(*names, "Item", {"Trial"})), "RefersTo"), Variant("=$A$1"));
  EXPECT_EQ(get(*object(get(*names, "Item", {"Inputs"})), "RefersToR1C1"), Variant("=Sheet1!R1C1:R3C1"));
  EXPECT_EQ(call(app(), "Evaluate", {"'Book1'!VexaHasSettings"}), Variant(true));
  // Inputs covers A1:A3, of which only A1 is filled, so the sum is 4.
  EXPECT_EQ(call(app(), "Evaluate", {"SUM(Inputs)"}), Variant(4.0));
  put(*setting, "RefersTo", Variant("=FALSE"));
  EXPECT_EQ(call(app(), "Evaluate", {"VexaHasSettings"}), Variant(false));
  call(*setting, "Delete");
  EXPECT_EQ(get(*names, "Count"), Variant(int32_t(2)));
  // The object for a deleted name remains in the client's hands, and using it is an error.
  EXPECT_EQ(errorOf([&] { get(*setting, "RefersTo"); }).code(), Error1004);

  // A sheet's names.
  const auto sheet = object(get(*book_, "Worksheets", {1}));
  call(*object(get(*sheet, "Names")), "Add", {"Local", "=Sheet1!$B$1"});
  EXPECT_EQ(get(*object(get(*sheet, "Names")), "Count"), Variant(int32_t(1)));
  // A sheet's name is reachable from the workbook's collection under its qualified form.
  EXPECT_EQ(get(*object(get(*names, "Item", {"Sheet1!Local"})), "Name"), Variant("Sheet1!Local"));
  EXPECT_EQ(call(*sheet, "Evaluate", {"ROWS(Inputs)"}), Variant(3.0));
}

// A sheet's name is written before a name of its scope as a formula would write it: quoted where it would read
// as a reference or holds a blank or an apostrophe, and the written text finds the name again.
TEST_F(ObjectModelTest, NamesOfASheetAreQualifiedAsAFormulaWritesTheSheet) {
  // R1C1, A1, xfd9 and rc could be read as references and 2024 as a number, so they are quoted.
  // Letters of other scripts alone need no quotes, a blank does, and an apostrophe is doubled
  // within them.
  const struct {
    const char* sheet;
    const char* qualified;
  } cases[] = {
      {"Inputs_2", "Inputs_2!Local"},   {"R1C1", "'R1C1'!Local"},       {"A1", "'A1'!Local"},
      {"xfd9", "'xfd9'!Local"},         {"rc", "'rc'!Local"},           {"2024", "'2024'!Local"},
      {"My Sheet", "'My Sheet'!Local"}, {"Bob's", "'Bob''s'!Local"},    {"Продажи", "Продажи!Local"},
      {"名前 表", "'名前 表'!Local"},   {"Größe-ñ", "'Größe-ñ'!Local"},
  };
  const auto names = object(get(*book_, "Names"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sheet);
    // A new sheet per case lets the name Local be defined again each time, since each definition
    // belongs to its own sheet.
    const auto sheet = object(call(*object(get(*book_, "Worksheets")), "Add"));
    put(*sheet, "Name", Variant(c.sheet));
    const auto local = object(get(*sheet, "Names"));
    call(*local, "Add", {"Local", "=1"});
    EXPECT_EQ(get(*object(get(*local, "Item", {1})), "Name"), Variant(c.qualified));
    // Looks the written form up in the workbook's collection, which shows that the quoting is also
    // understood when read.
    EXPECT_EQ(get(*object(get(*names, "Item", {c.qualified})), "RefersTo"), Variant("=1"));
  }
}

// Names in any script are defined, used and written by SaveCopyAs, and come back when the copy is opened.
TEST_F(ObjectModelTest, NamesOfAnyScriptAreSavedWithTheBook) {
  const auto names = object(get(*book_, "Names"));
  const char* const defined[] = {"Größe_ñ", "Выручка", "名前", "الإيرادات"};
  for (size_t i = 0; i < std::size(defined); ++i) {
    const std::string cell = "A" + std::to_string(i + 1);
    put(*range(cell.c_str()), "Value", Variant(double(i + 1)));
    // Splits an address such as "A3" after its first character to build "=Sheet1!$A$3". That works
    // because the column is a single letter.
    call(*names, "Add", {defined[i], "=Sheet1!$" + cell.substr(0, 1) + "$" + cell.substr(1)});
  }
  // The cells hold 1 to 4 in the order of the names, so this is 1 + 2*3 + 4 = 11.
  EXPECT_EQ(call(app(), "Evaluate", {"Größe_ñ+Выручка*名前+الإيرادات"}), Variant(11.0));
  const auto file = temporaryFile("scripts.xlsx");
  call(*book_, "SaveCopyAs", {file.string()});
  const files::WorkbookFile saved = files::readWorkbookFile(file);
  // An assertion, because the loop below indexes saved.names by the position in the defined list.
  ASSERT_EQ(saved.names.size(), std::size(defined));
  for (size_t i = 0; i < std::size(defined); ++i) EXPECT_EQ(saved.names[i].name, defined[i]);
  const auto opened = object(call(*object(get(app(), "Workbooks")), "Open", {file.string()}));
  EXPECT_EQ(get(*object(get(*opened, "Names")), "Count"), Variant(int32_t(4)));
  // The third name refers to A3, which holds 3. The file name in quotes directs the lookup to the
  // reopened copy.
  EXPECT_EQ(call(app(), "Evaluate", {"'scripts.xlsx'!名前"}), Variant(3.0));
}

// Each setting is read at its start value, changed and read again, so a default that differs or a
// change that is lost shows up under the property's name.
TEST_F(ObjectModelTest, ApplicationSettings) {
  struct Case {
    const char* property;
    Variant initial;
    Variant changed;
  };
  const Case cases[] = {
      {"Visible", Variant(false), Variant(true)},
      {"DisplayAlerts", Variant(true), Variant(false)},
      {"ScreenUpdating", Variant(true), Variant(false)},
      {"CalculateBeforeSave", Variant(true), Variant(false)},
      {"WindowState", Variant(int32_t(-4143)), Variant(int32_t(-4140))},
      {"StatusBar", Variant(false), Variant("VEXA : loading")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.property);
    EXPECT_EQ(get(app(), c.property), c.initial);
    put(app(), c.property, c.changed);
    EXPECT_EQ(get(app(), c.property), c.changed);
  }
  // False hands the status bar back; afterwards it reads False and not the last text.
  put(app(), "StatusBar", Variant(false));
  EXPECT_EQ(get(app(), "StatusBar"), Variant(false));
  EXPECT_EQ(errorOf([&] { put(app(), "WindowState", Variant(int32_t(3))); }).code(), Error1004);

  const auto window = object(get(app(), "ActiveWindow"));
  // The window has its own state, starting as maximized (-4137), separate from the application's,
  // which the loop has just set to minimized (-4140).
  EXPECT_EQ(get(*window, "WindowState"), Variant(int32_t(-4137)));
  put(*window, "WindowState", Variant(int32_t(-4143)));
  // ActiveWindow is fetched again here, so the state must survive beyond the object obtained in
  // the first call.
  EXPECT_EQ(get(*object(get(app(), "ActiveWindow")), "WindowState"), Variant(int32_t(-4143)));

  EXPECT_EQ(get(app(), "Version"), Variant("9.0"));
  EXPECT_EQ(get(app(), "International", {12}), Variant("{"));
  EXPECT_EQ(get(app(), "International", {34}), Variant(false));
  // An index outside the supported ones gives the bad index code, not 1004.
  EXPECT_EQ(errorOf([&] { get(app(), "International", {46}); }).code(), automation::codes::BadIndex);
  EXPECT_TRUE(automation::sameObject(object(get(*book_, "Application")), application_));
  EXPECT_EQ(errorOf([&] { get(app(), "NoSuchMember"); }).code(), automation::codes::MemberNotFound);

  call(app(), "Quit");
  EXPECT_EQ(quits_, 1);
}

// Run takes the macro's name first and its arguments after it. The test covers what the macros
// return, what they write back through references, the limit on arguments, and how a missing macro
// differs from a failing one.
TEST_F(ObjectModelTest, RunPassesArgumentsAndReturnsByReference) {
  // Only the numbers count towards the sum: 1 + 2.5 = 3.5, with the text and the logical value
  // passed over.
  EXPECT_EQ(call(app(), "Run", {"Sum", 1, 2.5, "x", true}), Variant(3.5));
  Variant first("left");
  Variant second(7);
  EXPECT_EQ(call(app(), "Run", {"Swap", byRef(first), byRef(second)}), Variant(2.0));
  // Values written back arrive in the macro side's number type, so the integer 7 comes back as the
  // double 7.0.
  EXPECT_EQ(first, Variant(7.0));
  EXPECT_EQ(second, Variant("left"));
  Variant amount(3);
  Variant factor(int16_t(2));
  EXPECT_EQ(call(app(), "Run", {"Scale", byRef(amount), byRef(factor)}), Variant(true));
  EXPECT_EQ(amount, Variant(6.0));
  EXPECT_EQ(factor, Variant(int16_t(2)));  // unchanged arguments keep their kind
  // The range arrives as cells: four rows by three columns make 12.
  EXPECT_EQ(call(app(), "Run", {"CellCount", Variant(range("A1:C4"))}), Variant(12.0));

  // Up to 30 arguments.
  Dispatch& application = app();
  auto sumOf = [&](int count) {
    // One slot more than the number of arguments, since slot 0 holds the macro's name.
    std::vector<automation::Argument> args(std::size_t(count) + 1);
    args[0].value = Variant("Sum");
    for (int i = 1; i <= count; ++i) args[std::size_t(i)].value = Variant(i);
    return application.invoke("Run", automation::CallKind::Method, args);
  };
  EXPECT_EQ(sumOf(0), Variant(0.0));
  // The numbers 1 to 30 add up to 30*31/2 = 465; one more argument is refused by count.
  EXPECT_EQ(sumOf(30), Variant(465.0));
  EXPECT_EQ(errorOf([&] { sumOf(31); }).code(), automation::codes::BadParameterCount);

  // Both failures have code 1004, so only the description tells a macro that was not found from
  // one that ran and failed.
  const AutomationError unknown = errorOf([&] { call(app(), "Run", {"Book9.xla!Missing"}); });
  EXPECT_EQ(unknown.code(), Error1004);
  EXPECT_NE(unknown.description().find("Cannot run the macro 'Book9.xla!Missing'"), std::string::npos);
  const AutomationError failed = errorOf([&] { call(app(), "Run", {"Fail"}); });
  EXPECT_EQ(failed.code(), Error1004);
  EXPECT_NE(failed.description().find("the macro failed"), std::string::npos);

  // 1 selects Auto_Open; the last recorded name shows that it was asked for in this workbook.
  call(*book_, "RunAutoMacros", {1});
  EXPECT_EQ(macros_.autoOpenRuns, 1);
  EXPECT_EQ(macros_.ran.back(), "[Book1]Auto_Open");
}

// Protection works together with the Locked property: cells start out locked, and only those
// unlocked beforehand accept changes while the sheet is protected.
TEST_F(ObjectModelTest, ProtectedSheetsRefuseLockedCells) {
  const auto sheet = object(get(app(), "ActiveSheet"));
  put(*range("B2"), "Locked", Variant(false));
  EXPECT_EQ(get(*range("B2"), "Locked"), Variant(false));
  // A1 is locked and B2 is not, so the block has no single answer and reads as null.
  EXPECT_EQ(get(*range("A1:B2"), "Locked"), Variant::null());
  call(*sheet, "Protect");
  EXPECT_EQ(get(*sheet, "ProtectContents"), Variant(true));
  EXPECT_EQ(errorOf([&] { put(*range("A1"), "Value", Variant(1)); }).code(), Error1004);
  put(*range("B2"), "Formula", Variant("=1+1"));
  EXPECT_EQ(get(*range("B2"), "Value"), Variant(2.0));
  call(*sheet, "Unprotect");
  put(*range("A1"), "Value", Variant(1));

  call(*sheet, "Protect", {"secret"});
  // A wrong password must leave the protection on; the next call then removes it with the right
  // one.
  EXPECT_EQ(errorOf([&] { call(*sheet, "Unprotect", {"wrong"}); }).code(), Error1004);
  call(*sheet, "Unprotect", {"secret"});
  EXPECT_EQ(get(*sheet, "ProtectContents"), Variant(false));
}

// Takes a sheet from being added to being deleted, then an add-in from being listed to being
// loaded and unloaded.
TEST_F(ObjectModelTest, WorksheetsAndAddIns) {
  const auto sheets = object(get(*book_, "Worksheets"));
  const auto added = object(call(*sheets, "Add"));
  // The book starts with Sheet1 to Sheet3, so the first free name is Sheet4.
  EXPECT_EQ(get(*added, "Name"), Variant("Sheet4"));
  EXPECT_EQ(get(*sheets, "Count"), Variant(int32_t(4)));
  EXPECT_TRUE(automation::sameObject(object(get(app(), "ActiveSheet")), added));
  // False is set, and 0, the hidden value, is read: the property gives the numeric constant and
  // not a logical value.
  put(*added, "Visible", Variant(false));
  EXPECT_EQ(get(*added, "Visible"), Variant(int32_t(0)));
  put(*added, "Visible", Variant(int32_t(-1)));
  EXPECT_EQ(get(*added, "Visible"), Variant(int32_t(-1)));
  EXPECT_EQ(get(*object(get(*sheets, "Item", {2})), "Name"), Variant("Sheet2"));
  put(*added, "Name", Variant("Correlations"));
  EXPECT_EQ(get(*object(get(*sheets, "Item", {"correlations"})), "Name"), Variant("Correlations"));
  // Another sheet already has this name, so the rename is refused.
  EXPECT_EQ(errorOf([&] { put(*added, "Name", Variant("Sheet1")); }).code(), Error1004);
  call(*added, "Delete");
  EXPECT_EQ(get(*sheets, "Count"), Variant(int32_t(3)));
  EXPECT_EQ(errorOf([&] { get(*added, "Name"); }).code(), Error1004);

  const auto addinFile = temporaryFile("Tools.xll");
  // Only the file's existence matters for adding it; its content is not a real library, as the
  // test macros merely record what they are asked to load.
  std::ofstream(addinFile) << "add-in";
  const auto addins = object(get(app(), "AddIns"));
  EXPECT_EQ(get(*addins, "Count"), Variant(int32_t(0)));
  const auto addin = object(call(*addins, "Add", {addinFile.string(), false}));
  EXPECT_EQ(get(*addin, "Name"), Variant("Tools.xll"));
  EXPECT_EQ(get(*addin, "FullName"), Variant(addinFile.string()));
  // Adding puts the file on the list without loading it. Setting Installed to True loads it, and
  // False unloads it while the entry remains.
  EXPECT_EQ(get(*addin, "Installed"), Variant(false));
  put(*addin, "Installed", Variant(true));
  EXPECT_EQ(macros_.loaded, std::vector<std::filesystem::path>{addinFile});
  EXPECT_EQ(get(*object(get(app(), "AddIns", {"tools.xll"})), "Installed"), Variant(true));
  put(*addin, "Installed", Variant(false));
  EXPECT_TRUE(macros_.loaded.empty());
  EXPECT_EQ(get(*addins, "Count"), Variant(int32_t(1)));
  EXPECT_EQ(errorOf([&] { call(*addins, "Add", {temporaryFile("none.xll").string()}); }).code(), Error1004);
}

// Each sheet keeps the cells selected on it; selecting cells on another sheet activates that sheet.
TEST_F(ObjectModelTest, SelectionFollowsSelectOnEachSheet) {
  // Fetches Selection anew on each use and includes book and sheet in the address, so a selection
  // on the wrong sheet is noticed.
  const auto selected = [&] { return call(*object(get(app(), "Selection")), "Address", {true, true, 1, true}); };
  EXPECT_EQ(selected(), Variant("[Book1]Sheet1!$A$1")) << "a sheet nobody worked in has A1 selected";
  EXPECT_EQ(call(*range("B2:B5"), "Select"), Variant(true));
  EXPECT_EQ(selected(), Variant("[Book1]Sheet1!$B$2:$B$5"));

  const auto sheet2 = object(get(*book_, "Worksheets", {"Sheet2"}));
  call(*object(get(*sheet2, "Range", {"C1:D3"})), "Select");
  EXPECT_EQ(get(*object(get(app(), "ActiveSheet")), "Name"), Variant("Sheet2"));
  EXPECT_EQ(selected(), Variant("[Book1]Sheet2!$C$1:$D$3"));

  // Only activates Sheet1 without selecting anything, so its earlier B2:B5 has to come back by
  // itself.
  call(*object(get(*book_, "Worksheets", {"Sheet1"})), "Activate");
  EXPECT_EQ(selected(), Variant("[Book1]Sheet1!$B$2:$B$5"));
  put(*object(get(app(), "Selection")), "Value", Variant(7.0));
  EXPECT_EQ(get(*range("B5"), "Value"), Variant(7.0)) << "the selection is a range like any other";
}

// InputBox asks through the input-box service: Type 8 answers the cells the text names (Cancel is False), and
// a text that names none is refused in a box and asked again; no Type answers the text itself.
TEST_F(ObjectModelTest, InputBoxAnswersTextOrTheCellsItNames) {
  // These stand in for the dialogs while they are in scope: input boxes take queued answers, and
  // both kinds record what was shown.
  win::testing::ScriptedInputBoxes inputs;
  win::testing::ScriptedMessageBoxes boxes;
  const Variant missing = Variant::missing();
  const auto ask = [&](const Variant& offered, int32_t type) {
    // Type is the eighth argument, after prompt, title, default and four that are left missing.
    return call(app(), "InputBox", {"Which cells?", "Data", offered, missing, missing, missing, missing, type});
  };
  call(*range("A1:A4"), "Select");

  struct Case {
    const char* typed;
    const char* cells;  // the answer's external address; null for False
  };
  for (const Case& c : {Case{"C2:C9", "[Book1]Sheet1!$C$2:$C$9"}, Case{"=Sheet2!$B$1:$B$3", "[Book1]Sheet2!$B$1:$B$3"},
                        Case{"[Book1]Sheet3!E5", "[Book1]Sheet3!$E$5"}, Case{"", nullptr}}) {
    // Must be queued before the call, which returns only once it has its answer.
    inputs.queueAnswer(c.typed);
    const Variant answer = ask(get(app(), "Selection"), 8);
    if (!c.cells) {
      EXPECT_EQ(answer, Variant(false)) << "Cancel";
      continue;
    }
    // An assertion, since the address can be read only if the answer is an object.
    ASSERT_EQ(answer.type(), automation::VariantType::Object) << c.typed;
    EXPECT_EQ(call(*object(answer), "Address", {true, true, 1, true}), Variant(c.cells)) << c.typed;
  }
  ASSERT_EQ(inputs.shown().size(), 4u);
  EXPECT_EQ(inputs.shown().front().prompt, "Which cells?");
  EXPECT_EQ(inputs.shown().front().title, "Data");
  EXPECT_EQ(inputs.shown().front().defaultText, "$A$1:$A$4") << "the selection offered as its address";
  EXPECT_TRUE(boxes.shown().empty());

  // One call uses up both answers: the first names no cells and brings up the message box, the
  // second ends it with D1:D2.
  inputs.queueAnswer("no such cells");
  inputs.queueAnswer("D1:D2");
  EXPECT_EQ(call(*object(ask(missing, 8)), "Address"), Variant("$D$1:$D$2"));
  ASSERT_EQ(boxes.shown().size(), 1u);
  EXPECT_EQ(boxes.shown().front().text, "The reference is not valid.");
  // Unanswered, the box takes its default: a bad one is not asked for again and again.
  EXPECT_EQ(ask("no such cells", 8), Variant(false));

  inputs.queueAnswer("forty-two");
  EXPECT_EQ(call(app(), "InputBox", {"Name?"}), Variant("forty-two"));
  EXPECT_EQ(inputs.shown().back().title, "Input");
  // Type 1 is not among the kinds served here and gives an error.
  EXPECT_EQ(errorOf([&] { ask(missing, 1); }).code(), Error1004);
}

}  // namespace
}  // namespace vexa::excelserver

namespace vexa::excelserver {
namespace {

// One formatting property set through the object model: on `object` of the range ("" for the range itself,
// "Borders" with the edge's index), read back where `readAt` says (the range itself when empty).
struct FormatCase {
  const char* range;
  const char* object;
  // The index passed to Borders; 0 means that the object is taken without an index.
  int32_t edge;
  const char* property;
  Variant value;
  // Lets a case set a whole row but read a single cell of it.
  const char* readAt = "";
};

// Finds the object that carries the case's property. The reading flag matters only for cases with
// readAt; for the others the range written is also the range read.
std::shared_ptr<Dispatch> formatted(Dispatch& sheet, const FormatCase& c, bool reading) {
  const auto range = object(get(sheet, "Range", {std::string(reading && *c.readAt ? c.readAt : c.range)}));
  if (std::string_view(c.object).empty()) return range;
  if (c.edge != 0) return object(get(*range, c.object, {c.edge}));
  return object(get(*range, c.object));
}

// Sets each format and reads it back three ways: at once, from the reopened copy, and by comparing
// the files after a second save. Protection and its password go along, so locked cells are tested
// after reopening too.
TEST_F(ObjectModelTest, FormattingSurvivesASavedAndReopenedWorkbook) {
  // Colours hold red in the lowest byte: 255 + 255*256 + 192*65536 = 12648447 is RGB(255, 255,
  // 192). The ranges are chosen apart from each other, so that no case overwrites the format
  // another one reads.
  const std::vector<FormatCase> cases = {
      {"B2", "Interior", 0, "Color", Variant(int32_t(12632256))},     // RGB(192, 192, 192)
      {"C3:D4", "Interior", 0, "Color", Variant(int32_t(12648447))},  // RGB(255, 255, 192)
      {"B3", "Font", 0, "Bold", Variant(true)},
      {"B4", "Font", 0, "Size", Variant(14.0)},
      {"B5:C6", "Borders", 9, "Weight", Variant(int32_t(4))},          // xlEdgeBottom, xlThick
      {"B7:C8", "Borders", 10, "LineStyle", Variant(int32_t(-4119))},  // xlEdgeRight, xlDouble
      {"E2:F4", "Borders", 12, "LineStyle", Variant(int32_t(1))},      // xlInsideHorizontal, xlContinuous
      {"E6", "Borders", 7, "Color", Variant(int32_t(255))},            // xlEdgeLeft, red
      {"G2", "", 0, "HorizontalAlignment", Variant(int32_t(-4108))},   // xlCenter
      {"G3", "", 0, "VerticalAlignment", Variant(int32_t(-4108))},
      {"G4", "", 0, "WrapText", Variant(true)},
      {"G5", "", 0, "NumberFormat", Variant("@")},
      {"G6", "", 0, "NumberFormat", Variant("0.00%")},
      {"10:11", "", 0, "RowHeight", Variant(32.0)},
      {"H:I", "", 0, "ColumnWidth", Variant(22.0)},
      // A formatted entire row: its cells without a style of their own take the row's.
      {"13:13", "Interior", 0, "Color", Variant(int32_t(12632256)), "Z13"},
      {"14:14", "Font", 0, "Bold", Variant(true), "C14"},
      {"C9", "", 0, "Locked", Variant(false)},
  };
  auto sheet = object(get(app(), "ActiveSheet"));
  put(*range("C14"), "Value", Variant(3.0));
  put(*range("G5"), "Value", Variant("0012"));  // in the text format set below, read again as typed
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(std::string(c.range) + " " + c.object + " " + c.property);
    put(*formatted(*sheet, c, false), c.property, c.value);
    EXPECT_EQ(get(*formatted(*sheet, c, true), c.property), c.value);
  }
  // What was not formatted keeps the defaults.
  EXPECT_EQ(get(*object(get(*range("A1"), "Interior")), "Color"), Variant(int32_t(16777215)));
  EXPECT_EQ(get(*object(get(*range("A1"), "Font")), "Size"), Variant(11.0));
  // The bottom edge was set on B5:C6, so it belongs below row 6; the line between rows 5 and 6
  // must stay empty.
  EXPECT_EQ(get(*object(get(*range("B5:C5"), "Borders", {9})), "LineStyle"), Variant(int32_t(-4142)));
  EXPECT_EQ(get(*range("A12"), "RowHeight"), Variant(15.0));
  // B2 was coloured and C2 was not.
  EXPECT_EQ(get(*object(get(*range("B2:C2"), "Interior")), "Color"), Variant::null()) << "cells that differ";

  // Protected before saving and after all formats are set, so that the file carries the password
  // and the formatting is not refused.
  call(*sheet, "Protect", {"secret"});
  const auto first = temporaryFile("formatted.xlsx");
  call(*book_, "SaveCopyAs", {first.string()});
  const auto reopened = object(call(*object(get(app(), "Workbooks")), "Open", {first.string()}));
  auto sheetBack = object(get(*reopened, "ActiveSheet"));
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(std::string("reopened: ") + c.range + " " + c.object + " " + c.property);
    EXPECT_EQ(get(*formatted(*sheetBack, c, true), c.property), c.value);
  }
  // Nothing was written to Z14; its bold comes from the style of row 14, which therefore has to be
  // stored as a row format.
  EXPECT_EQ(get(*object(get(*object(get(*sheetBack, "Range", {"Z14"})), "Font")), "Bold"), Variant(true));
  // The protection comes back with its password: the unlocked cell takes values, the others do not.
  EXPECT_EQ(get(*sheetBack, "ProtectContents"), Variant(true));
  // C9 was unlocked by the last case in the list; C10 was left locked.
  put(*object(get(*sheetBack, "Range", {"C9"})), "Value", Variant(1.5));
  EXPECT_EQ(errorOf([&] { put(*object(get(*sheetBack, "Range", {"C10"})), "Value", Variant(1.5)); }).code(), Error1004);
  EXPECT_EQ(errorOf([&] { call(*sheetBack, "Unprotect", {"wrong"}); }).code(), Error1004);

  // Opened and saved unchanged, the book keeps every style where it was.
  const auto second = temporaryFile("saved again.xlsx");
  call(*reopened, "SaveCopyAs", {second.string()});
  const files::WorkbookFile before = files::readWorkbookFile(first), after = files::readWorkbookFile(second);
  // Keeps the comparison that follows from passing with two empty lists.
  EXPECT_FALSE(before.styles.empty());
  EXPECT_EQ(after.styles, before.styles);
  EXPECT_EQ(after.sheets[0].rows, before.sheets[0].rows);
  EXPECT_EQ(after.sheets[0].columns, before.sheets[0].columns);
  // The loop below reads both cell lists with one index, so their sizes must match before it runs.
  ASSERT_EQ(after.sheets[0].cells.size(), before.sheets[0].cells.size());
  for (size_t k = 0; k < before.sheets[0].cells.size(); ++k)
    EXPECT_EQ(after.sheets[0].cells[k].style, before.sheets[0].cells[k].style) << k;
  EXPECT_TRUE(after.sheets[0].protectedContents);
  // The hash is compared because a changed one would lock users out after a mere open and save.
  EXPECT_EQ(after.sheets[0].passwordHash, before.sheets[0].passwordHash);
  call(*sheetBack, "Unprotect", {"secret"});
  EXPECT_EQ(get(*sheetBack, "ProtectContents"), Variant(false));

  // Values out of range are refused as Excel refuses them.
  EXPECT_EQ(errorOf([&] { put(*range("A1"), "RowHeight", Variant(410.0)); }).code(), Error1004);
  // The border weights are 1, 2, 4 and -4138, so 3 falls in a gap. Likewise 13, on the next line,
  // lies just past the last border index, 12.
  EXPECT_EQ(errorOf([&] { put(*object(get(*range("A1"), "Borders", {9})), "Weight", Variant(3)); }).code(), Error1004);
  EXPECT_EQ(errorOf([&] { get(*range("A1"), "Borders", {13}); }).code(), Error1004);
  EXPECT_EQ(errorOf([&] { put(*range("A1"), "HorizontalAlignment", Variant(99)); }).code(), Error1004);
}

// A cleared block loses its styles; rows keep their heights until they take the standard one again.
TEST_F(ObjectModelTest, ClearFormatsAndStandardHeight) {
  put(*object(get(*range("2:3"), "Interior")), "Color", Variant(int32_t(255)));
  put(*range("2:3"), "RowHeight", Variant(30.0));
  // Gives B2 a style of its own on top of the row's colour, so clearing must remove both.
  put(*object(get(*range("B2"), "Font")), "Bold", Variant(true));
  call(*range("B2:C2"), "ClearFormats");
  EXPECT_EQ(get(*object(get(*range("B2"), "Font")), "Bold"), Variant(false));
  // The cleared cells read white although row 2 is still red, so clearing a part of a row has to
  // override the row's style for those cells.
  EXPECT_EQ(get(*object(get(*range("B2:C2"), "Interior")), "Color"), Variant(int32_t(16777215)));
  EXPECT_EQ(get(*object(get(*range("D2"), "Interior")), "Color"), Variant(int32_t(255))) << "the row's other cells";
  // Clearing the entire row removes the row's own style, hence D3 turns white, but its height of
  // 30 is not part of that.
  call(*range("3:3"), "ClearFormats");
  EXPECT_EQ(get(*object(get(*range("D3"), "Interior")), "Color"), Variant(int32_t(16777215)));
  EXPECT_EQ(get(*range("2:3"), "RowHeight"), Variant(30.0));
  // Returns both rows to the standard height of 15, which ClearFormats had left alone.
  put(*range("2:3"), "UseStandardHeight", Variant(true));
  EXPECT_EQ(get(*range("2:3"), "RowHeight"), Variant(15.0));
  EXPECT_EQ(get(*range("2:3"), "UseStandardHeight"), Variant(true));
}

}  // namespace
}  // namespace vexa::excelserver
