// A workbook that the spreadsheet opens reaches the model window: the host's add-in tells the program (the
// communication message with the workbook's name in the engine), and the project file of the same name beside
// the workbook is offered for opening. This test program serves "VEXAModel.Server" for a real host.
#include <gtest/gtest.h>

#include <filesystem>

#include <vexa/automation/objects.h>
#include <vexa/ui/testing.h>
#include <vexa/win/ini.h>
#include <vexa/win/message_box.h>

#include "application.h"
#include "model_program.h"
#include "program_fixture.h"
#include "project.h"

namespace vxkmodel {
namespace {

using vexa::automation::call;
using vexa::automation::get;
using vexa::automation::Variant;
using vexa::ui::testing::waitUntil;

class WorkbookOpenedProcessTest : public testing::ProgramOverHostTest {
 protected:
  void OpenBook(const std::filesystem::path& book) {
    std::filesystem::copy_file(std::filesystem::path(VEXA_SOURCE) / "examples/business_model.xlsx", book);
    call(*get(*excel_, "Workbooks").toObject(), "Open", {book.string()});
  }
  Project& project() { return *program_.application->project(); }
};

TEST_F(WorkbookOpenedProcessTest, TheProjectFileOfAnOpenedWorkbookIsOfferedAndOpened) {
  vexa::win::writeProfileString("DIRECTORIES", "Temp", folder().string(), environment_.kestraIni());
  EXPECT_EQ(call(*excel_, "Run", {"Vexa.xla!VexaCommand_ShowModelWindow"}), Variant(true));
  ASSERT_TRUE(waitUntil([&] { return program_.application && program_.application->project(); }, 30000));
  const auto projectFile = folder() / "business_model.vxk";
  ASSERT_EQ(project().Save(projectFile.string(), false), 0);
  ASSERT_EQ(program_.application->NewProject(false), 0);

  // A workbook without a project file beside it asks nothing.
  OpenBook(folder() / "other.xlsx");
  vexa::ui::testing::pumpEventsFor(1500);
  EXPECT_TRUE(boxes_.shown().empty());

  boxes_.queueAnswer(vexa::win::IDYES);
  OpenBook(folder() / "business_model.xlsx");
  ASSERT_TRUE(waitUntil([&] { return project().fileName(true) == projectFile.string(); }, 20000));
  ASSERT_EQ(boxes_.shown().size(), 1u);
  EXPECT_EQ(boxes_.shown()[0].text, "Open " + projectFile.string() + "?");
}

}  // namespace
}  // namespace vxkmodel
