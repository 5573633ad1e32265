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
#include "vexa_settings.h"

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
  ASSERT_TRUE(waitUntil([&] { return program_.application && program_.application->project(); }, 60000));
  const auto projectFile = folder() / "business_model.vxk";
  ASSERT_EQ(project().Save(projectFile.string(), false), 0);
  ASSERT_EQ(program_.application->NewProject(false), 0);

  // A workbook without a project file beside it asks nothing.
  OpenBook(folder() / "other.xlsx");
  vexa::ui::testing::pumpEventsFor(1500);
  EXPECT_TRUE(boxes_.shown().empty());

  boxes_.queueAnswer(vexa::win::IDYES);
  OpenBook(folder() / "business_model.xlsx");
  ASSERT_TRUE(waitUntil([&] { return project().fileName(true) == projectFile.string(); }, 60000));
  ASSERT_EQ(boxes_.shown().size(), 1u);
  EXPECT_EQ(boxes_.shown()[0].text, "Open " + projectFile.string() + "?");
}

// A workbook without a project file that carries settings starts a new project with them: at once over a
// project nobody worked on, after asking (and offering to save) over one that was worked on.
TEST_F(WorkbookOpenedProcessTest, TheSettingsAnOpenedWorkbookCarriesMakeANewProject) {
  EXPECT_EQ(call(*excel_, "Run", {"Vexa.xla!VexaCommand_ShowModelWindow"}), Variant(true));
  ASSERT_TRUE(waitUntil([&] { return program_.application && program_.application->project(); }, 60000));
  ASSERT_EQ(program_.application->NewProject(false), 0);
  OpenBook(folder() / "plain.xlsx");
  vexa::ui::testing::pumpEventsFor(1500);
  EXPECT_TRUE(boxes_.shown().empty()) << "a workbook without settings asks nothing";
  auto book = get(*excel_, "ActiveWorkbook").toObject();
  auto names = get(*book, "Names").toObject();
  call(*names, "Add", {std::string("VexaHasSettings"), std::string("=TRUE")});
  call(*names, "Add", {std::string("VexaNumIterations"), std::string("=250")});
  for (const char* copy : {"priced.xlsx", "priced2.xlsx"}) call(*book, "SaveCopyAs", {(folder() / copy).string()});

  // The workbooks are handed over directly, whether or not the notification (whose road the test above
  // takes) came while the program was free to take it.
  const auto open = [&](const char* name) {
    call(*get(*excel_, "Workbooks").toObject(), "Open", {(folder() / name).string()});
    vexa::ui::testing::pumpEventsFor(1000);
    return program_.application->ExcelWorkbookOpened((folder() / name).string());
  };
  // A new project has an id of its own (its address may be the old one's).
  auto before = project().UniqueID();
  ASSERT_EQ(open("priced.xlsx"), 0);
  ASSERT_NE(project().UniqueID(), before);
  EXPECT_EQ(project().Settings().sim.NumIterations, 250);
  EXPECT_TRUE(boxes_.shown().empty()) << "a project nobody worked on is replaced without a question";

  // Over a project that was worked on: asked, with the offer to save.
  project().Settings().sim.NumIterations = 90;
  project().SetDirt();
  before = project().UniqueID();
  boxes_.queueAnswer(vexa::win::IDYES);
  boxes_.queueAnswer(vexa::win::IDNO);
  ASSERT_EQ(open("priced2.xlsx"), 0);
  ASSERT_NE(project().UniqueID(), before);
  EXPECT_EQ(project().Settings().sim.NumIterations, 250);
  const auto shown = boxes_.shown();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].text, "Create a new simulation file based on the VEXA settings stored in priced2.xlsx?");
  EXPECT_EQ(shown[1].text, "Do you want to save the current simulation file before creating the new one?");
}

}  // namespace
}  // namespace vxkmodel
