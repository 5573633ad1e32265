// Project files (".vxk"): the project written as a tree of small files in a private folder under TEMP,
// packed into a compound file that replaces the target only when complete, with the engine's review data of
// the last run beside the tree. Reading unpacks into a new private folder and reads the tree's records, each
// field checked for its range as it is read, before anything of the open project changes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "error_codes.h"
#include "vexa_settings.h"

namespace vxkmodel {

// One tab of a project file: its "PTab.bff" and its folder.
struct SavedTab {
  int32_t UniqueID = 0;
  int32_t tabType = 0;
  std::string Name;
  bool DisplayLeftPanel = true;
  float LeftPanelWidth = 0;
  bool ScanExcelOnReFit = false;
  std::filesystem::path folder;
  // The separators the file's number texts were written with.
  std::string fileDecimal, fileThousands;
};

// The records of a project file's tree.
struct SavedProject {
  int32_t UniqueID = 0;
  int32_t UpdateVexaFitFunctions = 0;
  std::string FileDecimalSeparator, FileThousandsSeparator, FileListSeparator;
  SimulationSettings sim;
  ReportSettings report;
  int16_t standardRecalc = 1;
  int16_t activeTab = 1;
  int32_t creationCount = 0;
  std::vector<SavedTab> tabs;
  bool hasResultsData = false;  // "VexaResults.dat" in the tree
};

// A project file unpacked into a private folder of its own, deleted with this object.
class UnpackedProject {
 public:
  UnpackedProject() = default;
  ~UnpackedProject();
  UnpackedProject(const UnpackedProject&) = delete;
  UnpackedProject& operator=(const UnpackedProject&) = delete;

  // -4205 for a file that is not a compound file; the library's code when it cannot be unpacked; -4208
  // without TEMP.
  ErrorCode Open(const std::filesystem::path& file);
  const std::filesystem::path& tree() const { return tree_; }

 private:
  std::filesystem::path work_, tree_;
};

// Reads and checks every record of the tree; -4205 for a damaged one, -4304 for a tree without tabs.
ErrorCode ReadProjectTree(const std::filesystem::path& tree, SavedProject& saved);

// The results program's side of a project, supplied by the link to that program: whether it is open with
// results, its data file saved and loaded, an old simulation file imported. Unset members count as a results
// program that could not be started.
struct ResultsLinkFiles {
  std::function<bool()> isOpen;
  std::function<ErrorCode(const std::filesystem::path&)> saveFile;
  // Starts the results program when needed, which loads the data file.
  std::function<ErrorCode(const std::filesystem::path&)> loadFile;
  // Starts the results program when needed, which reads the old file; its settings go into the project's.
  std::function<ErrorCode(const std::filesystem::path&, VexaSettings&)> loadVexa35File;
};
void SetResultsLinkFiles(ResultsLinkFiles files);

// The Open or Save dialog for simulation files: -4003 for Cancel, -4204 for a name the mode does not accept.
ErrorCode GetSimulationFileName(bool forSave, std::string& fileName);

}  // namespace vxkmodel
