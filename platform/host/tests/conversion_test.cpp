// Workbooks to file data and back, and through a saved .xlsx file.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "test_support.h"
#include "vexa/host/host.h"
#include "vexa/host/workbook_conversion.h"

namespace vexa::host {
namespace {

void buildModel(Workbook& book) {
  Sheet& inputs = book.addSheet("Inputs");
  Sheet& model = book.addSheet("My Model");
  model.setHidden(true);
  inputs.setValue(0, 0, Value(2.0));
  inputs.setValue(1, 0, Value("label"));
  inputs.setValue(2, 0, Value(false));
  inputs.setValue(3, 0, Value(ErrorCode::NA));
  book.defineName("Growth", "=Inputs!$A$1");
  book.defineName("Local", "=0.5", "My Model", true);
  model.setFormula(0, 0, "=Growth*10+Local");
  model.setArrayFormula(RangeRef{0, 1, 2, 1, 1}, "={1;2}*Inputs!A1");
}

TEST(ConversionTest, FileDataKeepsFormulasValuesNamesAndArrays) {
  Host host;
  Workbook& book = host.addWorkbook("Model.xlsx");
  buildModel(book);
  files::WorkbookFile file = toWorkbookFile(book);
  ASSERT_EQ(file.sheets.size(), 2u);
  EXPECT_TRUE(file.sheets[1].hidden);
  const auto& cells = file.sheets[1].cells;
  ASSERT_EQ(cells.size(), 3u);
  EXPECT_EQ(cells[0].formula, "=Growth*10+Local");
  EXPECT_EQ(cells[0].value, files::CellValue(20.5));
  EXPECT_EQ(cells[1].formula, "={1;2}*Inputs!A1");
  EXPECT_EQ(cells[1].arrayRange, "B2:B3");
  EXPECT_EQ(cells[2].formula, "");
  EXPECT_EQ(cells[2].value, files::CellValue(4.0));
  ASSERT_EQ(file.names.size(), 2u);
  EXPECT_EQ(file.names[1].sheet, "My Model");
  EXPECT_TRUE(file.names[1].hidden);

  Host other;
  other.setCalculationMode(CalculationMode::Manual);
  Workbook& copy = loadWorkbook(other, file, "Copy.xlsx");
  Sheet& model = *copy.sheet("My Model");
  EXPECT_EQ(model.value(0, 0), Value(20.5));  // the cached result, before any recalculation
  copy.sheet("Inputs")->setValue(0, 0, Value(3.0));
  other.calculate();
  EXPECT_EQ(model.value(0, 0), Value(30.5));
  EXPECT_EQ(model.value(2, 1), Value(6.0));
  EXPECT_EQ(copy.sheet("Inputs")->value(3, 0), Value(ErrorCode::NA));
}

// A text the file shares between cells (a shared string, a repeated cell) is one block in the workbook too;
// equal texts the file holds apart stay apart, and a cell set later leaves the others as they were.
TEST(ConversionTest, TextsTheFileSharesAreHeldOnce) {
  const files::Text shared(std::string(1000, 's'));
  files::WorkbookFile file;
  auto& sheet = file.sheets.emplace_back();
  sheet.name = "S";
  for (uint32_t row = 0; row < 3; ++row) sheet.cells.push_back({row, 0, "", "", shared});
  sheet.cells.push_back({3, 0, "", "", files::Text(shared.str())});
  Host host;
  Sheet& loaded = *loadWorkbook(host, file, "Shared.xlsx").sheet("S");
  const char* block = loaded.value(0, 0).text().data();
  EXPECT_EQ(loaded.value(1, 0).text().data(), block);
  EXPECT_EQ(loaded.value(2, 0).text().data(), block);
  EXPECT_NE(loaded.value(3, 0).text().data(), block);
  loaded.setValue(1, 0, Value("other"));
  EXPECT_EQ(loaded.value(0, 0), Value(shared.str()));
  EXPECT_EQ(loaded.value(2, 0).text().data(), block);
}

// A workbook file's formula that cannot be read stays a formula (a save writes it back as read) and evaluates to
// #NAME?; typed cells (a comma-separated file) keep such a formula as their text, as a spreadsheet refuses it.
TEST(ConversionTest, LoadingKeepsUnreadableFormulasAsNameErrorsOrTypedText) {
  for (const bool typed : {false, true}) {
    SCOPED_TRACE(typed ? "typed" : "workbook file");
    files::WorkbookFile file;
    file.typed = typed;
    file.sheets.push_back(
        {"S", false, {{0, 0, "=SUM(1,", {}, 7.0}, {0, 1, "=A1+1", {}, 8.0}, {0, 2, "=SUM(", {}, {}}}, {}});
    Host host;
    host.setCalculationMode(CalculationMode::Manual);
    Sheet& sheet = *loadWorkbook(host, file, "Bad.xlsx").sheet("S");
    EXPECT_EQ(sheet.hasFormula(0, 0), !typed);
    EXPECT_EQ(sheet.value(0, 0), typed ? Value("=SUM(1,") : Value(7.0));
    host.calculate();
    for (const uint16_t column : {0, 2}) {
      const std::string entered = column == 0 ? "=SUM(1," : "=SUM(";
      EXPECT_EQ(sheet.value(0, column), typed ? Value(entered) : Value(ErrorCode::Name)) << entered;
      if (!typed) {
        EXPECT_EQ(sheet.formula(0, column), entered);
      }
    }
    EXPECT_EQ(sheet.value(0, 1), typed ? Value(ErrorCode::Value) : Value(ErrorCode::Name));
  }
}

// A file's cell past this host's 256 columns and 65,536 rows is reported, not dropped.
TEST(ConversionTest, LoadingRefusesCellsOutsideTheGrid) {
  struct Case {
    uint32_t row;
    uint16_t column;
    const char* error;  // nullptr: loads
  };
  const Case cases[] = {
      {65535, 255, nullptr},
      {65536, 0, "Far.xlsx: sheet 'S' cell A65537 lies outside the grid of 256 columns and 65536 rows"},
      {0, 256, "cell IW1 lies outside the grid"}};
  for (const Case& c : cases) {
    files::WorkbookFile file;
    file.sheets.push_back({"S", false, {{0, 0, "", {}, 1.0}, {c.row, c.column, "", {}, 2.0}}, {}});
    Host host;
    try {
      Workbook& book = loadWorkbook(host, file, "Far.xlsx", "/books/Far.xlsx");
      EXPECT_EQ(c.error, nullptr) << c.row << " " << c.column;
      EXPECT_EQ(book.sheet("S")->value(c.row, c.column), Value(2.0));
    } catch (const files::FileError& e) {
      ASSERT_NE(c.error, nullptr) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
      EXPECT_TRUE(host.workbooks().empty());
    }
  }
}

std::string repeated(std::string_view character, size_t n) {
  std::string text;
  for (size_t i = 0; i < n; ++i) text += character;
  return text;
}

// Sheets and names in any script, up to 31 and 255 characters however many bytes of UTF-8 those take, are
// read and used; one that cannot be taken refuses the file, naming the file and the sheet or name.
TEST(ConversionTest, SheetsAndNamesOfAnyScriptLoadAndOthersAreRefusedByName) {
  struct Case {
    std::string sheet, name, formula;
    const char* error;          // nullptr: loads
    std::string target = "A1";  // what the name stands for, on the sheet
  };
  const Case cases[] = {
      {"Größe Übersicht", "Größe_ñ", "=Größe_ñ*2", nullptr},
      {repeated("Ж", 31), "Выручка", "=Выручка*2", nullptr},
      {repeated("表", 31), "名前", "=名前*2", nullptr},
      {"المبيعات", "الإيرادات", "=الإيرادات*2", nullptr},
      {"S", "Umsatz" + repeated("ä", 249), "=Umsatz" + repeated("ä", 249) + "*2", nullptr},
      {repeated("Ж", 32), "N", "=N*2", "/books/Scripts.xlsx: Invalid sheet name \"ЖЖ"},
      {"S", repeated("ä", 256), "=1", "/books/Scripts.xlsx: Invalid name \"ää"},
      {"S", "Two words", "=1", "/books/Scripts.xlsx: Invalid name \"Two words\""},
      {"S", "Bad", "=1", "/books/Scripts.xlsx: the name \"Bad\" cannot be read", "$A$1+("},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sheet + " " + c.name);
    files::WorkbookFile file;
    file.sheets.push_back({c.sheet, false, {{0, 0, "", {}, 21.0}, {0, 1, c.formula, {}, 0.0}}, {}});
    file.names.push_back({c.name, "='" + c.sheet + "'!" + c.target, "", false});
    Host host;
    host.setCalculationMode(CalculationMode::Manual);
    try {
      Workbook& book = loadWorkbook(host, file, "Scripts.xlsx", "/books/Scripts.xlsx");
      ASSERT_EQ(c.error, nullptr);
      host.calculateFull();
      EXPECT_EQ(book.sheet(c.sheet)->value(0, 1), Value(42.0));
      ASSERT_EQ(toWorkbookFile(book).names.size(), 1u);
      EXPECT_EQ(toWorkbookFile(book).names[0].name, c.name);
    } catch (const files::FileError& e) {
      ASSERT_NE(c.error, nullptr) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
      EXPECT_TRUE(host.workbooks().empty());
    }
  }
}

// A sheet's own names follow it when it is renamed (into any script), are used under its new name and are saved
// with it; they go when the sheet goes, so that a saved book never holds a name of no sheet.
TEST(ConversionTest, ASheetsOwnNamesFollowItsRenameAndGoWithIt) {
  Host host;
  host.setCalculationMode(CalculationMode::Manual);
  Workbook& book = host.addWorkbook("Names.xlsx");
  Sheet& plan = book.addSheet("Plan");
  Sheet& other = book.addSheet("Other");
  plan.setValue(0, 0, Value(21.0));
  book.defineName("Größe", "=$A$1", "Plan");
  plan.setFormula(0, 1, "=Größe*2");
  book.renameSheet(plan, "Продажи");
  host.calculateFull();
  EXPECT_EQ(plan.value(0, 1), Value(42.0));
  ASSERT_NE(book.findName("Größe", "Продажи"), nullptr);
  const files::WorkbookFile file = toWorkbookFile(book);
  ASSERT_EQ(file.names.size(), 1u);
  EXPECT_EQ(file.names[0].sheet, "Продажи");

  book.defineName("Local", "=1", "Other");
  book.removeSheet(other);
  EXPECT_EQ(book.findName("Local", "Other"), nullptr);
  EXPECT_EQ(toWorkbookFile(book).names.size(), 1u);
}

TEST(ConversionTest, SaveAndOpenAnXlsxFile) {
  char folder[] = "/tmp/vexa-host-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  std::filesystem::path path = std::filesystem::path(folder) / "Saved.xlsx";
  {
    Host host;
    Workbook& book = host.addWorkbook("Model.xlsx");
    buildModel(book);
    host.saveWorkbook(book, path);
  }
  Host host;
  Workbook& book = host.openWorkbook(path);
  EXPECT_EQ(book.name(), "Saved.xlsx");
  host.calculateFull();
  EXPECT_EQ(book.sheet("My Model")->value(0, 0), Value(20.5));
  EXPECT_EQ(book.sheet("My Model")->arrayRange(1, 1), (RangeRef{book.sheet("My Model")->id(), 1, 2, 1, 1}));
  EXPECT_THROW(host.openWorkbook(path), std::invalid_argument);  // already open
  std::filesystem::remove_all(folder);
}

// A stop that comes once the book is being taken in (it is listed, its cells not all there yet) ends the open
// with no part of the book left open, and the same file opens whole afterwards.
TEST(ConversionTest, AStopDuringTheLoadLeavesNoWorkbookOpen) {
  char folder[] = "/tmp/vexa-host-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::filesystem::path path = std::filesystem::path(folder) / "Rows.csv";
  {
    std::ofstream file(path);
    for (int row = 1; row <= 100; ++row) file << row << ",=A" << row << "*2\n";
  }
  Host host;
  EXPECT_THROW(host.openWorkbook(path, [&] { return !host.workbooks().empty(); }), files::ReadInterrupted);
  EXPECT_TRUE(host.workbooks().empty());
  const Sheet& sheet = *host.openWorkbook(path).sheets().front();
  host.calculateFull();
  EXPECT_EQ(sheet.value(99, 1), Value(200.0));
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace vexa::host
