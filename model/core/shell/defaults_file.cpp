/*
 * Keeps the user's defaults as loose entry files in a private work folder and moves them to and
 * from one compound file. The folder's path is a single static shared by all the functions here;
 * empty means that no folder exists yet. A write runs in a fixed order: unpack the file afresh,
 * write the entry into the folder, pack the folder back. A read takes an entry already in the
 * folder and unpacks only when it is missing. Nothing here locks the shared path.
 */
#include "defaults_file.h"

#include "binary_record.h"
#include "compound_library.h"
#include "messages.h"
#include "vb_util.h"

#include <vexa/win/temp_files.h>

namespace vxkmodel {
namespace {

constexpr char kDelimitersEntry[] = "Delimiters.def";

std::filesystem::path& DefaultsFolder() {
  static std::filesystem::path folder;
  return folder;
}

// Told once per run, so that every reader of a default does not repeat it.
void ReportDamagedDefaultsFile(ErrorCode code) {
  static bool told = false;
  if (told) return;
  told = true;
  ShowMessage("The defaults file \"" + Defaults::GetDefaultsFilePath().string() + "\" could not be read (" +
              MessageForCode(code) + ").  VEXA uses its built-in defaults and leaves the file as it is.");
}

}  // namespace

bool GetTempDirectory(std::filesystem::path& path, bool showError) {
  std::string value;
  if (ReadIniString("KESTRA.INI", "DIRECTORIES", "TEMP", value, true)) {
    path = value;
    return true;
  }
  if (showError) ShowMessage("TEMP entry not found in [DIRECTORIES] section of the Kestra.ini file.");
  return false;
}

std::filesystem::path GetPersonalDirectory() {
  std::string value;
  if (ReadIniString("KESTRA.INI", "DIRECTORIES", "VEXA4PERSONAL", value, true)) return value;
  return GetProgramDirectory();
}

ErrorCode MakeWorkFolder(const std::string& prefix, std::filesystem::path& folder) {
  std::filesystem::path temp;
  if (!GetTempDirectory(temp, false)) return errors::InvalidTempDirectory;
  try {
    folder = vexa::win::createPrivateFolder(temp, prefix);
  } catch (const std::exception&) {
    return errors::CouldNotCreateDirectory;
  }
  return 0;
}

namespace Defaults {

ErrorCode GetDefaultsDirectory(std::filesystem::path& path) {
  std::filesystem::path& folder = DefaultsFolder();
  // The reference lets MakeWorkFolder fill the shared path itself; if that fails the path stays
  // empty, and the next call tries again.
  if (folder.empty())
    if (const ErrorCode code = MakeWorkFolder("VxkModDefaults-", folder); code != 0) return code;
  path = folder;
  return 0;
}

std::filesystem::path GetDefaultsFilePath() { return GetPersonalDirectory() / kDefaultsFileName; }

ErrorCode DeleteDefaultsDirectory() {
  std::filesystem::path& folder = DefaultsFolder();
  if (!folder.empty()) KillDirectory(folder);
  // With the path cleared, the next GetDefaultsDirectory makes a new folder instead of returning
  // the deleted one.
  folder.clear();
  return 0;
}

ErrorCode UnpackDefaultsFile() {
  (void)DeleteDefaultsDirectory();
  std::filesystem::path folder;
  if (const ErrorCode code = GetDefaultsDirectory(folder); code != 0) return code;
  const std::filesystem::path file = GetDefaultsFilePath();
  std::error_code error;
  // Without a defaults file the empty folder counts as success, so a first save can write its
  // entry and pack a new file.
  if (!std::filesystem::exists(file, error)) return 0;
  // An unloaded library is treated like an unreadable file: the folder goes, the user is told and
  // the code is returned.
  const ErrorCode code = Compound().CompoundFileToDirectory
                             ? Compound().CompoundFileToDirectory(file.c_str(), folder.c_str())
                             : errors::CompoundLibraryNotLoaded;
  if (code != 0) {
    // Nothing half-unpacked may be packed back over the file later.
    (void)DeleteDefaultsDirectory();
    ReportDamagedDefaultsFile(code);
  }
  return code;
}

ErrorCode PackDefaultsFile() {
  const std::filesystem::path& folder = DefaultsFolder();
  std::error_code error;
  // The shared path is read directly because GetDefaultsDirectory would make an empty folder, and
  // packing that would lose the stored entries.
  if (folder.empty() || !std::filesystem::is_directory(folder, error)) return errors::MissingDefaultsDirectory;
  if (!Compound().DirectoryToCompoundFile) return errors::CompoundLibraryNotLoaded;
  std::filesystem::path work;
  if (const ErrorCode code = MakeWorkFolder("VxkModDefaultsPack-", work); code != 0) return code;
  // The old file stays until the new one is complete.
  const std::filesystem::path packed = work / kDefaultsFileName;
  ErrorCode code = Compound().DirectoryToCompoundFile(folder.c_str(), packed.c_str());
  if (code == 0) code = ReplaceWithPacked(packed, GetDefaultsFilePath());
  // Runs whether packing worked or not, so the work folder is not left behind after an error.
  KillDirectory(work);
  return code;
}

ErrorCode OpenDefaultsFile(bool forWriting, const std::string& entry, std::filesystem::path& path) {
  std::filesystem::path folder;
  std::error_code error;
  if (forWriting) {
    // A failed unpack stops the write here, so the caller never reaches the pack that would
    // replace the file.
    if (const ErrorCode code = UnpackDefaultsFile(); code != 0) return code;
    if (const ErrorCode code = GetDefaultsDirectory(folder); code != 0) return code;
  } else {
    if (const ErrorCode code = GetDefaultsDirectory(folder); code != 0) return code;
    if (!std::filesystem::exists(folder / entry, error))
      if (const ErrorCode code = UnpackDefaultsFile(); code != 0) return code;
    // Unpacking deletes the folder and makes another, so the path fetched above may be out of
    // date.
    if (const ErrorCode code = GetDefaultsDirectory(folder); code != 0) return code;
    if (!std::filesystem::exists(folder / entry, error)) return errors::MissingDefaultsStream;
  }
  path = folder / entry;
  return 0;
}

ErrorCode DelimiterDefaults(bool save, double& left, double& right) {
  std::filesystem::path path;
  if (save) {
    if (const ErrorCode code = OpenDefaultsFile(true, kDelimitersEntry, path); code != 0) return code;
    RecordWriter file;
    file.F64(left);
    file.F64(right);
    if (!file.Save(path)) return errors::WriteError;
    return PackDefaultsFile();
  }
  // The built-in values are set first, and a failed open still returns 0, so a reader always gets
  // usable delimiters.
  left = 0.05;
  right = 0.95;
  if (OpenDefaultsFile(false, kDelimitersEntry, path) != 0) return 0;
  RecordReader file = RecordReader::Open(path);
  const double storedLeft = file.F64();
  const double storedRight = file.F64();
  // Both values are taken or neither: after a failed read a stored left is not paired with the
  // built-in 0.95.
  if (!file.failed()) {
    left = storedLeft;
    right = storedRight;
  }
  return 0;
}

}  // namespace Defaults
}  // namespace vxkmodel
