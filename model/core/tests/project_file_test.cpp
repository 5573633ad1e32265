// Project files and the defaults file: the settings records byte by byte, the settings dialogs' checks, a
// project with settings, fit tabs and results data written and read back byte for byte, a file written to the
// layout read, cut or changed files and fields out of their range refused with the open project left as it
// was, the defaults file kept when it cannot be read, and the private folders the program works in.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <sys/stat.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include <vexa/ui/grid.h>
#include <vexa/ui/testing.h>
#include <vexa/ui/toolbar.h>
#include <vexa/ui/toolbar_model.h>
#include <vexa/win/ini.h>
#include <vexa/win/message_box.h>

#include "catalogue.h"
#include "commands.h"
#include "compound_library.h"
#include "defaults_file.h"
#include "distribution.h"
#include "fit_tab.h"
#include "frame_window.h"
#include "io_table.h"
#include "new_windows.h"
#include "program_fixture.h"
#include "project.h"
#include "project_file.h"
#include "results_link.h"
#include "settings_dialogs.h"
#include "vexa_settings.h"

namespace vxkmodel {
namespace {

namespace fs = std::filesystem;
using vexa::ui::testing::settle;

// Binary mode keeps the bytes as they are. A file that cannot be opened gives an empty string and
// no error, so it shows up as a difference in the comparison that follows.
std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Replaces the whole content. The stream is a temporary, so the file is closed before the function
// returns and can be read or packed at once. The folder has to exist already.
void WriteBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

template <typename T>
T At(const std::string& bytes, std::size_t offset) {
  // Copied rather than cast, because fields lie at offsets that do not suit their type, such as a
  // double at offset 6. The caller must make sure the value lies wholly inside the bytes.
  T value;
  std::memcpy(&value, bytes.data() + offset, sizeof value);
  return value;
}

// Gives each test its own TEMP and personal folders and helpers to build a project, to sum it up
// as text for comparison, and to count the work folders left behind.
class ProjectFileTest : public testing::ProgramTest {
 protected:
  // The base class points the personal folder at the Windows folder, so this entry is written
  // after it. The program is started later, by the test, and so finds both entries in place.
  void SetUp() override {
    ProgramTest::SetUp();
    temp_ = environment_.windowsDirectory() / "temp";
    personal_ = environment_.windowsDirectory() / "personal";
    fs::create_directories(temp_);
    fs::create_directories(personal_);
    vexa::win::writeProfileString("DIRECTORIES", "Temp", temp_.string(), environment_.kestraIni());
    vexa::win::writeProfileString("DIRECTORIES", "VEXA4PERSONAL", personal_.string(), environment_.kestraIni());
  }
  void TearDown() override {
    // The hooks set by richProject refer to this test object, so they are taken away before the
    // program shuts down and the object goes.
    SetResultsLinkFiles({});
    ProgramTest::TearDown();
  }

  // Kept out of SetUp so that a test decides when the program starts, or starts it without asking
  // for a project.
  Project& newProject() {
    Application& application = initialised();
    EXPECT_EQ(application.NewProject(false), 0);
    return *application.project();
  }

  // A project with changed settings, the model tab between two fit tabs (one with data, renamed, its panel
  // narrowed), and results that the results program keeps.
  Project& richProject() {
    Project& project = newProject();
    VexaSettings& settings = project.Settings();
    // The values set here differ from the defaults, so a setting lost on the way through the file
    // shows as a difference.
    settings.sim.NumIterations = 2500;
    settings.sim.SamplingType = kMonteCarlo;
    settings.sim.UseFixedSeed = true;
    settings.sim.FixedSeed = 4711;
    settings.sim.RunAfterSimMacro = true;
    settings.sim.AfterSimMacro = "Book1!Report";
    settings.report.ExcelReportsToGenerate = 1027;
    settings.SetStandardRecalc(2);
    PTab* first = nullptr;
    PTab* second = nullptr;
    // The two calls leave the model tab in the second place, which the round trip checks after
    // loading.
    EXPECT_EQ(project.Tabs().AddTab(kFitTab, &first, true, 0, true), 0);
    EXPECT_EQ(project.Tabs().AddTab(kFitTab, &second, true, 1, true), 0);
    first->SetName("Demand");
    first->SetLeftPanelWidth(1800);
    vexa::ui::Grid* grid = first->inputData()->Spread();
    // The column holds 11.25, 12.5 and so on in steps of 1.25, cut to five characters. Row 3 reads
    // "13.75", the cell that Describe puts into its summary.
    for (int row = 1; row <= 8; ++row) grid->setText(1, row, std::to_string(10 + row * 1.25).substr(0, 5));
    first->Activate();
    // Stands in for the results program: saving writes a known text into the project's tree, and
    // loading keeps what it finds there in loadedResults_. The last hook, the import of old files,
    // stays empty.
    SetResultsLinkFiles({[] { return true; },
                         [](const fs::path& file) {
                           WriteBytes(file, "results of the last run");
                           return ErrorCode(0);
                         },
                         [this](const fs::path& file) {
                           loadedResults_ = ReadBytes(file);
                           return ErrorCode(0);
                         },
                         {}});
    project.NewSimulationResultsAvailable();
    return project;
  }

  // A summary of what a loaded project holds.
  static std::string Describe(Project& project) {
    // Puts identity, settings, tabs and active tab into one line, so that two states can be
    // compared with one check and a failure shows where they part.
    std::ostringstream out;
    out << project.UniqueID() << "|" << project.Settings().sim.NumIterations << "|" << project.Settings().sim.FixedSeed
        << "|" << project.Settings().StandardRecalc() << "|" << project.Settings().report.ExcelReportsToGenerate;
    // Tabs are counted from 1. Grid data is read where a tab has input data, which the model tab
    // may lack.
    for (int i = 1; i <= project.Tabs().Count(); ++i) {
      PTab* tab = project.Tabs().Item(i);
      out << "|" << tab->Name() << ":" << tab->UniqueID() << ":" << tab->LeftPanelWidth();
      if (tab->inputData()) out << ":" << tab->inputData()->Spread()->text(1, 3);
    }
    out << "|active " << project.ActiveTab()->Name();
    return out.str();
  }

  // The folders of saves and loads left under TEMP.
  int WorkFolders() const {
    // Expected to be 0 once saves and loads are done, refused ones included; a folder with this
    // prefix means one did not clear up.
    int count = 0;
    for (const auto& entry : fs::directory_iterator(temp_))
      count += entry.path().filename().string().starts_with("bfTemp");
    return count;
  }

  fs::path temp_, personal_;
  // Filled by the load hook; it stays empty if loading the project does not ask for the results.
  std::string loadedResults_;
};

TEST_F(ProjectFileTest, TheSettingsRecordsHaveTheirLayout) {
  // Fields given a value here stand out in the bytes; the others show the defaults.
  SimulationSettings sim;
  sim.NumIterations = -1;
  sim.FixedSeed = 99;
  sim.BeforeSimMacro = "Start";
  sim.MinimizeOnStart = true;
  RecordWriter writer;
  WriteSimSettings(writer, sim, 1);
  const std::string& bytes = writer.bytes();
  EXPECT_EQ(At<int32_t>(bytes, 0), -1);
  // The double follows a 4-byte and a 2-byte field directly, so the record has no padding for
  // alignment.
  EXPECT_EQ(At<double>(bytes, 6), 1.5);
  EXPECT_EQ(At<int16_t>(bytes, 18), kLatinHypercube);
  EXPECT_EQ(At<int16_t>(bytes, 20), 1) << "standard recalc";
  EXPECT_EQ(At<int16_t>(bytes, 22), 2) << "collect all";
  EXPECT_EQ(At<int32_t>(bytes, 26), 99);
  // Text is stored as a 16-bit length and then its characters, with no end mark: the length 5 at
  // offset 34, "Start" from 36 to 40.
  EXPECT_EQ(At<int16_t>(bytes, 34), 5);
  EXPECT_EQ(bytes.substr(36, 5), "Start");
  // The fixed part takes 34 bytes, the macro name 7 with its length, and the remaining fields 28,
  // which makes 69. A field added to or dropped from the record changes this sum.
  EXPECT_EQ(bytes.size(), 34u + 7 + 2 + 2 + 2 + 2 + 2 + 2 + 4 + 2 + 2 + 4 + 2 + 2);
  // True is written as -1 in 16 bits.
  EXPECT_EQ(At<int16_t>(bytes, bytes.size() - 2), -1) << "MinimizeOnStart last";

  SimulationSettings read;
  int16_t recalc = 0;
  RecordReader whole(bytes);
  ASSERT_TRUE(ReadSimSettings(whole, read, recalc));
  EXPECT_EQ(read, sim);
  // 67 of the 69 bytes are left. The settings read into still hold True from the read before, so
  // the reader has to set the absent field back to False itself.
  RecordReader older(bytes.substr(0, bytes.size() - 2));
  ASSERT_TRUE(ReadSimSettings(older, read, recalc)) << "a file of an earlier version ends before the last field";
  EXPECT_FALSE(read.MinimizeOnStart);

  // Cut, lengthened or holding a value no dialog shows: refused, the settings untouched.
  const auto with = [&](std::size_t offset, int16_t value) {
    // Overwrites one 16-bit field in a copy, so the length stays right and just the value is at
    // fault.
    std::string changed = bytes;
    std::memcpy(changed.data() + offset, &value, sizeof value);
    return changed;
  };
  // Only the full record and the one ending exactly before the last field are accepted lengths: 68
  // bytes cut that field in half and 70 have one left over. The empty text stands for an empty
  // file.
  for (const std::string& damaged : {bytes.substr(0, bytes.size() - 1), bytes + "x", with(18, 4), with(20, 3),
                                     with(22, -1), with(14, 7), std::string()}) {
    // Fresh settings each time: a reader that filled fields before finding the damage would leave
    // them different from the defaults.
    SimulationSettings untouched;
    RecordReader reader(damaged);
    EXPECT_FALSE(ReadSimSettings(reader, untouched, recalc)) << damaged.size();
    EXPECT_EQ(untouched, SimulationSettings());
  }

  ReportSettings report;
  report.ExcelReportsToGenerate = 1027;
  RecordWriter reportWriter;
  WriteReportSettings(reportWriter, report);
  EXPECT_EQ(At<int32_t>(reportWriter.bytes(), 6), 1027);
  // The template name comes last, its length at offsets 10 and 11, so the rest of the record from
  // 12 on is the name itself.
  EXPECT_EQ(reportWriter.bytes().substr(12), "myTemplate");
  ReportSettings readReport;
  RecordReader reportReader(reportWriter.bytes());
  EXPECT_TRUE(ReadReportSettings(reportReader, readReport));
  EXPECT_EQ(readReport, report);
}

TEST_F(ProjectFileTest, TheSimulationDialogsChecksRefuseOrRepairEntries) {
  SimulationEntries good;
  // Fills the entries from default settings. This valid set is the base that each case below
  // changes in one respect.
  ASSERT_TRUE(SimSettingsPutValues(SimulationSettings(), 1, good));
  EXPECT_EQ(good.iterations, "100");
  EXPECT_EQ(good.convergence, "1.5");
  struct Case {
    const char* what;
    std::function<void(SimulationEntries&)> change;
    std::string prompt;  // empty: accepted
    // Counted from 0, the dialog page that holds the refused entry; it is not looked at for
    // accepted entries.
    int page;
  };
  // An entry is refused where it is in use and repaired where it is not: seed 0 fails with a fixed
  // seed but passes with a random one, and the percentage matters with auto iterations. 32768 is
  // one more than a 16-bit integer holds.
  const Case cases[] = {
      {"auto iterations, one simulation", [](auto& e) { e.iterations = "AUTO"; }, "", 0},
      {"auto with two simulations", [](auto& e) { e.iterations = "Auto", e.simulations = "2"; },
       "You cannot use Auto-Stop with more than one simulation.", 0},
      {"iterations not a number", [](auto& e) { e.iterations = "many"; }, "Invalid number of iterations.", 0},
      {"fractional iterations", [](auto& e) { e.iterations = "10.5"; }, "Invalid number of iterations.", 0},
      {"simulations beyond an Integer", [](auto& e) { e.simulations = "32768"; }, "Invalid number of simulations.", 0},
      {"auto with a bad percentage", [](auto& e) { e.iterations = "auto", e.convergence = "101"; },
       "Invalid convergence percentage.", 0},
      {"fixed seed 0", [](auto& e) { e.seedOption = 1, e.seed = "0"; }, "Invalid random seed.", 1},
      {"random seed 0 is repaired", [](auto& e) { e.seedOption = 0, e.seed = "0"; }, "", 0},
      {"macro without a name", [](auto& e) { e.runMacro[2] = true; },
       "Enter a macro to run after each iteration's recalc.", 2},
      {"real-time frequency 0", [](auto& e) { e.realTime = true, e.resultsFreq = "0"; },
       "Invalid number of iterations.", 3},
      {"hidden frequency 0 is repaired", [](auto& e) { e.resultsFreq = "0"; }, "", 0},
  };
  for (const Case& c : cases) {
    // A copy, because the check writes its repairs into the entries it is given.
    SimulationEntries entries = good;
    c.change(entries);
    const auto invalid = ValidateSimulationEntries(entries);
    EXPECT_EQ(invalid ? invalid->prompt : "", c.prompt) << c.what;
    if (invalid) {
      EXPECT_EQ(invalid->page, c.page) << c.what;
    }
  }
  // All three entries are out of use here, since the seed is random, the real-time update is off
  // and the iterations are a number. Each is put back to its standard value without a message.
  SimulationEntries repaired = good;
  repaired.seed = "0";
  repaired.resultsFreq = "x";
  repaired.convergence = "-3";
  EXPECT_FALSE(ValidateSimulationEntries(repaired));
  EXPECT_EQ(repaired.seed, "1");
  EXPECT_EQ(repaired.resultsFreq, "100");
  EXPECT_EQ(repaired.convergence, "1.5");

  SimulationSettings settings;
  int16_t recalc = 0;
  // The word for automatic iterations is stored as -1, in whatever case it was typed.
  good.iterations = "AUTO";
  good.sampling = 1;
  // The option's place in the dialog is not the value stored: option 2 gives 0.
  good.standardRecalc = 2;
  ASSERT_TRUE(SimSettingsGetValues(good, settings, recalc));
  EXPECT_EQ(settings.NumIterations, -1);
  EXPECT_EQ(settings.SamplingType, kMonteCarlo);
  EXPECT_EQ(recalc, 0) << "True EV";
  good.collect = -1;
  EXPECT_FALSE(SimSettingsGetValues(good, settings, recalc)) << "no option of a group selected";
  SimulationSettings odd;
  // The way into the dialog is checked too: a stored value without an option to show it is
  // refused.
  odd.SamplingType = 9;
  EXPECT_FALSE(SimSettingsPutValues(odd, 1, good));

  ReportEntries reports;
  // Each report is one bit, numbered from 0: reports 0, 1 and 10 give 1 + 2 + 1024 = 1027.
  reports.reports[0] = reports.reports[1] = reports.reports[10] = true;
  ReportSettings report;
  ReportSettingsGetValues(reports, report);
  EXPECT_EQ(report.ExcelReportsToGenerate, 1027);
}

// Saves, loads and saves again. The summary shows that the loaded project holds the same values,
// and the byte comparison catches whatever the summary leaves out.
TEST_F(ProjectFileTest, AProjectIsWrittenAndReadBackByteForByte) {
  Project& project = richProject();
  // Taken before saving, because the project it describes is closed by the load.
  const std::string before = Describe(project);
  const fs::path first = environment_.windowsDirectory() / "plan.vxk";
  ASSERT_EQ(project.Save(first.string(), false), 0);
  EXPECT_FALSE(project.FileIsDirty());
  EXPECT_EQ(program_.frame().windowTitle().toStdString(), "VEXA - Model   [plan.vxk]");

  ASSERT_EQ(program_.application->LoadProject(first.string(), false, false, false), 0);
  // Fetched anew, since the reference to the saved project does not survive loading another.
  Project& loaded = *program_.application->project();
  EXPECT_EQ(Describe(loaded), before);
  EXPECT_EQ(loadedResults_, "results of the last run");
  EXPECT_EQ(loaded.Settings().sim.AfterSimMacro, "Book1!Report");
  EXPECT_EQ(loaded.Tabs().Item(2)->tabType(), kModelTab);
  EXPECT_FALSE(loaded.FileIsDirty());

  loaded.NewSimulationResultsAvailable();  // the results program holds them again
  const fs::path second = environment_.windowsDirectory() / "again.vxk";
  ASSERT_EQ(loaded.Save(second.string(), false), 0);
  // Equal bytes also require that nothing in the file depends on when or in which work folder it
  // was packed.
  EXPECT_EQ(ReadBytes(second), ReadBytes(first));
  EXPECT_EQ(WorkFolders(), 0) << "every work folder is gone";
}

// Each tab's windows go into its folder back-most first and come back in their stacking, so that the project
// is written again byte for byte.
TEST_F(ProjectFileTest, EachTabsWindowsAreWrittenBackToFrontAndComeBackInTheirOrder) {
  Project& project = newProject();
  PTab* tab = nullptr;
  ASSERT_EQ(project.Tabs().AddTab(kFitTab, &tab, true, 0, true), 0);
  DistributionsToFit& choice = tab->fit()->DistsToFit();
  // Just two candidates are left selected for the fit, whatever the default selection is.
  for (DistributionId id = dist_id::First; id <= dist_id::Last; ++id)
    choice.SetDistIDIsSelected(id, id == dist_id::Normal || id == dist_id::Gamma);
  Distribution gamma;
  gamma.Default(dist_id::Gamma);
  gamma.SetArgs(1, 3);
  gamma.SetArgs(2, 2);
  ASSERT_EQ(tab->fit()->Input().GenerateData(&gamma, 200, 7), 0);
  ASSERT_EQ(tab->RunFit(0), 0);  // opens the tab's Fit Results window
  // Each new window opens in front of the earlier ones, so the order of these calls is the
  // stacking the test relies on.
  ASSERT_NE(NewFitSummaryWindow(*tab), nullptr);
  ASSERT_NE(NewArtistWindow(*tab), nullptr);
  ASSERT_NE(NewDistributionWindow(*tab, 2, "=VexaTriang(1,3,7)"), nullptr);
  ASSERT_NE(NewDistributionWindow(*tab, 1, "=VexaNormal(10,1)"), nullptr) << "a cell's window keeps no file";
  PTab* modelTab = project.IOTab();
  ASSERT_EQ(WinIOTable::NewIOTableWindow(*modelTab), 0);
  settle();
  // Item 1 is the front-most window, so the list runs from front to back, the reverse of the
  // numbers in the file names.
  const auto kinds = [](PTab& of) {
    std::vector<WindowKind> front;
    for (int i = 1; i <= of.windows().Count(); ++i) front.push_back(of.windows().Item(i)->Kind());
    return front;
  };
  // What should come back: the four windows that keep a file. The window opened last, for a cell's
  // distribution, is in front at first but is missing here.
  const std::vector<WindowKind> stacking = {WindowKind::Distribution, WindowKind::Artist, WindowKind::FitSummary,
                                            WindowKind::FitResults};
  // Five before the save, the cell's window included.
  ASSERT_EQ(kinds(*tab).size(), 5u);
  // Kept as numbers, because the tabs themselves go when the project is loaded again.
  const int16_t fitIndex = tab->index(), modelIndex = modelTab->index();

  const fs::path file = environment_.windowsDirectory() / "windows.vxk";
  ASSERT_EQ(project.Save(file.string(), false), 0);
  {
    // The block ends the unpacked copy, and with it the use of its work folder, before the project
    // is loaded.
    UnpackedProject unpacked;
    ASSERT_EQ(unpacked.Open(file), 0);
    const auto files = [&](int16_t index) {
      // A set, because the order in which a folder lists its files is not defined.
      std::set<std::string> names;
      for (const auto& entry :
           fs::directory_iterator(unpacked.tree() / "Tabs" / ("PTab" + std::to_string(index)) / "Windows"))
        names.insert(entry.path().filename().string());
      return names;
    };
    // Numbered from the back: the results window opened first is Window1, the distribution window
    // in front of the others is Window4. The cell's window leaves no file and no gap in the
    // numbers.
    EXPECT_EQ(files(fitIndex), (std::set<std::string>{"Window1.res", "Window2.sum", "Window3.art", "Window4.dst"}));
    EXPECT_EQ(files(modelIndex), (std::set<std::string>{"Window1.iot"}));
  }

  ASSERT_EQ(program_.application->LoadProject(file.string(), false, false, false), 0);
  Project& loaded = *program_.application->project();
  EXPECT_EQ(kinds(*loaded.Tabs().Item(fitIndex)), stacking);
  EXPECT_EQ(kinds(*loaded.Tabs().Item(modelIndex)), std::vector<WindowKind>{WindowKind::IOTable});
  settle();
  const fs::path again = environment_.windowsDirectory() / "windows-again.vxk";
  ASSERT_EQ(loaded.Save(again.string(), false), 0);
  // Reads each file of a packed project into memory, by its path inside the tree, so that the
  // result outlives the unpacked copy. The check is EXPECT because the function returns a value.
  const auto tree = [](const fs::path& project) {
    std::map<std::string, std::string> files;
    UnpackedProject unpacked;
    EXPECT_EQ(unpacked.Open(project), 0);
    for (const auto& entry : fs::recursive_directory_iterator(unpacked.tree()))
      if (entry.is_regular_file()) files[fs::relative(entry.path(), unpacked.tree()).string()] = ReadBytes(entry.path());
    return files;
  };
  // Compared file by file ahead of the packed bytes, so that a failure names the file and the
  // first byte that differs.
  const auto before = tree(file), after = tree(again);
  for (const auto& [name, bytes] : before) {
    // A file missing from the second save counts as empty and is reported as a difference at byte
    // 0.
    const std::string& written = after.contains(name) ? after.at(name) : std::string();
    const auto differ = std::ranges::mismatch(bytes, written);
    EXPECT_TRUE(written == bytes) << name << " differs from byte " << (differ.in1 - bytes.begin()) << " of "
                                  << bytes.size();
  }
  // The loop goes through the first save's files, so an additional file in the second shows up
  // here.
  EXPECT_EQ(after.size(), before.size());
  EXPECT_EQ(ReadBytes(again), ReadBytes(file));
}

// The results program of the link (here a stand-in that keeps what it is given) saves its data into the
// project's tree and gets it back when the project is opened.
class KeptResults : public vexa::automation::Dispatch {
 public:
  // Calls with an argument are taken as file calls, recorded, and answered with 0 for success;
  // Save writes a known text and Load keeps the file's content.
  vexa::automation::Variant invoke(std::string_view member, vexa::automation::CallKind,
                                   std::span<vexa::automation::Argument> args) override {
    // Must come before the first argument is read. Calls without arguments are answered with True
    // as a 16-bit -1 and are not recorded.
    if (args.empty()) return vexa::automation::Variant(int16_t(-1));
    const fs::path file = args[0].value.toString();
    // Just the file name is recorded, because the folder is a work folder whose name differs from
    // run to run.
    calls.push_back(std::string(member) + " " + file.filename().string());
    if (member == "Save") WriteBytes(file, "the results program's data");
    if (member == "Load") loaded = ReadBytes(file);
    return vexa::automation::Variant(int16_t(0));
  }
  std::vector<std::string> calls;
  std::string loaded;
};

TEST_F(ProjectFileTest, TheLinkedResultsProgramsDataTravelsWithTheProject) {
  Project& project = newProject();
  // Held by the test as well, so that the calls and the loaded text can still be read after the
  // link lets go of it.
  const auto results = std::make_shared<KeptResults>();
  ASSERT_EQ(TheResultsApp().Attach(results), 0);
  // Announced after the results program is attached, so that the save finds both new results and a
  // program to ask for them.
  project.NewSimulationResultsAvailable();
  const fs::path file = environment_.windowsDirectory() / "linked.vxk";
  ASSERT_EQ(project.Save(file.string(), false), 0);
  ASSERT_EQ(program_.application->LoadProject(file.string(), false, false, false), 0);
  (void)TheResultsApp().Detach(false);
  // The whole list is compared, so a second save or load, or another call with an argument, would
  // fail here.
  EXPECT_EQ(results->calls, (std::vector<std::string>{"Save VexaResults.dat", "Load VexaResults.dat"}));
  EXPECT_EQ(results->loaded, "the results program's data");
}

// A file cut short or changed anywhere is either refused, with the open project left as it was, or read when
// what changed still holds a project; it never takes the program down.
TEST_F(ProjectFileTest, ACutOrChangedFileIsRefusedOrReadAndARefusalLeavesTheOpenProject) {
  Project& project = newProject();
  PTab* tab = nullptr;
  ASSERT_EQ(project.Tabs().AddTab(kFitTab, &tab, true, 0, true), 0);
  const fs::path file = environment_.windowsDirectory() / "small.vxk";
  ASSERT_EQ(project.Save(file.string(), false), 0);
  // The good file's bytes are kept in memory, and each damaged file is made from them, so damage
  // does not add up.
  const std::string bytes = ReadBytes(file);
  const fs::path damaged = environment_.windowsDirectory() / "damaged.vxk";
  Application& application = *program_.application;
  int refusals = 0;
  const auto tryLoad = [&](const std::string& content) {
    // Starts each attempt from the good project, because the one before may have replaced it or
    // left no project open.
    ASSERT_EQ(application.LoadProject(file.string(), false, false, false), 0);
    const std::string before = Describe(*application.project());
    WriteBytes(damaged, content);
    // A change that still reads as a project is accepted without looking at its content.
    if (application.LoadProject(damaged.string(), false, false, false) == 0) return;
    ++refusals;
    // Refused before the open project closed, it stays; refused while loading, no project is open.
    if (application.project()) {
      EXPECT_EQ(Describe(*application.project()), before);
    }
  };
  // Lengths 0, 509, 1018 and so on. The step is odd, so the cuts move along inside blocks whose
  // size is a power of two instead of hitting the same place each time.
  for (std::size_t length = 0; length < bytes.size(); length += 509) tryLoad(bytes.substr(0, length));
  for (std::size_t at = 0; at < bytes.size(); at += 263) {
    std::string changed = bytes;
    // Flips one bit, so the byte always differs from the original. The bit changes with the place:
    // bit 0 at byte 0, bit 7 at 263, bit 6 at 526.
    changed[at] = static_cast<char>(changed[at] ^ (1 << (at % 8)));
    tryLoad(changed);
  }
  // Without a single refusal the checks in tryLoad would not have run.
  EXPECT_GT(refusals, 0);
  EXPECT_EQ(WorkFolders(), 0);
}

// The tree of a project as the file's layout has it, packed by the compound-file library and nothing else.
class ProjectTree {
 public:
  // Starts from an empty folder and makes the folders of one tab, since put() writes files but
  // creates no folders.
  explicit ProjectTree(const fs::path& folder) : root_(folder) {
    fs::remove_all(root_);
    fs::create_directories(root_ / "Tabs" / "PTab1" / "Windows");
  }
  void put(const std::string& file, const std::string& bytes) const { WriteBytes(root_ / file, bytes); }
  // The packed file beside the tree.
  fs::path pack(const std::string& name) const {
    // The packed file lies next to the tree and not in it, so that it does not become part of what
    // is packed. One left from an earlier case is removed first.
    const fs::path packed = root_.parent_path() / name;
    fs::remove(packed);
    EXPECT_EQ(Compound().DirectoryToCompoundFile(root_.c_str(), packed.c_str()), 0);
    return packed;
  }
  const fs::path& root() const { return root_; }

 private:
  fs::path root_;
};

// These helpers give a value's bytes as they lie in memory, which is how the records hold their
// fields, so a record can be spelled out as a sum of fields.
std::string I16(int16_t value) { return std::string(reinterpret_cast<const char*>(&value), sizeof value); }
std::string I32(int32_t value) { return std::string(reinterpret_cast<const char*>(&value), sizeof value); }
std::string F32(float value) { return std::string(reinterpret_cast<const char*>(&value), sizeof value); }
// The same form as the macro name in the settings record: a 16-bit length, then the characters.
std::string Text(const std::string& text) { return I16(static_cast<int16_t>(text.size())) + text; }

// A one-tab project written field by field to the file's layout, with nothing after the packed tree.
void WriteLayoutProject(const ProjectTree& tree, float panelWidth = 2400) {
  // The one version the range cases leave valid: 1, 1, 0.
  tree.put("version.bff", I16(1) + I16(1) + I16(0));
  // The project's identity, then the mode for updating fit functions; the reading test expects 731
  // and 2 back.
  tree.put("project.bff", I32(731) + I32(2));
  tree.put("locale.bff", Text(",") + Text(".") + Text(";"));
  SimulationSettings sim;
  sim.NumIterations = 5000;
  RecordWriter simRecord, reportRecord;
  // These two records come from the program's own writers, whose bytes are checked field by field
  // in the settings records test.
  WriteSimSettings(simRecord, sim, 1);
  WriteReportSettings(reportRecord, ReportSettings());
  tree.put("SimSettings.bff", simRecord.bytes());
  tree.put("ReportSettings.bff", reportRecord.bytes());
  // The active tab, counted from 1, and the number of tabs created so far, which may be higher
  // than the number that exist.
  tree.put("Tabs/Tabs.bff", I16(1) + I32(3));
  // In order: the tab's identity, its type, its name, a flag, the width of the left panel and a
  // closing 16-bit 0.
  tree.put("Tabs/PTab1/PTab.bff", I32(17) + I32(kModelTab) + Text("Plant") + I16(-1) + F32(panelWidth) + I16(0));
}

TEST_F(ProjectFileTest, AFileOfTheLayoutWithoutAnythingAfterTheTreeIsRead) {
  // A project is open beforehand, so the load also has to replace one.
  newProject();
  const ProjectTree tree(environment_.windowsDirectory() / "layout" / "tree");
  WriteLayoutProject(tree);
  ASSERT_EQ(program_.application->LoadProject(tree.pack("plant.vxk").string(), false, false, false), 0);
  Project& loaded = *program_.application->project();
  EXPECT_EQ(loaded.UniqueID(), 731);
  EXPECT_EQ(loaded.UpdateVexaFitFunctions(), 2);
  EXPECT_EQ(loaded.Settings().sim.NumIterations, 5000);
  ASSERT_EQ(loaded.Tabs().Count(), 1);
  EXPECT_EQ(loaded.Tabs().Item(1)->Name(), "Plant");
  EXPECT_EQ(loaded.Tabs().Item(1)->LeftPanelWidth(), 2400);
  EXPECT_EQ(WorkFolders(), 0);
}

// Each field is checked for its range as it is read: a file whose field is out of it is refused and the open
// project stays.
TEST_F(ProjectFileTest, AFieldOutOfItsRangeIsRefused) {
  Project& project = newProject();
  const std::string before = Describe(project);
  const ProjectTree tree(environment_.windowsDirectory() / "ranges" / "tree");
  const float nan = std::numeric_limits<float>::quiet_NaN();
  SimulationSettings sim;
  // Writes default settings with one change, so the record has the right length and just that
  // field is out of range.
  const auto simWith = [&](auto change) {
    SimulationSettings changed;
    change(changed);
    RecordWriter record;
    WriteSimSettings(record, changed, 1);
    return record.bytes();
  };
  struct Case {
    const char* what;
    const char* file;
    std::string content;  // empty: the file removed
    ErrorCode code;
  };
  // Each case spoils one file of an otherwise valid tree. With a single tab, 1 is the only valid
  // active tab, and 0 and 2 lie on either side of it. A missing project record and missing
  // settings give different codes.
  const Case cases[] = {
      {"a later version", "version.bff", I16(2) + I16(1) + I16(0), errors::InvalidFileFormat},
      {"version 0", "version.bff", I16(0) + I16(1) + I16(0), errors::InvalidFileFormat},
      {"version -1", "version.bff", I16(-1) + I16(1) + I16(0), errors::InvalidFileFormat},
      {"minor version 0", "version.bff", I16(1) + I16(0) + I16(0), errors::InvalidFileFormat},
      {"third value", "version.bff", I16(1) + I16(1) + I16(1), errors::InvalidFileFormat},
      {"no project record", "project.bff", "", errors::InvalidFileFormat},
      {"a longer project record", "project.bff", std::string(9, '\0'), errors::InvalidFileFormat},
      {"fit functions updated in mode 3", "project.bff", I32(1) + I32(3), errors::InvalidFileFormat},
      {"no settings", "SimSettings.bff", "", errors::CouldNotOpenFile},
      {"no iterations", "SimSettings.bff", simWith([](auto& s) { s.NumIterations = 0; }), errors::InvalidFileFormat},
      {"-2 iterations", "SimSettings.bff", simWith([](auto& s) { s.NumIterations = -2; }), errors::InvalidFileFormat},
      {"no simulations", "SimSettings.bff", simWith([](auto& s) { s.NumSimulations = 0; }), errors::InvalidFileFormat},
      {"NaN convergence", "SimSettings.bff",
       simWith([](auto& s) { s.AutoStopPercChange = std::numeric_limits<double>::quiet_NaN(); }),
       errors::InvalidFileFormat},
      {"active tab 0", "Tabs/Tabs.bff", I16(0) + I32(3), errors::InvalidFileFormat},
      {"active tab past the last", "Tabs/Tabs.bff", I16(2) + I32(3), errors::InvalidFileFormat},
      {"negative creation count", "Tabs/Tabs.bff", I16(1) + I32(-1), errors::InvalidFileFormat},
      {"tab of no type", "Tabs/PTab1/PTab.bff", I32(17) + I32(5) + Text("Plant") + I16(-1) + F32(2400) + I16(0),
       errors::InvalidFileFormat},
      {"NaN panel width", "Tabs/PTab1/PTab.bff", I32(17) + I32(kModelTab) + Text("Plant") + I16(-1) + F32(nan) + I16(0),
       errors::InvalidFileFormat},
      {"window of no kind", "Tabs/PTab1/Windows/Window1.txt", "a window of no kind", errors::InvalidFileFormat},
      {"short table window", "Tabs/PTab1/Windows/Window1.iot", "short", errors::InvalidFileFormat},
      {"NaN table window place", "Tabs/PTab1/Windows/Window1.iot", F32(0) + F32(nan) + F32(6000) + F32(4000),
       errors::InvalidFileFormat},
      {"huge table window place", "Tabs/PTab1/Windows/Window1.iot", F32(0) + F32(0) + F32(6e30f) + F32(4000),
       errors::InvalidFileFormat},
  };
  for (const Case& c : cases) {
    // Writes each file of the layout again, which undoes what the case before changed or removed.
    WriteLayoutProject(tree);
    // The layout has no window files, so one left by an earlier case would stay and be refused in
    // place of the file under test.
    fs::remove_all(tree.root() / "Tabs" / "PTab1" / "Windows");
    fs::create_directories(tree.root() / "Tabs" / "PTab1" / "Windows");
    // An empty content means that the file is absent, so a case cannot ask for a file of length 0.
    if (c.content.empty())
      fs::remove(tree.root() / c.file);
    else
      tree.put(c.file, c.content);
    EXPECT_EQ(program_.application->LoadProject(tree.pack("ranges.vxk").string(), false, false, false), c.code)
        << c.what;
    ASSERT_NE(program_.application->project(), nullptr);
    // The same project stays open through all the cases, so a change made by a refused load would
    // still be seen in the later ones.
    EXPECT_EQ(Describe(*program_.application->project()), before) << c.what;
  }
  WriteLayoutProject(tree);
  // Without its Tabs folder the project has no tab at all, which has a code of its own.
  fs::remove_all(tree.root() / "Tabs");
  EXPECT_EQ(program_.application->LoadProject(tree.pack("notabs.vxk").string(), false, false, false), errors::LastTab);
  // The file does not exist, yet the answer is about its extension, so the extension is judged
  // before the file is opened.
  EXPECT_EQ(program_.application->LoadProject((tree.root() / "plan.txt").string(), false, false, false),
            errors::UnsupportedFileExtension);
  EXPECT_EQ(WorkFolders(), 0);
}

// The records of a fit tab and its windows: a number that is not one is refused (read while the project
// loads, after the open one has closed: no project is open then).
TEST_F(ProjectFileTest, ANaNInAFitTabsRecordsIsRefused) {
  Project& project = newProject();
  PTab* tab = nullptr;
  ASSERT_EQ(project.Tabs().AddTab(kFitTab, &tab, true, 0, true), 0);
  // The fit tab's only window, hence Window1.art in the cases below.
  ASSERT_NE(NewArtistWindow(*tab), nullptr);
  const fs::path good = environment_.windowsDirectory() / "fit.vxk";
  ASSERT_EQ(project.Save(good.string(), false), 0);
  const std::string folder = "Tabs/PTab" + std::to_string(tab->index()) + "/";
  const fs::path work = environment_.windowsDirectory() / "nan";
  struct Case {
    std::string file;
    std::size_t offset;  // of a Double, or of a Single when `single`
    bool single;
  };
  const Case cases[] = {
      {folder + "BinOptions.bff", 10, false},         // the bins' minimum
      {folder + "DistsToFit.bff", 4, false},          // the lower fixed limit
      {folder + "Windows/Window1.art", 0, true},      // the window's place
  };
  for (const Case& c : cases) {
    // Each case unpacks the good file again, so it carries one NaN and not those of the cases
    // before.
    fs::remove_all(work);
    ASSERT_EQ(Compound().CompoundFileToDirectory(good.c_str(), (work / "tree").c_str()), 0);
    std::string bytes = ReadBytes(work / "tree" / c.file);
    // Eight bytes past the offset must exist, enough for a double, so the NaN replaces bytes in
    // place and the file keeps its length.
    ASSERT_GT(bytes.size(), c.offset + 8) << c.file;
    if (c.single) {
      const float nan = std::numeric_limits<float>::quiet_NaN();
      std::memcpy(bytes.data() + c.offset, &nan, sizeof nan);
    } else {
      const double nan = std::numeric_limits<double>::quiet_NaN();
      std::memcpy(bytes.data() + c.offset, &nan, sizeof nan);
    }
    WriteBytes(work / "tree" / c.file, bytes);
    const fs::path packed = work / "nan.vxk";
    ASSERT_EQ(Compound().DirectoryToCompoundFile((work / "tree").c_str(), packed.c_str()), 0);
    // Any error code will do. The next case starts with no project open, which loading allows.
    EXPECT_NE(program_.application->LoadProject(packed.string(), false, false, false), 0) << c.file;
    EXPECT_EQ(program_.application->project(), nullptr) << c.file;
  }
}

TEST_F(ProjectFileTest, SavingUnderAnOldSimulationNameWritesTheProjectExtension) {
  Project& project = newProject();
  const fs::path old = environment_.windowsDirectory() / "plan.SIM";
  ASSERT_EQ(project.Save(old.string(), false), 0);
  // The old extension is replaced, in capitals too, and not added to: the file is plan.vxk, and
  // the project takes over that name.
  EXPECT_TRUE(fs::exists(environment_.windowsDirectory() / "plan.vxk"));
  EXPECT_FALSE(fs::exists(old));
  EXPECT_EQ(project.fileName(false), "plan.vxk");
}

// The import of a file of version 3.5 reads its data through the results program; a results program that
// is missing or fails to read the file is a failed import.
TEST_F(ProjectFileTest, AFailedImportOfAnOldFileIsNotReportedAsLoaded) {
  newProject();
  const fs::path old = environment_.windowsDirectory() / "old.sim";
  WriteBytes(old, "not a compound file");
  // No import hook is set yet, so the file's content plays no part in this answer.
  EXPECT_EQ(program_.application->LoadProject(old.string(), false, false, false), errors::ResultsProgramNotStarted);
  EXPECT_EQ(program_.application->project(), nullptr);
  // The fourth hook is the import. Its code stands for any failure, and the check asks just for
  // something other than 0.
  SetResultsLinkFiles({{}, {}, {}, [](const fs::path&, VexaSettings&) { return ErrorCode(-4114); }});
  EXPECT_NE(program_.application->LoadProject(old.string(), false, false, false), 0);
  SetResultsLinkFiles({{}, {}, {}, [](const fs::path&, VexaSettings&) { return ErrorCode(0); }});
  ASSERT_EQ(program_.application->LoadProject(old.string(), false, false, false), 0);
  // After an import the project keeps the old file's name; the extension changes when it is saved.
  EXPECT_EQ(program_.application->project()->fileName(false), "old.sim");
}

TEST_F(ProjectFileTest, TheDefaultsFileKeepsEveryEntryAndADamagedOneIsLeftAlone) {
  Project& project = newProject();
  project.Settings().sim.NumIterations = 777;
  project.Settings().report.TemplateSheetName = "Mine";
  ASSERT_EQ(project.Settings().SaveReportDefaults(), 0);
  // Chosen to differ from the built-in 0.05 and 0.95, so the values read back can be told from
  // those of a file that was not read.
  double left = 0.1, right = 0.8;
  ASSERT_EQ(Defaults::DelimiterDefaults(true, left, right), 0);
  const fs::path file = personal_ / "VxkModel.def";
  ASSERT_TRUE(fs::exists(file));

  // New settings take their values from the defaults file, which shows what was really saved.
  VexaSettings fresh;
  ASSERT_EQ(fresh.Init(&project, {}), 0);
  EXPECT_EQ(fresh.sim.NumIterations, 777) << "the simulation settings went in with the report settings";
  EXPECT_EQ(fresh.report.TemplateSheetName, "Mine");
  // Cleared first, so that the values checked next must come from the read.
  left = right = 0;
  ASSERT_EQ(Defaults::DelimiterDefaults(false, left, right), 0);
  EXPECT_EQ(left, 0.1);
  EXPECT_EQ(right, 0.8);

  // A pack that fails (the folder holds a link, which is never packed) leaves the old file as it was.
  const std::string whole = ReadBytes(file);
  fs::path folder;
  ASSERT_EQ(Defaults::GetDefaultsDirectory(folder), 0);
  // It does not matter whether the target exists; the link itself makes packing fail.
  fs::create_symlink("/etc/hostname", folder / "link.def");
  EXPECT_NE(Defaults::PackDefaultsFile(), 0);
  EXPECT_EQ(ReadBytes(file), whole);
  // Taken away again, so that the failures below come from the cut file and not from the link.
  fs::remove(folder / "link.def");

  // A file cut short: the built-in defaults, one message, and neither a read nor a write replaces the file.
  const std::string bytes = whole.substr(0, whole.size() / 2);
  WriteBytes(file, bytes);
  // Drops the unpacked copy. While it is there the defaults could come from it, and the cut file
  // would not be noticed.
  Defaults::DeleteDefaultsDirectory();
  VexaSettings builtIn;
  ASSERT_EQ(builtIn.Init(&project, {}), 0);
  EXPECT_EQ(builtIn.sim, SimulationSettings());
  // Saving is refused as well, because packing new defaults over the file would lose what it still
  // holds.
  EXPECT_NE(project.Settings().SaveSimDefaults(), 0);
  EXPECT_EQ(ReadBytes(file), bytes);
  ASSERT_EQ(Defaults::DelimiterDefaults(false, left, right), 0);
  EXPECT_EQ(left, 0.05);
  EXPECT_EQ(right, 0.95);
  int told = 0;
  for (const auto& box : boxes_.shown()) told += box.text.find("VxkModel.def") != std::string::npos;
  // Three calls above meet the damaged file: Init, SaveSimDefaults and DelimiterDefaults. The user
  // is told once.
  EXPECT_EQ(told, 1);
}

// The program's work folders are new, private folders of its own: a folder another user planted under the
// old fixed name is neither read nor deleted.
TEST_F(ProjectFileTest, WorkFoldersArePrivateAndNeverTheSharedFixedName) {
  Project& project = newProject();
  // Laid out like a project's second tab, so that reading this folder would give the loaded
  // project one tab too many.
  const fs::path planted = temp_ / "bfTemp" / "Tabs" / "PTab2";
  fs::create_directories(planted);
  WriteBytes(planted / "PTab.bff", "planted");
  fs::path defaults;
  ASSERT_EQ(Defaults::GetDefaultsDirectory(defaults), 0);
  struct stat info {};
  ASSERT_EQ(::stat(defaults.c_str(), &info), 0);
  // Access for the owner and nobody else.
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  EXPECT_NE(defaults.filename(), "VxkModDefaults");
  const fs::path file = environment_.windowsDirectory() / "one.vxk";
  ASSERT_EQ(project.Save(file.string(), false), 0);
  ASSERT_EQ(program_.application->LoadProject(file.string(), false, false, false), 0);
  EXPECT_EQ(program_.application->project()->Tabs().Count(), 1) << "nothing of the planted tree was loaded";
  EXPECT_TRUE(fs::exists(planted / "PTab.bff")) << "and nothing of it deleted";
}

// The simulation dialog as the model window's command shows it: filled from the settings, its checks on
// OK, the values taken over; Cancel keeps them. The report dialog likewise.
TEST_F(ProjectFileTest, TheSettingsDialogsShowCheckAndTakeOverTheValues) {
  Project& project = newProject();
  program_.application->ShowWindow();
  VexaSettings& settings = project.Settings();
  // The first argument picks the dialog, 0 for the simulation and 1 for the reports. The call
  // returns while the dialog is open, so the test can work its controls and ask PollForDialogClose
  // whether it has closed.
  ASSERT_TRUE(settings.ShowDialog(0, false));
  EXPECT_EQ(program_.application->ExecutionMode(), kModalDialog);
  FormVexaSettings& form = *settings.simulationForm();
  EXPECT_EQ(form.windowTitle(), "Simulation Settings");
  EXPECT_EQ(form.iterationsBox().currentText(), "100");
  EXPECT_FALSE(form.seedBox().isEnabled()) << "Choose Randomly";
  settle();
  EXPECT_FALSE(vexa::ui::testing::grabToPng(form, "vxkmodel_simulation_settings").empty());

  form.iterationsBox().setCurrentText("auto");
  form.simulationsBox().setText("2");
  // The click runs the checks at once. The message box is answered by the script, so the test does
  // not stop on it.
  form.okButton().click();
  ASSERT_FALSE(boxes_.shown().empty());
  EXPECT_EQ(boxes_.shown().back().text, "You cannot use Auto-Stop with more than one simulation.");
  EXPECT_FALSE(settings.PollForDialogClose()) << "the dialog stays open";

  form.iterationsBox().setCurrentText("5000");
  form.simulationsBox().setText("1");
  form.samplingOption(1).setChecked(true);
  form.seedOption(1).setChecked(true);
  EXPECT_TRUE(form.seedBox().isEnabled());
  form.seedBox().setText("0");
  form.okButton().click();
  EXPECT_EQ(boxes_.shown().back().text, "Invalid random seed.");
  // The dialog turns to the page of the refused entry, the page number that
  // ValidateSimulationEntries gives for a bad seed.
  EXPECT_EQ(form.tabs().currentIndex(), 1);
  form.seedBox().setText("321");
  settle();
  EXPECT_FALSE(vexa::ui::testing::grabToPng(form, "vxkmodel_simulation_settings_sampling").empty());
  form.okButton().click();
  EXPECT_TRUE(settings.PollForDialogClose());
  // 0 means closed with OK, 1 means cancelled; the close box counts as Cancel.
  EXPECT_EQ(settings.DialogCloseMode, 0);
  EXPECT_EQ(program_.application->ExecutionMode(), kIdle);
  EXPECT_EQ(settings.sim.NumIterations, 5000);
  EXPECT_EQ(settings.sim.SamplingType, kMonteCarlo);
  EXPECT_TRUE(settings.sim.UseFixedSeed);
  EXPECT_EQ(settings.sim.FixedSeed, 321);
  EXPECT_TRUE(project.FileIsDirty());

  // Shows the same form again: the reference taken at the first showing is used on, so the form
  // has to outlast its closing.
  ASSERT_TRUE(settings.ShowDialog(0, false));
  form.iterationsBox().setCurrentText("10");
  form.close();  // the close box
  EXPECT_EQ(settings.DialogCloseMode, 1);
  EXPECT_EQ(settings.sim.NumIterations, 5000) << "Cancel keeps the settings";

  ASSERT_TRUE(settings.ShowDialog(1, false));
  FormVexaReports& reports = *settings.reportForm();
  reports.reportBox(1).setChecked(true);
  // The boxes are counted from 1 and the bits from 0: boxes 1 and 11 give 1 + 1024 = 1025.
  reports.reportBox(11).setChecked(true);
  EXPECT_TRUE(reports.templateBox().isEnabled());
  reports.templateBox().setText("");
  settle();
  EXPECT_FALSE(vexa::ui::testing::grabToPng(reports, "vxkmodel_report_settings").empty());
  reports.okButton().click();
  // With the template report ticked an empty sheet name is refused, and the dialog stays open for
  // the correction.
  EXPECT_EQ(boxes_.shown().back().text, "Enter the name of your template sheet.");
  reports.templateBox().setText("Layout");
  reports.okButton().click();
  EXPECT_EQ(settings.report.ExcelReportsToGenerate, 1025);
  EXPECT_EQ(settings.report.TemplateSheetName, "Layout");
}

}  // namespace
}  // namespace vxkmodel

namespace vxkmodel {
namespace {

// The user's toolbar layout is kept at shut-down in the personal folder and found again at the next start;
// Reset Toolbars gives back the program's own.
TEST_F(ProjectFileTest, TheToolbarLayoutOutlivesTheProgramAndIsReset) {
  initialised();
  // Hiding a band is the change that is followed: shut-down writes it to the personal folder and
  // the second start has to read it.
  program_.frame().toolbar().model().setBandVisible("mnuMain", false);
  ShutDown(program_, false);
  EXPECT_TRUE(fs::exists(personal_ / "UsrModTB.LYT"));

  // A second program in the same process, with the same folders, stands for the next start.
  ModelProgram again;
  ASSERT_EQ(Initialize(again), 0);
  EXPECT_FALSE(again.frame().toolbar().model().band("mnuMain")->visible);
  // Queued before the command, because the reset asks for confirmation while it runs.
  boxes_.queueAnswer(vexa::win::IDYES);
  Commands::ExecuteCommand(*again.application, "mnuView_Toolbars_Reset");
  EXPECT_TRUE(again.frame().toolbar().model().band("mnuMain")->visible);
  // The list command names a band by its place, counted from 0, so the test first makes sure that
  // the first band is the one it watches.
  ASSERT_EQ(again.frame().toolbar().model().bands().front().name, "mnuMain");
  Commands::ExecuteCommand(*again.application, "mnuView_Toolbars_List_#0");
  EXPECT_FALSE(again.frame().toolbar().model().band("mnuMain")->visible) << "band 0 toggled";
  // Shut down here, because TearDown looks after the fixture's own program and not this one.
  ShutDown(again, false);
}

}  // namespace
}  // namespace vxkmodel
