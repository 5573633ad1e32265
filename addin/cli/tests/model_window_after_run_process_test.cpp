// The model program started by the spreadsheet's Settings… and shown only after a run, in `vexa open`: the project
// it made for the run from the book's settings is the book's project, so Show Model Window shows it with its
// results and asks nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <vexa/automation/objects.h>
#include <vexa/ui/testing.h>
#include <vexa/win/window_registry.h>

#include "open_and_simulate.h"
#include "open_book_test.h"
#include "window_run.h"
#include "written_book.h"

namespace model_window_after_run {

using vexa::automation::Variant;
using vexa::ui::testing::readFile;
using vexa::ui::testing::waitUntil;
using vxkrslts::testing::EndedRunStatus;
using vxkrslts::testing::ProcessOfNamespace;

constexpr int kLimitMs = 120000;

class ModelWindowAfterRunProcessTest : public vxkrslts::testing::OpenBookTest {
 protected:
  std::string Shown(const char* program) {
    const long process = ProcessOfNamespace(program);
    return process == 0 ? std::string()
                        : probe_->snapshot("shown-" + std::to_string(++snapshots_), process).value_or("");
  }
  std::string Boxes() { return readFile(probe_->folder() / "boxes.txt"); }

  int snapshots_ = 0;
};

TEST_F(ModelWindowAfterRunProcessTest, ShowModelWindowKeepsTheResultsOfTheBooksSettings) {
  const auto book = environment_.windowsDirectory() / "priced.xlsx";
  vexa_open_testing::WriteBook(book, {{"Model", {"=VexaNormal(10,2)", "=VexaOutput(\"Total\")+A1*2"}}});
  // Simulation › Settings…, OK: the book carries settings.
  ASSERT_TRUE(OpenBook(book, "Vexa.xla!VexaCommand_SimulationSettings"));
  ASSERT_TRUE(ActUntilDone("settings", "press\tCommandOK\n"));
  // Start in the results window.
  ASSERT_TRUE(ActUntilDone("start", "click\tID_VexaSimulate\n"));
  ASSERT_EQ(EndedRunStatus(*excel_, kLimitMs), Variant(0.0));
  ASSERT_TRUE(waitUntil([&] { return Shown("vxkrslts").find("- Total") != std::string::npos; }, kLimitMs));

  // The answers that dropped the results: Yes to a new project from the book's settings, No to saving first.
  std::ofstream(probe_->folder() / "buttons.txt") << "Yes\nNo\n";
  ASSERT_EQ(probe_->act("show", "click\tID_ShowModelWindow\n", kLimitMs), "ok");
  ASSERT_TRUE(waitUntil([] { return vexa::win::findWindow("ThunderRT6MDIForm", "VEXA - Model") != 0; }, kLimitMs));
  // The model window is listed and answers: the notice of the book in front came before its listing ended.
  ASSERT_TRUE(waitUntil([&] { return Shown("VxkModel").find("window\t") != std::string::npos; }, kLimitMs));
  EXPECT_NE(Shown("vxkrslts").find("- Total"), std::string::npos) << "the results window keeps the run's results";
  EXPECT_EQ(Boxes().find("Create a new simulation file"), std::string::npos) << Boxes();
}

}  // namespace model_window_after_run
