// A workbook's name in a `vexa open` session, as a user meets it. Saved under another name (Show Excel Window,
// File › Save As), the workbook is the new file everywhere from then on: the spreadsheet's window and object
// model, the model window's explorer (the model listed under the new name, never an empty one), the model
// program's project name, and Exit's question, whose Yes writes the new file and leaves the original as it was.
// Show Model Window brings the open model window in front of the results window. A project saved beside the
// workbook is offered when the workbook is opened again and the model window first shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include <vexa/automation/objects.h>
#include <vexa/files/workbook_file.h>
#include <vexa/ui/probe_client.h>
#include <vexa/ui/testing.h>
#include <vexa/win/window_registry.h>

#include "open_book_test.h"

namespace workbook_name {

using vexa::automation::call;
using vexa::automation::get;
using vexa::automation::put;
using vexa::automation::Variant;
using vexa::ui::testing::ended;
using vexa::ui::testing::readFile;
using vexa::ui::testing::waitUntil;

constexpr int kLimitMs = 60000;

class WorkbookNameProcessTest : public vxkrslts::testing::OpenBookTest {
 protected:
  bool act(const std::string& name, const std::string& steps) { return ActUntilDone(name, steps, kLimitMs); }
  void answer(const std::string& lines, const char* file = "answers.txt") {
    std::ofstream(probe_->folder() / file) << lines;
  }
  std::string boxes() { return readFile(probe_->folder() / "boxes.txt"); }
  std::shared_ptr<vexa::automation::Dispatch> book() { return get(*excel_, "ActiveWorkbook").toObject(); }
  // A copy of the example book in the test's folder.
  std::filesystem::path ExampleBook() {
    const auto book = environment_.windowsDirectory() / "business_model.xlsx";
    std::filesystem::copy_file(std::filesystem::path(VEXA_SOURCE) / "examples/business_model.xlsx", book);
    return book;
  }

  // Whether the spreadsheet's window shows with that title.
  bool HostShows(const std::string& title) {
    return waitUntil(
        [&] {
          const std::string step = "host-" + std::to_string(++snapshots_);
          return probe_->snapshot(step, host_.processId()).value_or("").find("window\t" + title + "\n") !=
                 std::string::npos;
        },
        kLimitMs);
  }
  int snapshots_ = 0;
  // Whether the results program's main window stands above the model program's frame.
  static bool ResultsAboveModel() {
    const vexa::win::WindowHandle model = vexa::win::findWindow("ThunderRT6MDIForm", "VEXA - Model");
    const auto above = vexa::win::windowsAbove(model);
    return std::any_of(above.begin(), above.end(), [](const vexa::win::WindowInfo& window) {
      return window.className == "ThunderRT6MDIForm" && window.title.starts_with("VEXA - Results");
    });
  }
};

TEST_F(WorkbookNameProcessTest, TheWorkbookIsTheNewFileEverywhereAndExitWritesItThere) {
  const auto folder = environment_.windowsDirectory();
  const auto original = ExampleBook();
  const auto renamed = folder / "bm-v.xlsx";
  const std::string originalBytes = readFile(original);
  ASSERT_TRUE(OpenBook(original, "Vexa.xla!VexaCommand_ShowModelWindow"));
  ASSERT_TRUE(act("listed", "select\toutputroot:business_model.xlsx\n"));
  // The book carries its simulation settings, as the Simulation and Report Settings dialogs leave them.
  const auto names = get(*book(), "Names").toObject();
  call(*names, "Add", {std::string("VexaHasSettings"), std::string("=TRUE")});
  call(*names, "Add", {std::string("VexaNumIterations"), std::string("=250")});

  // Show Excel Window, pressed in the results window: it comes in front of the model window, then the
  // spreadsheet's window shows. Pressed again while the model window, shown as the book opened, may still come
  // forward once more (its first showing finishes after the model is listed).
  int presses = 0;
  ASSERT_TRUE(waitUntil(
      [&] {
        return act("show-excel-" + std::to_string(++presses), "click\tID_ShowExcelWindow\n") &&
               waitUntil(ResultsAboveModel, 2000);
      },
      kLimitMs));
  ASSERT_TRUE(HostShows("Vexa - business_model.xlsx"));

  // Show Model Window brings the model window, open already, in front of the results window.
  ASSERT_TRUE(act("show-model", "click\tID_ShowModelWindow\n"));
  EXPECT_TRUE(waitUntil([] { return !ResultsAboveModel(); }, kLimitMs)) << "the model window stays behind";

  // File › Save As in the spreadsheet's window.
  answer(renamed.string() + "\n");
  ASSERT_TRUE(act("save-as", "click\tSheetWindow_SaveAs\n"));
  ASSERT_TRUE(waitUntil([&] { return std::filesystem::exists(renamed); }, kLimitMs));
  EXPECT_TRUE(HostShows("Vexa - bm-v.xlsx"));
  EXPECT_EQ(get(*book(), "Name"), Variant(std::string("bm-v.xlsx")));
  EXPECT_EQ(get(*book(), "FullName"), Variant(renamed.string()));

  // The model window lists the model under the workbook's new name, without List Outputs and Inputs.
  EXPECT_TRUE(act("listed-again", "select\toutputroot:bm-v.xlsx\n")) << "the explorer lists no model of bm-v.xlsx";
  EXPECT_TRUE(act("inputs-listed", "select\tinputroot:bm-v.xlsx\n"));

  // The model program's project is offered the workbook's new name.
  const auto project = folder / "bm-v.vxk";
  answer(project.string() + "\n");
  ASSERT_TRUE(act("save-project", "click\tmnuFile_Save\n"));
  ASSERT_TRUE(waitUntil([&] { return std::filesystem::exists(project); }, kLimitMs)) << boxes();
  EXPECT_NE(boxes().find("Save Simulation File\tbm-v.vxk\n"), std::string::npos) << boxes();

  // A change, then File › Exit in the results window: asked about the new file, Yes writes it there.
  const auto sheet = get(*get(*book(), "Worksheets").toObject(), "Item", {int32_t(1)}).toObject();
  put(*get(*sheet, "Range", {std::string("Z99")}).toObject(), "Formula", std::string("=1+2"));
  answer("Yes\n", "buttons.txt");
  ASSERT_TRUE(act("exit", "click\tID_VexaExit\n"));
  excel_.reset();
  ASSERT_TRUE(ended(host_, kLimitMs)) << boxes();
  EXPECT_NE(boxes().find("Do you want to save the changes you made to 'bm-v.xlsx'?"), std::string::npos) << boxes();
  EXPECT_EQ(boxes().find("'business_model.xlsx'"), std::string::npos) << boxes();
  EXPECT_TRUE(readFile(original) == originalBytes) << "the original file was written";
  const vexa::files::WorkbookFile saved = vexa::files::readWorkbookFile(renamed);
  ASSERT_FALSE(saved.sheets.empty());
  const auto& cells = saved.sheets.front().cells;
  EXPECT_TRUE(std::any_of(cells.begin(), cells.end(), [](const auto& cell) { return cell.formula == "=1+2"; }))
      << "the change is not in the new file";
}

// Another open workbook that reads the saved one: its formula names the new file and keeps its value.
TEST_F(WorkbookNameProcessTest, AnotherWorkbooksFormulaFollowsTheSavedWorkbookToItsNewName) {
  const auto renamed = environment_.windowsDirectory() / "bm-v.xlsx";
  ASSERT_TRUE(OpenBook(ExampleBook()));
  const auto reader = call(*get(*excel_, "Workbooks").toObject(), "Add").toObject();
  const auto sheet = get(*get(*reader, "Worksheets").toObject(), "Item", {int32_t(1)}).toObject();
  const auto cell = get(*sheet, "Range", {std::string("A1")}).toObject();
  put(*cell, "Formula", std::string("=LEN('[business_model.xlsx]Model'!A1)"));
  ASSERT_EQ(get(*cell, "Value"), Variant(20.0)) << "\"Product launch model\"";

  // The example book active, the spreadsheet's window shows it; its File › Save As.
  call(*get(*excel_, "Workbooks", {std::string("business_model.xlsx")}).toObject(), "Activate");
  put(*excel_, "Visible", true);
  ASSERT_TRUE(HostShows("Vexa - business_model.xlsx"));
  answer(renamed.string() + "\n");
  ASSERT_TRUE(act("save-as", "click\tSheetWindow_SaveAs\n"));
  ASSERT_TRUE(waitUntil([&] { return std::filesystem::exists(renamed); }, kLimitMs));
  ASSERT_TRUE(HostShows("Vexa - bm-v.xlsx"));
  EXPECT_EQ(get(*cell, "Formula"), Variant(std::string("=LEN([bm-v.xlsx]Model!A1)")));
  EXPECT_EQ(get(*cell, "Value"), Variant(20.0));
}

TEST_F(WorkbookNameProcessTest, TheProjectOfTheWorkbooksNameIsOfferedWhenItIsOpenedAgain) {
  const auto book = ExampleBook();
  const auto project = environment_.windowsDirectory() / "business_model.vxk";
  ASSERT_TRUE(OpenBook(book, "Vexa.xla!VexaCommand_ShowModelWindow"));
  answer(project.string() + "\n");
  ASSERT_TRUE(act("save-project", "click\tmnuFile_Save\n"));
  ASSERT_TRUE(waitUntil([&] { return std::filesystem::exists(project); }, kLimitMs)) << boxes();
  EXPECT_EQ(boxes().find("Open "), std::string::npos) << "offered before it was saved: " << boxes();
  ASSERT_TRUE(act("exit", "click\tID_VexaExit\n"));
  excel_.reset();
  ASSERT_TRUE(ended(host_, kLimitMs)) << boxes();

  // The book opened again: the model window's first showing offers the project, and Yes opens it.
  answer("Yes\n", "buttons.txt");
  ASSERT_TRUE(OpenBook(book, "Vexa.xla!VexaCommand_ShowModelWindow"));
  EXPECT_TRUE(waitUntil([&] { return boxes().find("VEXA\tOpen " + project.string() + "?\n") != std::string::npos; },
                        kLimitMs))
      << boxes();
  EXPECT_TRUE(waitUntil(
      [] { return vexa::win::findWindow("ThunderRT6MDIForm", "VEXA - Model   [business_model.vxk]") != 0; }, kLimitMs));
}

}  // namespace workbook_name
