// The results window's File menu in `vexa open`, clicked as a user clicks it after a run: Save As asks for a name
// whatever window is active, and File › Open shows the saved results as the run showed them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <vexa/automation/objects.h>
#include <vexa/ui/testing.h>

#include "open_and_simulate.h"
#include "open_book_test.h"
#include "window_run.h"
#include "written_book.h"

namespace results_file_menu {

using vexa::automation::Variant;
using vexa::ui::testing::readFile;
using vexa::ui::testing::waitUntil;
using vxkrslts::testing::EndedRunStatus;
using vxkrslts::testing::ProcessOfNamespace;

constexpr int kLimitMs = 120000;

class ResultsFileMenuProcessTest : public vxkrslts::testing::OpenBookTest {
 protected:
  // A book whose outputs lie on two sheets, opened and run from the results window's Start.
  std::filesystem::path RunTwoSheetBook() {
    const auto book = environment_.windowsDirectory() / "two sheets.xlsx";
    vexa_open_testing::WriteBook(book, {{"Model", {"=VexaNormal(10,2)", "", "=VexaOutput(\"Total\")+A1*2"}},
                                        {"Other", {"=VexaOutput(\"Extra\")+Model!A1*3"}}});
    EXPECT_TRUE(OpenBook(book, "Vexa.xla!VexaCommand_ShowResultsWindow"));
    EXPECT_TRUE(ActUntilDone("start", "click\tID_VexaSimulate\n"));
    EXPECT_EQ(EndedRunStatus(*excel_, kLimitMs), Variant(0.0));
    return book;
  }

  // The results window as the probe sees it now.
  std::string Shown() {
    const long program = ProcessOfNamespace("vxkrslts");
    return program == 0 ? std::string() : probe_->snapshot("shown-" + std::to_string(++snapshots_), program).value_or("");
  }
  // The texts of the tree's nodes from the top down.
  std::vector<std::string> TreeTexts() {
    std::vector<std::string> texts;
    std::istringstream lines(Shown());
    for (std::string line; std::getline(lines, line);)
      if (line.starts_with("node\t")) texts.push_back(line.substr(line.rfind('\t') + 1));
    return texts;
  }
  std::string Boxes() { return readFile(probe_->folder() / "boxes.txt"); }

  int snapshots_ = 0;
};

TEST_F(ResultsFileMenuProcessTest, OpenShowsTheSheetNamesOfOutputsOnSeveralSheets) {
  RunTwoSheetBook();
  std::vector<std::string> afterRun;
  ASSERT_TRUE(waitUntil([&] { return !(afterRun = TreeTexts()).empty(); }, kLimitMs));
  const auto named = [](const std::vector<std::string>& texts, const std::string& text) {
    return std::ranges::find(texts, text) != texts.end();
  };
  ASSERT_TRUE(named(afterRun, "Model!C1- Total")) << ::testing::PrintToString(afterRun);
  ASSERT_TRUE(named(afterRun, "Other!A1- Extra")) << ::testing::PrintToString(afterRun);

  ASSERT_EQ(probe_->act("save", "click\tID_VexaSave\n", kLimitMs), "ok");
  ASSERT_EQ(probe_->act("new", "click\tID_FileNew\n", kLimitMs), "ok");
  ASSERT_TRUE(waitUntil([&] { return !named(TreeTexts(), "Model!C1- Total"); }, kLimitMs)) << "New clears the tree";
  ASSERT_EQ(probe_->act("open", "click\tID_VexaOpen\n", kLimitMs), "ok");
  std::vector<std::string> reopened;
  EXPECT_TRUE(waitUntil([&] { return (reopened = TreeTexts()) == afterRun; }, kLimitMs))
      << "after the run: " << ::testing::PrintToString(afterRun) << "\nreopened: " << ::testing::PrintToString(reopened);
}

TEST_F(ResultsFileMenuProcessTest, SaveAsWithAReportWindowActiveAsksForTheName) {
  const auto book = RunTwoSheetBook();
  auto besideBook = book;
  besideBook.replace_extension(".vxr");
  const auto chosen = environment_.windowsDirectory() / "kept.SIM";
  std::ofstream(probe_->folder() / "answers.txt") << chosen.string() << "\n";

  ASSERT_EQ(probe_->act("saveas", "activate\tSummary Statistics\nclick\tID_VexaSaveAs\n", kLimitMs), "ok");
  EXPECT_NE(Boxes().find("Save Simulation Results"), std::string::npos) << Boxes();
  EXPECT_TRUE(waitUntil([&] { return std::filesystem::exists(chosen); }, kLimitMs)) << "the chosen file is written";
  EXPECT_FALSE(std::filesystem::exists(besideBook)) << "Save As is not Save";
}

}  // namespace results_file_menu
