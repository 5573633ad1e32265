// File › Print after a run of the example model in a real host: the stand-in printer writes a PDF file, which
// the user names in a dialog that opens in the workbook's folder, where the files that belong to the book are.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <vexa/ui/dialogs.h>
#include <vexa/ui/tree_view.h>
#include <vexa/ui/user_input.h>

#include "main_window_process_fixture.h"
#include "result_views.h"

namespace vxkrslts {
namespace {

using PrintProcessTest = MainWindowProcessTest;

TEST_F(PrintProcessTest, FilePrintAsksForItsFileInTheWorkbooksFolderFirst) {
  const auto book = openBookAndShowWindow();
  runFromToolbar({});
  ASSERT_TRUE(waitUntil([&] { return program_.NewResultsPending == 0 && !Views(program_).statistics.empty(); }, 60000));
  // A histogram of the first output: the output selected in the tree, then Insert › Graph › Histogram.
  MainWindow& window = program_.window();
  ASSERT_TRUE(vexa::ui::testing::selectTreeNode(window.tree(), "o1_" + program_.lists.outputs.at(1).Name));
  ASSERT_TRUE(vexa::ui::testing::chooseMenu(window, "Insert › Graph › Histogram"));

  const auto printed = folder_ / "prints" / "histogram.pdf";
  std::filesystem::create_directories(printed.parent_path());
  std::vector<std::string> folders;
  const auto previous = vexa::ui::setFileDialogAnswerer([&](const vexa::ui::FileDialogRequest& request) {
    folders.push_back(request.directory);
    return std::optional<std::string>(printed.string());
  });
  ASSERT_TRUE(vexa::ui::testing::chooseMenu(window, "File › Print"));
  // Then where the user printed last.
  ASSERT_TRUE(vexa::ui::testing::chooseMenu(window, "File › Print"));
  vexa::ui::setFileDialogAnswerer(previous);
  EXPECT_EQ(folders, (std::vector<std::string>{book.parent_path().string(), printed.parent_path().string()}));
  EXPECT_TRUE(std::filesystem::is_regular_file(printed));
}

}  // namespace
}  // namespace vxkrslts
