// The Server class in this process: initialisation with its statuses and fatal messages, the product layout,
// the lock and window state around the run and file calls, results files and the Load35File arguments.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMenuBar>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <utility>

#include <vexa/automation/errors.h>
#include <vexa/ui/clipboard.h>
#include <vexa/ui/testing.h>
#include <vexa/ui/windows.h>
#include <vexa/win/ini.h>
#include <vexa/win/library.h>
#include <vexa/win/temp_files.h>
#include <vexa/win/testing.h>
#include <vexa/win/window_registry.h>
#include <vexa/ui/probe_client.h>

#include "file_size_limit.h"
#include "load35_arguments.h"
#include "main_window.h"
#include "program_fixture.h"
#include "results_program.h"
#include "server.h"
#include "version35_file.h"
#include "vxk/function_list.h"
#include "vxk/lifecycle.h"
#include "vxk/vary_tables.h"

namespace vxkrslts {
namespace {

using vexa::automation::Argument;
using vexa::automation::AutomationError;
using vexa::automation::call;
using vexa::automation::CallKind;
using vexa::automation::Variant;

using ServerTest = testing::ProgramFixture;

// A start that goes well answers 0 without a message box and leaves an engine handle other than 0,
// the temp folder, the display defaults and a main window that has been built but not shown.
TEST_F(ServerTest, InitAttachesToTheEngineAndLaysOutTheMainWindow) {
  EXPECT_EQ(call(*server, "init"), Variant(int16_t(0)));
  EXPECT_TRUE(boxes.shown().empty());
  EXPECT_NE(program.EngineHandle, 0);
  EXPECT_EQ(program.MaxListedVariables, 100000);
  // The directory is kept with a closing backslash even though the folder's own path has none, so
  // code that appends a file name to it must not add another.
  EXPECT_EQ(program.TempDirectory, folder.string() + "\\");
  EXPECT_TRUE(std::filesystem::exists(folder / "VXKRSLTS.DEF"));
  EXPECT_EQ(program.defaults.ScenarioText1, ">75%");
  MainWindow& window = program.window();
  EXPECT_EQ(window.windowTitle(), "VEXA - Results");
  EXPECT_FALSE(window.isVisible());  // nothing shows before a run
  // A child widget counts as invisible for as long as its window is hidden. Without this show, the
  // Button_Bar check further down would pass whatever the layout did.
  window.show();
  vexa::ui::testing::settle();
  // The classic menus are hidden; the toolbar control's menu bar band takes their place.
  std::vector<std::string> menus;
  // An action's own visible flag decides here, so hidden classic menus drop out and the rest are
  // compared in their order on the bar.
  for (const QAction* entry : window.menuBar()->actions())
    if (entry->isVisible()) menus.push_back(entry->text().toStdString());
  EXPECT_EQ(menus, (std::vector<std::string>{"&File", "&Edit", "&View", "&Insert", "&Simulation", "&Results",
                                             "&Graph", "&Window", "&Help"}));
  EXPECT_FALSE(window.findChild<QWidget*>("Button_Bar")->isVisible());
  EXPECT_EQ(program.whatIfDisplayOptions, (std::array<int16_t, 7>{0, 0, 0, 1, 0, 1, 1}));
  EXPECT_FALSE(vexa::ui::testing::grabToPng(window, "vxkrslts_main_window_after_init").empty());
  // The program counts as dirty straight after init, before a run or a load, so a client can't
  // take this answer as a sign of new results.
  EXPECT_TRUE(call(*server, "isDirty").toBool());
}

// Two clients' inits and one shut-down: the engine instance goes, and with it the run's temp file.
TEST_F(ServerTest, ASecondInitLetsGoOfTheFirstAttachment) {
  // The handle is taken after the first init, and the temp file found through it stands for that
  // attachment during the rest of the test.
  EXPECT_EQ(call(*server, "init"), Variant(int16_t(0)));
  // The loop below takes every closing backslash off the program's library directory before the
  // load. Its test for an empty string comes first because back() on an empty string is undefined.
  std::string directory = program.LibraryDirectory;
  while (!directory.empty() && directory.back() == '\\') directory.pop_back();
  // The test binds engine functions itself and passes them the program's handle, so it looks at
  // the instance the program is attached to. decltype takes the signature from the header and
  // needs no linked symbol.
  const auto engine = vexa::win::Library::load(directory, "VXKLIB32.DLL");
  char temp[1024] = {};
  engine.bind<decltype(VXK4_GetTempFileName)>("VXK4_GetTempFileName")(program.EngineHandle, temp);
  // The file has to be there at this point, or the last check would pass without proving that the
  // shut-down removed it.
  ASSERT_TRUE(std::filesystem::exists(temp)) << temp;
  EXPECT_EQ(call(*server, "init"), Variant(int16_t(0)));
  // One ShutDown has to be enough after two inits. If the second init kept the first attachment as
  // well, the instance would outlive this call and its temp file would remain.
  EXPECT_EQ(call(*server, "ShutDown"), Variant(int16_t(0)));
  EXPECT_FALSE(std::filesystem::exists(temp)) << temp;
}

// Text collected through the engine's clipboard export reaches this program's clipboard whole at mode 1.
TEST_F(ServerTest, TheEnginesClipboardTextGoesOnTheProgramsClipboard) {
  // In the calls below mode 0 adds a piece to the engine's collection and mode 1 hands the whole
  // collection over, with an empty string so that nothing more is added.
  EXPECT_EQ(call(*server, "init"), Variant(int16_t(0)));
  std::string directory = program.LibraryDirectory;
  while (!directory.empty() && directory.back() == '\\') directory.pop_back();
  const auto engine = vexa::win::Library::load(directory, "VXKLIB32.DLL");
  const auto save = engine.bind<decltype(VXK4_SaveStringsForClipboard)>("VXK4_SaveStringsForClipboard");
  // A known text goes on the clipboard first, so that an early hand-over would show as a change.
  vexa::ui::setClipboardText("before");
  const std::string cell(20000, 'x');  // past the first block of the collection
  // The three pieces are 5, 20000 and 2 characters long, so the clipboard must end up with 20007
  // in one string, in the order they were sent.
  for (const std::string& piece : {std::string("Mean\t"), cell, std::string("\r\n")})
    ASSERT_EQ(save(program.EngineHandle, 0, piece.c_str(), 0), 0);
  EXPECT_EQ(vexa::ui::clipboardText(), "before");  // nothing is handed over before mode 1
  EXPECT_EQ(save(program.EngineHandle, 1, "", 0), 0);
  EXPECT_EQ(vexa::ui::clipboardText(), "Mean\t" + cell + "\r\n");
  // The collection went with it: the next one starts afresh.
  ASSERT_EQ(save(program.EngineHandle, 0, "next", 0), 0);
  // Had the first collection been kept, the clipboard would now hold the 20007 characters followed
  // by "next".
  EXPECT_EQ(save(program.EngineHandle, 1, "", 0), 0);
  EXPECT_EQ(vexa::ui::clipboardText(), "next");
}

// A missing engine is reported in two ways, with a status to the caller and one box to the user.
// It is not an error thrown at the client, and the calls that follow must cope with a handle of 0.
TEST_F(ServerTest, InitReportsAnEngineItCannotLoad) {
  setIni("Directories", "System", folder.string());  // no libraries there
  EXPECT_EQ(call(*server, "init"), Variant(int16_t(kEngineNotLoaded)));
  ASSERT_EQ(boxes.shown().size(), 1u);
  // Only the part with the folder is compared, so the words around it may change without breaking
  // the test.
  EXPECT_NE(boxes.shown()[0].text.find("could not be loaded from " + folder.string()), std::string::npos);
  EXPECT_EQ(program.EngineHandle, 0);
  // The run calls go on without the engine.
  EXPECT_EQ(call(*server, "SimIsStarting", {int32_t(10), true, 1.0, true, true}), Variant(int16_t(0)));
  EXPECT_EQ(program.lists.OutputCount, 0);
  EXPECT_EQ(call(*server, "ShowWindow"), Variant(int16_t(0)));
}

// Each case breaks one entry and leaves those before it in order, because one box per init is
// expected: the first has a wrong Temp beside a good Excel32, the second a good Temp and no
// Excel32.
TEST_F(ServerTest, WrongInstallationsEndTheProgramWithTheirMessage) {
  struct Case {
    std::string ini;  // the whole KESTRA.INI
    std::string message;
  };
  const std::string system = "[Directories]\nSystem=" + environment.binDirectory().string() + "\n";
  const std::string gone = (folder / "gone").string();
  // The wrong folder is written with a closing backslash but named without it in the message. An
  // Excel32 entry that is not there at all is named as NONE.
  const Case cases[] = {
      {system + "Temp=" + gone + "\\\n[EXCEL]\nExcel32=" + folder.string() + "\n",
       "Incorrect .INI entry (" + gone + ") for TEMP directory. Please edit KESTRA.INI file and correct!"},
      {system + "Temp=" + folder.string() + "\n",
       "Incorrect .INI entry NONE for EXCEL directory. Please edit KESTRA.INI file and correct!"},
  };
  for (const Case& c : cases) {
    // The file is rewritten whole in each round, so no entry of the previous case can hide the
    // fault of this one.
    std::ofstream(environment.kestraIni(), std::ios::trunc) << c.ini;
    // A new recorder per round starts with an empty list, which is why exactly one box can be
    // expected each time.
    vexa::win::testing::ScriptedMessageBoxes shown;
    // The counter runs on over the cases, so the test looks at its growth by one and not at its
    // value.
    const int before = endedAtOnce;
    server->init();
    EXPECT_EQ(endedAtOnce, before + 1) << c.message;
    ASSERT_EQ(shown.shown().size(), 1u) << c.message;
    EXPECT_EQ(shown.shown()[0].text, c.message);
    EXPECT_EQ(shown.shown()[0].caption, "VEXA - Results");
    EXPECT_EQ(shown.shown()[0].flags, vexa::win::MB_SYSTEMMODAL | vexa::win::MB_ICONWARNING);
  }
  // With the file gone altogether the message changes: it names the full path of the file instead
  // of an entry in it.
  std::filesystem::remove(environment.kestraIni());
  vexa::win::testing::ScriptedMessageBoxes shown;
  server->init();
  ASSERT_EQ(shown.shown().size(), 1u);
  EXPECT_EQ(shown.shown()[0].text, "Can't find initialization file " + environment.kestraIni().string() +
                                       "! Please reinstall VEXA - Results...");
}

// Entries that already end in a backslash must come out with exactly one. The first test covers
// the same temp folder written without it.
TEST_F(ServerTest, TrailingBackslashesMakeNoDifference) {
  setIni("DIRECTORIES", "Temp", folder.string() + "\\");
  setIni("EXCEL", "Excel32", environment.binDirectory().string() + "\\");
  EXPECT_EQ(call(*server, "init"), Variant(int16_t(0)));
  EXPECT_EQ(program.TempDirectory, folder.string() + "\\");
  EXPECT_EQ(program.SpreadsheetDirectory, environment.binDirectory().string() + "\\");
}

// A missing Temp entry is no mistake, unlike one that names a folder that does not exist: init
// answers 0, shows no box and falls back to the user's private temp folder.
TEST_F(ServerTest, WithoutATempEntryTheTempFolderIsTheUsersPrivateOne) {
  std::ofstream(environment.kestraIni(), std::ios::trunc)
      << "[Directories]\nSystem=" << environment.binDirectory().string() << "\n[EXCEL]\nExcel32=" << folder.string()
      << "\n";
  vexa::win::testing::ScriptedMessageBoxes shown;
  EXPECT_EQ(call(*server, "init"), Variant(int16_t(0)));
  EXPECT_TRUE(shown.shown().empty());
  EXPECT_EQ(program.TempDirectory, vexa::win::privateTempDirectory().string() + "\\");
}

// A save writes through a symbolic or hard link to its file; what is not a regular file is refused and stays.
TEST_F(ServerTest, ASaveWritesThroughALinkAndRefusesWhatIsNotARegularFile) {
  ASSERT_EQ(server->init(), 0);
  const auto file = folder / "r.SIM", link = folder / "link.SIM", hard = folder / "hard.SIM",
             fifo = folder / "fifo.SIM", dangling = folder / "dangling.SIM";
  // The first save creates the file, and its bytes are the measure for the two saves through
  // links.
  call(*server, "Save", {file.string()});
  const std::string saved = vexa::ui::testing::readFile(file);
  std::filesystem::create_symlink(file, link);
  std::filesystem::create_hard_link(file, hard);
  for (const auto& named : {link, hard}) {
    SCOPED_TRACE(named.string());
    // The file is emptied before each save, so the bytes found afterwards can only have come
    // through the link.
    std::filesystem::resize_file(file, 0);
    call(*server, "Save", {named.string()});
    // Both names must still lead to the same file. A save that put a new file in place of the name
    // would cut the link and leave the original empty.
    EXPECT_TRUE(std::filesystem::equivalent(named, file));
    EXPECT_EQ(vexa::ui::testing::readFile(file), saved);
  }
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  // Opening a pipe for writing blocks until somebody reads from it, so the save has to look at the
  // kind of file before it opens it, or this test would hang.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The link's target is relative and counts from the link's own folder, which is why the message
  // is expected to name the target with the full path of that folder.
  std::filesystem::create_symlink("missing.SIM", dangling);
  const std::pair<std::filesystem::path, std::string> refusals[] = {
      {fifo, "not a regular file"},
      {dangling, "a link to " + (folder / "missing.SIM").string() + ", which does not exist"}};
  for (const auto& [refused, reason] : refusals) {
    try {
      call(*server, "Save", {refused.string()});
      ADD_FAILURE() << refused << " was saved";
    } catch (const AutomationError& error) {
      EXPECT_NE(error.description().find("Can't write the results file " + refused.string() + ": " + reason),
                std::string::npos)
          << error.description();
    }
  }
  // symlink_status looks at the name itself and follows no link, so this shows that the pipe was
  // not replaced by an ordinary file.
  EXPECT_EQ(std::filesystem::symlink_status(fifo).type(), std::filesystem::file_type::fifo);
  EXPECT_TRUE(std::filesystem::is_symlink(dangling));
  // Opening a dangling link for writing would normally create its target, so the refusal must come
  // before that.
  EXPECT_FALSE(std::filesystem::exists(folder / "missing.SIM"));
}

// At a first argument of 12000 the scale falls as the second grows, but not as a plain ratio:
// 9000/12000 would give 0.75 where 0.81 is expected. Doubling the first argument at 9000 doubles
// the scale from 1.0 to 2.0. The float comparison allows for rounding in the last bits.
TEST(TabStopScale, FollowsTheScreenHeight) {
  EXPECT_FLOAT_EQ(TabStopScaleFor(12000, 7200), 1.05F);
  EXPECT_FLOAT_EQ(TabStopScaleFor(12000, 9000), 1.0F);
  EXPECT_FLOAT_EQ(TabStopScaleFor(12000, 10000), 0.9F);
  EXPECT_FLOAT_EQ(TabStopScaleFor(12000, 12000), 0.81F);
  EXPECT_FLOAT_EQ(TabStopScaleFor(24000, 9000), 2.0F);
}

TEST_F(ServerTest, RunStartLeavesNoScreenUpdateLockBehind) {
  ASSERT_EQ(server->init(), 0);
  // The run is started with the live display off and then on, since either path could return with
  // the screen still locked.
  for (const bool liveDisplay : {false, true}) {
    call(*server, "SimIsStarting", {int32_t(0), false, 0.0, false, liveDisplay});
    EXPECT_EQ(program.screenLock.depth(), 0) << liveDisplay;
    // The program's own lock depth and the window locked in the user interface library are kept
    // apart, so both are checked. A lock left in either would stop the window from repainting.
    EXPECT_EQ(vexa::ui::lockedWindow(), nullptr) << liveDisplay;
    EXPECT_EQ(program.runInProgress, -1);
    EXPECT_TRUE(program.window().isVisible());
    // The run is ended in each round so that the next start does not meet a run still in progress.
    call(*server, "SimIsEnding");
    EXPECT_EQ(program.runInProgress, 0);
  }
  // These flags are numbers: a run in progress is -1 while available results are 1. Code that
  // reads them should compare with 0 and not with one fixed value for true.
  EXPECT_EQ(program.resultsAvailable, 1);
}

// New results do not bring up a hidden window. They are only noted as pending, and ShowWindow
// clears the note and shows the window.
TEST_F(ServerTest, NewResultsWaitForShowWindowWhileTheWindowIsHidden) {
  ASSERT_EQ(server->init(), 0);
  call(*server, "NewSimulationResultsAvailable", {false});
  EXPECT_EQ(program.NewResultsPending, -1);
  EXPECT_FALSE(program.window().isVisible());
  call(*server, "ShowWindow");
  EXPECT_EQ(program.NewResultsPending, 0);
  EXPECT_TRUE(program.window().isVisible());
  EXPECT_EQ(program.SimulationCount, 1);
}

TEST_F(ServerTest, FailedSavesAndLoadsLeaveTheWindowTakingInput) {
  ASSERT_EQ(server->init(), 0);
  for (const char* member : {"Load", "Save"}) {
    try {
      // The folder in this path does not exist, so the same name makes both the load and the save
      // fail.
      call(*server, member, {(folder / "missing" / "r.vxr").string()});
      ADD_FAILURE() << member << " did not fail";
    } catch (const AutomationError& error) {
      // The cast is needed because error codes are signed 32-bit numbers: with its top bit set,
      // this one is negative.
      EXPECT_EQ(error.code(), int32_t(0x800A004B)) << member;
    }
    // The window must take input again on the path that throws too, or a failed call would leave
    // the user with a window that ignores clicks.
    EXPECT_TRUE(program.window().isEnabled()) << member;
  }
}

// A load into the results window while it is not in sight looks the spreadsheet's main window up by its class
// first (even when the file then fails); in sight, it does not.
TEST_F(ServerTest, ALoadIntoAWindowNotInSightLooksTheSpreadsheetsWindowUp) {
  ASSERT_EQ(server->init(), 0);
  ASSERT_FALSE(program.window().isVisible());
  // A made-up entry in the window registry stands in for a running spreadsheet, so the test needs
  // none on the machine.
  const auto excel = vexa::win::registerWindow("XLMAIN", "Microsoft Excel - Model.xlsx");
  const std::string missing = (folder / "missing" / "r.vxr").string();
  EXPECT_THROW(call(*server, "Load", {missing}), AutomationError);
  EXPECT_EQ(program.host.lastFound.handle, excel);
  EXPECT_EQ(program.host.lastFound.title, "Microsoft Excel - Model.xlsx");
  // The record of the last find is emptied, otherwise the handle from the first load would still
  // be there and the last check could not tell whether a new look-up took place.
  program.host.lastFound = {};
  call(*server, "ShowWindow");
  ASSERT_TRUE(program.window().isVisible());
  EXPECT_THROW(call(*server, "Load", {missing}), AutomationError);
  EXPECT_EQ(program.host.lastFound.handle, 0u);
  // The registration would outlast this test, and later look-ups by class would find a window that
  // is not there.
  vexa::win::unregisterWindow(excel);
}

// A save that fails keeps the old file and says why, in the system's words (a full disk is alike).
TEST_F(ServerTest, ASaveThatFailsKeepsTheOldFileAndSaysWhy) {
  ASSERT_EQ(server->init(), 0);
  const auto file = folder / "r.vxr";
  call(*server, "Save", {file.string()});
  const std::string before = vexa::ui::testing::readFile(file);
  // Entry 0 of the lists is not used, so 199 outputs need 200 entries. With names of 100
  // characters they come to some 19900 bytes, far past the limit set below.
  program.lists.outputs.resize(200);
  program.lists.OutputCount = 199;
  for (auto& output : program.lists.outputs) output.Name = std::string(100, 'n');
  {
    // The limit lies 100 bytes above the old file's size, so writing starts and then breaks off
    // midway. Its block ends before the file is read back, which lifts it for the rest of the
    // test.
    testing::FileSizeLimit limit(before.size() + 100);
    try {
      call(*server, "Save", {file.string()});
      ADD_FAILURE() << "the save went through";
    } catch (const AutomationError& error) {
      // The expected text is asked from the system for EFBIG, so the comparison holds whatever
      // words the platform uses for it.
      EXPECT_NE(error.description().find("Can't write the results file " + file.string() + ": " +
                                         std::generic_category().message(EFBIG)),
                std::string::npos)
          << error.description();
    }
  }
  // The old bytes must be there in full, which rules out a save that empties or overwrites the
  // file before the new content is complete.
  EXPECT_EQ(vexa::ui::testing::readFile(file), before);
}

TEST_F(ServerTest, ADamagedResultsFileChangesNothing) {
  ASSERT_EQ(server->init(), 0);
  program.lists.outputs.resize(2);
  program.lists.OutputCount = 1;
  program.lists.outputs[1].Name = "Profit";
  const auto file = folder / "r.vxr";
  call(*server, "Save", {file.string()});
  std::string bytes = vexa::ui::testing::readFile(file);
  // The cuts leave the file one byte short of its end, with 40 bytes and with a single byte, so
  // reading breaks off at very different places. A load must not touch the lists until it has read
  // everything.
  for (const std::size_t cut : {bytes.size() - 1, std::size_t(40), std::size_t(1)}) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes.substr(0, cut);
    EXPECT_THROW(call(*server, "Load", {file.string()}), AutomationError) << cut;
    EXPECT_EQ(program.lists.outputs[1].Name, "Profit");
  }
}

// The model is built in the lists by hand, written as a version 3.5 file, cleared and read back
// through the by-reference arguments. The checks then go through those arguments by number, and
// damaged, incomplete and wrong calls follow.
TEST_F(ServerTest, Load35FileHandsBackTheModelAndSettings) {
  ASSERT_EQ(server->init(), 0);
  ResultLists& lists = program.lists;
  lists.outputs.resize(3);
  lists.OutputCount = 2;
  lists.outputs[1] = {};
  lists.outputs[1].Cell = "B5";
  lists.outputs[1].WorkbookName = "Model.xlsx";
  lists.outputs[1].SheetName = "Sheet1";
  lists.outputs[1].Name = "Profit";
  lists.outputs[2].Cell = "C5";
  lists.outputs[2].WorkbookName = "Model.xlsx";
  lists.outputs[2].SheetName = "Sheet1";
  lists.outputs[2].RangeName = "Years";
  lists.outputs[2].RangeNumber = 1;
  lists.outputs[2].PositionInRange = 2;
  lists.inputFunctions.resize(3);
  InputFunctionRecord& sales = lists.inputFunctions[1];
  sales.functionText = "VexaNormal(10,2)";
  sales.formulaText = "=VexaNormal(10,2)*2";
  // This record gives its sheet in the workbook text while the next one gives only a file name.
  // They come back as "[Inputs.xlsx]Data!A1" and "[Model.xlsx]Model!A2", the second taking its
  // sheet from the file name without extension.
  sales.workbookFile = "[Inputs.xlsx]Data";
  sales.inputCell = "A1";
  sales.inputName = "Sales";
  sales.correlationFlags = {1, 0};
  // Of the three items only 2=0.5 may count: there is no function 99, and 1.5 is no correlation.
  // Had the last item been taken, it would have replaced the 0.5 expected at row 1, column 2.
  sales.correlationText = "2=0.5\u00A99=0.3\u00A92=1.5\u00A9";  // out-of-range items are passed over
  InputFunctionRecord& cost = lists.inputFunctions[2];
  cost.functionText = "VexaUniform(1,2)";
  cost.formulaText = "=VexaUniform(1,2)+VexaUniform(1,2)";
  cost.workbookFile = "Model.xlsx";
  cost.inputCell = "A2";
  cost.functionMode = 1;
  cost.correlationFlags = {2, 2};
  program.settings.Iterations = 500;
  program.settings.Simulations = 3;
  program.settings.SamplingType = 2;
  program.settings.RecalcMode = 3;
  program.settings.MacroName = "After";
  program.resultsAvailable = 1;
  const auto file = folder / "r.vxr";
  // The test helper writes the old format, because the program's own Save writes the current one.
  std::ofstream(file, std::ios::binary) << testing::Version35FileBytes(program);
  // The results are cleared before the call so that what comes back has to come from the file.
  call(*server, "ClearResults");

  // The first argument is the file name and the others are by-reference places for the results.
  // The method itself returns nothing, and an argument list of any other make-up is not what it
  // expects.
  std::vector<Argument> args(1 + kLoad35ResultArguments);
  args[0].value = Variant(file.string());
  for (std::size_t i = 1; i < args.size(); ++i) args[i].byRef = true;
  EXPECT_TRUE(server->invoke("Load35File", CallKind::Method, args).isEmpty());
  auto out = [&](std::size_t i) { return args[i].value; };
  // The arrays handed back count from 1, and so do the places within them. The lambda holds args
  // by reference and therefore sees the values filled in by the call.
  auto item = [&](std::size_t i, int32_t at) { return args[i].value.array().at({at}); };
  // Four cells lie in two workbooks, and each workbook is listed once: first that of the outputs,
  // then the one that only an input uses.
  EXPECT_EQ(out(1), Variant(int16_t(2)));
  EXPECT_EQ(item(2, 1), Variant("Model.xlsx"));
  EXPECT_EQ(item(2, 2), Variant("Inputs.xlsx"));
  EXPECT_EQ(out(3), Variant(int32_t(2)));
  EXPECT_EQ(item(4, 1), Variant("[Model.xlsx]!B5"));  // files of that version keep no sheet names
  EXPECT_EQ(item(7, 1), Variant(int32_t(-1)));
  EXPECT_EQ(out(8), Variant(int32_t(2)));
  EXPECT_EQ(item(9, 1), Variant("[Inputs.xlsx]Data!A1"));
  EXPECT_EQ(item(9, 2), Variant("[Model.xlsx]Model!A2"));
  // Places in a formula count from 1 with the equals sign. In "=VexaNormal(10,2)*2" the function
  // starts at 2, and its ten letters put the opening bracket at 12. In the cost formula the first
  // call fills 2 to 17 and the plus sign is 18, so the second starts at 19.
  EXPECT_EQ(item(12, 1), Variant(int16_t(2)));
  EXPECT_EQ(item(13, 1), Variant(int16_t(12)));
  EXPECT_EQ(item(12, 2), Variant(int16_t(19)));  // the second occurrence of the cell
  EXPECT_EQ(item(14, 2), Variant(true));
  EXPECT_EQ(out(15), Variant(int16_t(2)));
  EXPECT_EQ(out(16).array().at({1, 2}), Variant(0.5));
  EXPECT_EQ(out(16).array().at({2, 2}), Variant(1.0));
  EXPECT_EQ(item(17, 2), Variant(int32_t(2)));
  EXPECT_EQ(out(18), Variant(true));
  EXPECT_EQ(out(19), Variant(int32_t(500)));
  EXPECT_EQ(out(20), Variant(int16_t(3)));
  // Sampling type 2 of the settings comes back as 3: the arguments use a numbering of their own
  // and can't be compared with the stored settings.
  EXPECT_EQ(out(23), Variant(int16_t(3)));  // Latin Hypercube
  EXPECT_EQ(out(25), Variant(int16_t(0)));  // true expected value
  EXPECT_EQ(out(32), Variant("After"));

  // A correlation index past the number of input functions is damage, refused at once: it would have sized
  // a matrix of its square (32767 ran out of memory, 3000 took seconds and a gigabyte).
  for (const int16_t index : {int16_t(3), int16_t(3000), int16_t(32767)}) {
    // With two input functions, 3 is the smallest index that is out of range, so the loop tests
    // the border as well as the large values.
    lists.inputFunctions[2].correlationFlags = {index, 2};
    const auto bad = folder / "bad.vxr";
    std::ofstream(bad, std::ios::binary) << testing::Version35FileBytes(program);
    std::vector<Argument> badArgs(1 + kLoad35ResultArguments);
    badArgs[0].value = Variant(bad.string());
    for (std::size_t i = 1; i < badArgs.size(); ++i) badArgs[i].byRef = true;
    try {
      server->invoke("Load35File", CallKind::Method, badArgs);
      ADD_FAILURE() << "a damaged file was taken, index " << index;
    } catch (const AutomationError& error) {
      EXPECT_NE(std::string(error.what()).find(" is damaged"), std::string::npos) << error.what();
    }
  }

  // One argument fewer than the call above, so the last result has no place to go and the whole
  // call is refused.
  std::vector<Argument> tooFew(kLoad35ResultArguments);
  tooFew[0].value = Variant(file.string());
  EXPECT_THROW(server->invoke("Load35File", CallKind::Method, tooFew), AutomationError);

  // A file of the current version is no version-3.5 file: the user is told, the caller gets an error.
  call(*server, "Save", {file.string()});
  EXPECT_THROW(server->invoke("Load35File", CallKind::Method, args), AutomationError);
  ASSERT_FALSE(boxes.shown().empty());
  EXPECT_EQ(boxes.shown().back().text, "Not a valid VEXA - Results 3.0 or higher datafile!");
  EXPECT_EQ(boxes.shown().back().caption, "VEXA - Results Error");
  // The two outputs of the one good load are still there: neither the damaged files nor the file
  // of the wrong version replaced them.
  EXPECT_EQ(program.lists.OutputCount, 2);
}

TEST_F(ServerTest, PingCountsUpAndOverflows) {
  EXPECT_EQ(call(*server, "Ping", {int16_t(41)}), Variant(int16_t(42)));
  try {
    // 32767 is the largest 16-bit value, so adding 1 must give the overflow error and not wrap
    // round to -32768.
    call(*server, "Ping", {int16_t(32767)});
    ADD_FAILURE();
  } catch (const AutomationError& error) {
    EXPECT_EQ(error.code(), vexa::automation::codes::Overflow);
  }
}

TEST_F(ServerTest, ShutDownAnswersThenEndsTheProgram) {
  ASSERT_EQ(server->init(), 0);
  EXPECT_EQ(call(*server, "ShutDown"), Variant(int16_t(0)));
  EXPECT_EQ(program.ShutdownRequested, 1);
  // The answer comes back before the program ends. The end itself waits for the event loop, so the
  // client still gets its 0.
  EXPECT_EQ(ended, 0);
  QElapsedTimer clock;
  // The wait below handles events in slices of 20 milliseconds and gives up after a minute, so a
  // lost shut-down fails the check instead of hanging.
  clock.start();
  while (ended == 0 && clock.elapsed() < 60000) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
  EXPECT_EQ(ended, 1);
}

TEST_F(ServerTest, DisplayDefaultsThatCannotBeWrittenSayWhere) {
  ASSERT_EQ(server->init(), 0);
  // The folder is missing, so the write fails. The function then returns false and names the full
  // path in one box, without throwing.
  program.PersonalDirectory = (folder / "missing").string() + "\\";
  EXPECT_FALSE(SaveDisplayDefaults(program));
  ASSERT_EQ(boxes.shown().size(), 1u);
  EXPECT_EQ(boxes.shown()[0].text, "Can't write settings file " + (folder / "missing" / "VXKRSLTS.DEF").string());

  program.PersonalDirectory = folder.string() + "\\";
  program.runProgramName = "runner";
  EXPECT_TRUE(SaveDisplayDefaults(program));
  // Saving the defaults also updates the shared settings. The default given here is empty, so a
  // key that was never written could not pass as "0".
  EXPECT_EQ(vexa::win::getProfileString("VEXA DEFAULTS", "VDK_In_Use", "", "VEXA123.INI"), "0");
  EXPECT_EQ(vexa::win::getProfileString("VEXA DEFAULTS", "VDK_RunProgramName", "", "VEXA123.INI"), "runner");
}

// A loaded file's what-if vary settings go to the engine for the next what-if run.
TEST_F(ServerTest, ALoadedFileHandsItsVaryDefaultsToTheEngine) {
  ASSERT_EQ(server->init(), 0);
  program.stored.varyRangeLow = -0.25F;
  program.stored.varySteps = 7;
  program.stored.varyStepMode = 1;
  const auto file = folder / "vary.SIM";
  call(*server, "Save", {file.string()});
  // The value in memory is changed after the save, so the 7 expected from the engine can only have
  // come from the file.
  program.stored.varySteps = 2;
  call(*server, "Load", {file.string()});
  const auto engine =
      vexa::win::Library::load(program.LibraryDirectory.substr(0, program.LibraryDirectory.size() - 1), "VXKLIB32.DLL");
  double low = 0, high = 0;
  int16_t type = 0, steps = 0, option = 0;
  char text[36] = {};
  engine.bind<decltype(VXK_GetVaryDefaults)>("VXK_GetVaryDefaults")(&low, &high, &type, &steps, &option, text);
  // -0.25 has an exact binary form, so it survives the way from float to double unchanged. The
  // test never sets the upper end, so 0.25 is the value the program already had.
  EXPECT_DOUBLE_EQ(low, -0.25);
  EXPECT_DOUBLE_EQ(high, 0.25);
  EXPECT_EQ(steps, 7);
  EXPECT_EQ(option, 1);
  EXPECT_STREQ(text, "Uniform");
}

}  // namespace
}  // namespace vxkrslts
