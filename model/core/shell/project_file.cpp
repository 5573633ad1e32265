/*
 * Loads a project from one packed file and writes it back. On loading, the file is unpacked into a
 * work folder, its records are read and checked into a plain SavedProject, and settings and tabs
 * are then built, followed by review data and results. On saving, the same tree is written
 * downwards through settings, tabs and windows, packed, and swapped in for the target. Steps
 * report through an ErrorCode in which 0 is success, and each record's reader and writer must
 * agree on the order of its fields.
 */
#include "project_file.h"

#include <algorithm>
#include <cmath>
#include <set>

#include <vexa/ui/dialogs.h>
#include <vexa/ui/tab_strip.h>

#include "application.h"
#include "binary_record.h"
#include "compound_library.h"
#include "defaults_file.h"
#include "engine_link.h"
#include "excel_application.h"
#include "frame_window.h"
#include "internationalization.h"
#include "messages.h"
#include "model.h"
#include "model_program.h"
#include "project.h"
#include "vb_util.h"
#include "vxk_lib.h"
#include "window_file.h"

namespace vxkmodel {
namespace {

namespace fs = std::filesystem;

constexpr char kTreeName[] = "bfTemp";
constexpr char kResultsData[] = "VexaResults.dat";
constexpr int16_t kFileVersion = 1;

// The one set of hooks shared by loading, importing and saving. It is built on first use, so it
// can be filled or asked at any point of the program's start; until then its members are unset.
ResultsLinkFiles& ResultsLink() {
  static ResultsLinkFiles link;
  return link;
}

// Makes extension tests independent of case. The dot stays and only the last extension counts:
// "run.v2.vxk" gives ".VXK".
std::string UpperExtension(const fs::path& file) { return UpperCase(file.extension().string()); }

// A record that must hold exactly what was read from it.
bool Complete(const RecordReader& file) { return file.opened() && !file.failed() && file.atEnd(); }

ErrorCode Write(const RecordWriter& record, const fs::path& path) {
  return record.Save(path) ? 0 : errors::CouldNotOpenFile;
}

// create_directory also returns false when the folder is already there, so an existing folder
// counts as a failure here. Parents are not made: callers go from the outside in.
ErrorCode MakeFolder(const fs::path& path) {
  std::error_code error;
  return fs::create_directory(path, error) ? 0 : errors::CouldNotCreateDirectory;
}

// Reads the fields in the order in which PTab::SaveToDisk writes them. Range checks wait until all
// are read, so on an error the tab may be partly filled and must not be used.
ErrorCode ReadTab(const fs::path& folder, SavedTab& tab) {
  RecordReader file = RecordReader::Open(folder / "PTab.bff");
  if (!file.opened()) return errors::CouldNotOpenFile;
  tab.UniqueID = file.I32();
  tab.tabType = file.I32();
  tab.Name = file.String();
  const int16_t display = file.I16();
  tab.LeftPanelWidth = file.F32();
  const int16_t scan = file.I16();
  tab.DisplayLeftPanel = display != 0;
  tab.ScanExcelOnReFit = scan != 0;
  tab.folder = folder;
  // The two flags are kept as raw numbers up to here so that a damaged one can be told from a real
  // one: 0 and -1 pass, 1 or 7 does not.
  const auto boolean = [](int16_t value) { return value == 0 || value == -1; };
  if (!Complete(file) || (tab.tabType != kFitTab && tab.tabType != kModelTab) || Trim(tab.Name).empty() ||
      !boolean(display) || !boolean(scan) || !std::isfinite(tab.LeftPanelWidth) || tab.LeftPanelWidth <= 0)
    return errors::InvalidFileFormat;
  return 0;
}

}  // namespace

void SetResultsLinkFiles(ResultsLinkFiles files) { ResultsLink() = std::move(files); }

// ---- reading a file ----

UnpackedProject::~UnpackedProject() {
  // Empty when no work folder was made. After a failed unpacking it is still set, so whatever was
  // unpacked by then goes too.
  if (!work_.empty()) KillDirectory(work_);
}

ErrorCode UnpackedProject::Open(const fs::path& file) {
  // The library's entry points are unset while it is not loaded, so each is tested before its
  // call.
  if (!Compound().FileIsCompound) return errors::CompoundLibraryNotLoaded;
  int16_t isCompound = 0;
  if (const ErrorCode code = Compound().FileIsCompound(file.c_str(), &isCompound); code != 0) return code;
  if (isCompound != 1) return errors::InvalidFileFormat;
  if (const ErrorCode code = MakeWorkFolder("bfTemp-", work_); code != 0) {
    // Cleared so that the destructor does not delete a folder that this object never got.
    work_.clear();
    return code;
  }
  tree_ = work_ / kTreeName;
  return Compound().CompoundFileToDirectory(file.c_str(), tree_.c_str());
}

// Fills saved as it goes, so its content counts only when 0 comes back. Nothing of the open
// project is touched here, which lets a caller refuse a damaged file with its own state intact.
ErrorCode ReadProjectTree(const fs::path& tree, SavedProject& saved) {
  RecordReader version = RecordReader::Open(tree / "version.bff");
  const int16_t major = version.I16();
  const int16_t minor = version.I16();
  // The third number is optional: a record holding just 1 and 1 passes as 1.1.0. Any minor number
  // from 1 up is accepted, but a third number other than 0 is not.
  const int16_t third = version.atEnd() ? 0 : version.I16();
  // Versions below the first were never written.
  if (!Complete(version) || major != kFileVersion || minor < 1 || third != 0) return errors::InvalidFileFormat;

  RecordReader project = RecordReader::Open(tree / "project.bff");
  saved.UniqueID = project.I32();
  saved.UpdateVexaFitFunctions = project.I32();
  if (!Complete(project) || saved.UpdateVexaFitFunctions < 0 || saved.UpdateVexaFitFunctions > 2)
    return errors::InvalidFileFormat;

  RecordReader locale = RecordReader::Open(tree / "locale.bff");
  saved.FileDecimalSeparator = locale.String();
  saved.FileThousandsSeparator = locale.String();
  saved.FileListSeparator = locale.String();
  // The thousands separator may be empty; the other two may not.
  if (!Complete(locale) || saved.FileDecimalSeparator.empty() || saved.FileListSeparator.empty())
    return errors::InvalidFileFormat;

  RecordReader sim = RecordReader::Open(tree / "SimSettings.bff");
  RecordReader report = RecordReader::Open(tree / "ReportSettings.bff");
  // Tested apart from the content, so that a missing settings record gives a different code from a
  // malformed one.
  if (!sim.opened() || !report.opened()) return errors::CouldNotOpenFile;
  if (!ReadSimSettings(sim, saved.sim, saved.standardRecalc) || !ReadReportSettings(report, saved.report))
    return errors::InvalidFileFormat;

  const fs::path tabs = tree / "Tabs";
  std::error_code error;
  saved.tabs.clear();
  // Tab folders are numbered from 1 without gaps, and the first missing one ends the list: with
  // PTab1, PTab2 and PTab4 on disk, two tabs are read. The error argument keeps is_directory from
  // throwing.
  for (int i = 1; i <= kMaxTabs && fs::is_directory(tabs / ("PTab" + std::to_string(i)), error); ++i) {
    SavedTab& tab = saved.tabs.emplace_back();
    if (const ErrorCode code = ReadTab(tabs / ("PTab" + std::to_string(i)), tab); code != 0) return code;
    if (const ErrorCode code = CheckWindowFiles(tab.folder / "Windows"); code != 0) return code;
    tab.fileDecimal = saved.FileDecimalSeparator;
    tab.fileThousands = saved.FileThousandsSeparator;
  }
  if (saved.tabs.empty()) return errors::LastTab;
  // A set drops duplicates, so two tabs with the same UniqueID make it smaller than the list,
  // which the check below rejects.
  std::set<int32_t> ids;
  for (const SavedTab& tab : saved.tabs) ids.insert(tab.UniqueID);
  const auto modelTabs = std::ranges::count_if(saved.tabs, [](const SavedTab& tab) { return tab.tabType == kModelTab; });
  RecordReader strip = RecordReader::Open(tabs / "Tabs.bff");
  saved.activeTab = strip.I16();
  saved.creationCount = strip.I32();
  // A project has exactly one model tab, and the active tab is a position counted from 1: with
  // three tabs, 1 to 3 are valid.
  if (!Complete(strip) || modelTabs != 1 || ids.size() != saved.tabs.size() || saved.activeTab < 1 ||
      saved.activeTab > static_cast<int>(saved.tabs.size()) || saved.creationCount < 0)
    return errors::InvalidFileFormat;
  // Results data is optional, so its absence is noted rather than treated as an error.
  saved.hasResultsData = fs::is_regular_file(tree / kResultsData, error);
  return 0;
}

// ---- the project's side ----

ErrorCode Project::LoadFromFile(const std::string& fileName, bool openAttachedXLSFile) {
  const std::string extension = UpperExtension(fileName);
  if (extension == ".SIM") return ImportVersion35File(fileName);
  if (extension == ".VXK") return LoadFromDisk(fileName, openAttachedXLSFile);
  return errors::UnsupportedFileExtension;
}

// The order matters: the whole tree is checked first, then settings, tabs, review data and results
// follow. The unpacked folder is deleted on return, so whatever needs a path inside it is called
// before that.
ErrorCode Project::LoadFromDisk(const std::string& fileName, bool openAttachedXLSFile) {
  UnpackedProject unpacked;
  if (const ErrorCode code = unpacked.Open(fileName); code != 0) return code;
  parent_.SetStatusBar(false, "Loading " + fileName);
  SavedProject saved;
  if (const ErrorCode code = ReadProjectTree(unpacked.tree(), saved); code != 0) return code;
  uniqueId_ = saved.UniqueID;
  updateVexaFitFunctions_ = saved.UpdateVexaFitFunctions;
  // The settings get the tree itself rather than saved.sim and saved.report, which serve here as a
  // check made in advance.
  if (const ErrorCode code = settings_->Init(this, unpacked.tree()); code != 0) return code;
  if (const ErrorCode code = tabs_->InitFromDisk(saved.tabs, saved.activeTab, saved.creationCount); code != 0)
    return code;
  bool reviewLoaded = false;
  // The review data is looked up through the project file, not the unpacked tree, because Save
  // adds it to the packed file.
  if (const ErrorCode code = VxkLib::LoadReviewData(fileName, reviewLoaded); code != 0) return code;
  if (reviewLoaded) hasSimulationResults_ = true;
  // The results file in the tree is passed on only when the project counts as having results. From
  // then on a missing loader or a failed load fails the whole call.
  if (hasSimulationResults_ && saved.hasResultsData) {
    const ResultsLinkFiles& link = ResultsLink();
    if (!link.loadFile) return errors::ResultsProgramNotStarted;
    if (const ErrorCode code = link.loadFile(unpacked.tree() / kResultsData); code != 0) return code;
  }
  if (openAttachedXLSFile) OpenAttachedWorkbook(fileName);
  parent_.SetStatusBar(false, "Ready");
  return 0;
}

// Opens at most one workbook: for "a.vxk" it tries "a.xlsx", then "a.xls", and stops at the first
// that exists. Without a connected spreadsheet it does nothing, and a failure to open is not
// passed on to the loading project.
void Project::OpenAttachedWorkbook(const std::string& fileName) {
  ExcelApplication* excel = parent_.program().excel.get();
  if (!excel || !excel->OLEReference()) return;
  // The workbook of the project's base name beside it; the spreadsheet's own files before the older kind.
  for (const char* extension : {".xlsx", ".xls"}) {
    const fs::path workbook = fs::path(fileName).replace_extension(extension);
    std::error_code error;
    if (!fs::is_regular_file(workbook, error)) continue;
    (void)excel->OpenWorkbook(fs::absolute(workbook, error).string());
    return;
  }
}

ErrorCode Project::ImportVersion35File(const std::string& fileName) {
  if (!Compound().FileIsCompound) return errors::CompoundLibraryNotLoaded;
  int16_t isCompound = 0;
  if (const ErrorCode code = Compound().FileIsCompound(fileName.c_str(), &isCompound); code != 0) return code;
  // The older format is not a compound file, so a compound file that carries the .sim extension is
  // refused before the user is asked anything.
  if (isCompound == 1) return errors::InvalidFileFormat;
  if (!AskQuestion("This simulation file was created with VEXA version 3.5 or earlier.  Do you want to convert your "
                   "spreadsheet model to the new VEXA 4.0 format?",
                   false))
    return errors::Cancelled;
  // There is no tree to read from in an import, hence the empty path and the tabs' InitFromDisk
  // without saved records.
  if (const ErrorCode code = settings_->Init(this, {}); code != 0) return code;
  if (const ErrorCode code = tabs_->InitFromDisk(); code != 0) return code;
  // A results program that is missing or could not read the file is a failed import, not an empty project.
  const ResultsLinkFiles& link = ResultsLink();
  if (!link.loadVexa35File) return errors::ResultsProgramNotStarted;
  return link.loadVexa35File(fileName, *settings_);
}

// Runs to its end without an early return: a failure is kept in code and skips the later steps, so
// that the work folder is removed and the poll released on every outcome.
ErrorCode Project::Save(std::optional<std::string> fileName, bool showErrorsToUser) {
  std::string name = fileName.value_or(file_);
  // An imported project is written in the new format beside its old file: "b.sim" becomes "b.vxk".
  if (!name.empty() && UpperExtension(name) == ".SIM") name = fs::path(name).replace_extension(".vxk").string();
  // The fit tabs' grid edits that wait for the poll are taken first, so that the file holds them.
  parent_.Poll();
  FrameWindow& frame = this->frame();
  frame.FreezePoll(true);
  fs::path work;
  ErrorCode code = 0;
  // Keeps the first failure. The argument is evaluated before step can look at code, so a call
  // that must not run after a failure needs its own test of code in front.
  const auto step = [&code](ErrorCode result) {
    if (code == 0) code = result;
    return code == 0;
  };
  if (name.empty()) {
    // A name for the dialog to propose: the project's file if it has one, otherwise the workbook's
    // default name. The dialog then replaces it with the user's choice.
    name = file_;
    if (name.empty())
      if (const ExcelApplication* excel = parent_.program().excel.get()) name = excel->GetDefaultXLSFileName();
    step(GetSimulationFileName(true, name));
  }
  if (code == 0) step(MakeWorkFolder("bfTemp-", work));
  const fs::path tree = work / kTreeName;
  // After a cancelled dialog work is empty and tree is the relative path "bfTemp"; the test of
  // code keeps that folder from being made in the current directory.
  if (code == 0 && step(MakeFolder(tree))) {
    RecordWriter version;
    version.I16(kFileVersion);
    version.I16(1);
    version.I16(0);
    RecordWriter project;
    project.I32(uniqueId_);
    project.I32(updateVexaFitFunctions_);
    RecordWriter locale;
    locale.String(Separators().DecimalSeparator);
    locale.String(Separators().ThousandsSeparator);
    locale.String(Separators().ListSeparator);
    // The chain stops at the first record that cannot be written, and the tabs come last.
    if (step(Write(version, tree / "version.bff")) && step(Write(project, tree / "project.bff")) &&
        step(Write(locale, tree / "locale.bff")) && step(settings_->SaveToDisk(tree)))
      step(tabs_->SaveToDisk(tree / "Tabs"));
  }
  // This has to happen before packing, since the data file travels inside the tree. A failure here
  // is shown at most; it does not enter code, so the project is saved without it.
  if (code == 0 && hasSimulationResults_ && ResultsLink().isOpen && ResultsLink().isOpen() && ResultsLink().saveFile) {
    const ErrorCode results = ResultsLink().saveFile(tree / kResultsData);
    if (results != 0 && showErrorsToUser)
      ShowMessage("Error saving VEXA-Results data file: rc = " + std::to_string(results) + ".");
  }
  const fs::path packed = work / "project.vxk";
  if (code == 0)
    step(Compound().DirectoryToCompoundFile ? Compound().DirectoryToCompoundFile(tree.c_str(), packed.c_str())
                                            : errors::CompoundLibraryNotLoaded);
  // The review goes into the packed file, so it comes after packing and before the target is
  // replaced. A missing engine function counts as -1, and here too a failure does not stop the
  // save.
  if (code == 0 && hasSimulationResults_) {
    const int16_t review = Engine().SaveReview ? Engine().SaveReview(EngineInstance(), packed.c_str()) : -1;
    if (review != 0 && showErrorsToUser)
      ShowMessage("Error saving review file.\r\nError code " + std::to_string(review) + ".");
  }
  // The project file is replaced in one step, only by a whole new file.
  if (code == 0 && step(ReplaceWithPacked(packed, name))) {
    // The name and the dirty marks change only after the target has been replaced, so a failed
    // save leaves the project marked as it was.
    file_ = name;
    dirty_ = false;
    resultsDirty_ = false;
    parent_.DrawWindowCaption();
  }
  if (!work.empty()) KillDirectory(work);
  parent_.UpdateDisplay();
  if (showErrorsToUser) ReportCode(code);
  frame.FreezePoll(false);
  return code;
}

// ---- tabs ----

ErrorCode PTabs::SaveToDisk(const fs::path& tabsFolder) const {
  if (const ErrorCode code = MakeFolder(tabsFolder); code != 0) return code;
  for (int i = 1; i <= Count(); ++i) {
    PTab* tab = Item(i);
    const fs::path folder = tabsFolder / ("PTab" + std::to_string(i));
    if (!tab) return errors::IndexOutOfRange;
    if (const ErrorCode code = MakeFolder(folder); code != 0) return code;
    if (const ErrorCode code = tab->SaveToDisk(folder); code != 0) return code;
  }
  RecordWriter strip;
  const PTab* active = parent_.ActiveTab();
  // Without an active tab the first is recorded, because the reader accepts no position below 1.
  strip.I16(active ? active->index() : 1);
  strip.I32(creationCount_);
  return Write(strip, tabsFolder / "Tabs.bff");
}

// Expects tabs_ to be empty on entry: the second loop pairs saved[i] with tabs_[i]. It works in
// two passes, first all tabs and then their windows.
ErrorCode PTabs::InitFromDisk(const std::vector<SavedTab>& saved, int16_t activeIndex, int32_t creationCount) {
  vexa::ui::TabStrip& strip = parent_.frame().tabStrip();
  for (std::size_t i = 0; i < saved.size(); ++i) {
    {
      // The strip gets its page before the matching PTab exists, so its events are held back for
      // that moment.
      SuppressControlEvents(true);
      strip.addTab("");
      SuppressControlEvents(false);
    }
    auto tab = std::make_unique<PTab>();
    // The reference stays good after the move, since the vector holds pointers and the PTab itself
    // does not move.
    PTab& added = *tab;
    tabs_.push_back(std::move(tab));
    if (const ErrorCode code = added.InitFromDisk(*this, static_cast<int16_t>(i + 1), saved[i]); code != 0) return code;
  }
  if (tabs_.empty()) return errors::LastTab;
  // Windows come once every tab is there: a distribution window may show a curve of a later tab.
  for (std::size_t i = 0; i < saved.size(); ++i)
    if (const ErrorCode code = tabs_[i]->windows().Init(saved[i].folder / "Windows"); code != 0) return code;
  creationCount_ = creationCount;
  // Activated last, when tabs and windows are complete.
  if (PTab* active = Item(activeIndex)) active->Activate();
  return 0;
}

// The fields must keep the order in which ReadTab takes them. A fit tab adds its fit's own files;
// a model tab has just this record and its windows.
ErrorCode PTab::SaveToDisk(const fs::path& outputDir) {
  RecordWriter file;
  file.I32(uniqueId_);
  file.I32(tabType_);
  file.String(name_);
  file.Bool(displayLeftPanel_);
  file.F32(leftPanelWidth_);
  file.Bool(scanExcelOnReFit_);
  if (const ErrorCode code = Write(file, outputDir / "PTab.bff"); code != 0) return code;
  if (tabType_ == kFitTab && fit_)
    if (const ErrorCode code = fit_->SaveToDisk(outputDir); code != 0) return code;
  if (const ErrorCode code = MakeFolder(outputDir / "Windows"); code != 0) return code;
  return windows_->SaveToDisk(outputDir / "Windows");
}

// fileName carries the proposal in and the choice out. Cancel leaves it unchanged, but a name
// refused for its extension has already been stored in it.
ErrorCode GetSimulationFileName(bool forSave, std::string& fileName) {
  const std::filesystem::path proposed(fileName);
  vexa::ui::FileDialogRequest request;
  request.save = forSave;
  request.title = forSave ? "Save Simulation File" : "Open Simulation File";
  request.filter = forSave ? "VEXA 4.0 Simulation Files (*.vxk)|*.vxk"
                           : "VEXA 4.0 Simulation Files (*.vxk)|*.vxk|VEXA 3.5 Simulation Files (*.sim)|*.sim";
  request.directory = proposed.parent_path().string();
  if (!proposed.stem().empty()) request.fileName = proposed.stem().string() + ".vxk";
  const auto chosen = AskForFile(nullptr, request);
  if (!chosen) return errors::Cancelled;
  // The dialog's text is cut at its first null character; when there is none, find returns npos
  // and substr keeps the whole text.
  const std::string name = Trim(chosen->substr(0, chosen->find('\0')));
  fileName = name;
  if (name.size() <= 4) return 0;
  const std::string extension = UpperCase(name.substr(name.size() - 4));
  // An old .sim file may be opened but not chosen as a target for saving.
  if (extension == ".VXK" || (extension == ".SIM" && !forSave)) return 0;
  return errors::IllegalFileName;
}

}  // namespace vxkmodel
