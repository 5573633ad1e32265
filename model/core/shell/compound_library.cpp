/*
 * Reaches the compound-file library through a replaceable table of function pointers, and puts
 * finished files in the place of old ones. Compound() refers to a table of null entries until
 * SetCompound supplies another, so the code here tests an entry before calling it. The table is
 * held by pointer only: it must outlive its use, or be withdrawn with SetCompound(nullptr).
 */
#include "compound_library.h"

#include <fstream>

#include <vexa/win/library.h>
#include <vexa/win/replacing_file.h>

namespace vxkmodel {
namespace {

const CompoundEntries kUnbound;
const CompoundEntries* boundEntries = &kUnbound;

}  // namespace

void CompoundEntries::Bind(const vexa::win::Library& library) {
  DirectoryToCompoundFile = library.bind<std::remove_pointer_t<DirectoryToCompoundFileFn>>("DirectoryToCompoundFile");
  CompoundFileToDirectory = library.bind<std::remove_pointer_t<CompoundFileToDirectoryFn>>("CompoundFileToDirectory");
  FileIsCompound = library.bind<std::remove_pointer_t<FileIsCompoundFn>>("FileIsCompound");
  CompoundFileHasVxkLibData =
      library.bind<std::remove_pointer_t<CompoundFileHasVxkLibDataFn>>("CompoundFileHasVxkLibData");
  KillDirectory = library.bind<std::remove_pointer_t<KillDirectoryFn>>("KillDirectory");
}

const CompoundEntries& Compound() { return *boundEntries; }

void SetCompound(const CompoundEntries* entries) { boundEntries = entries ? entries : &kUnbound; }

ErrorCode ReplaceWithPacked(const std::filesystem::path& compound, const std::filesystem::path& target) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(compound, error);
  std::ifstream in(compound, std::ios::binary);
  // On failure file_size returns the largest uintmax_t value, so this check must come before the
  // buffer is sized.
  if (error || !in) return errors::CouldNotOpenFile;
  std::string bytes(size, '\0');
  // A short read ends here, before the target is touched.
  if (!in.read(bytes.data(), static_cast<std::streamsize>(size))) return errors::ReadError;
  return vexa::win::replaceFileContent(target, bytes) ? 0 : errors::WriteError;
}

void KillDirectory(const std::filesystem::path& folder) {
  if (Compound().KillDirectory) {
    (void)Compound().KillDirectory(folder.c_str());
    return;
  }
  // remove_all removes links themselves, never what they point to.
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}

}  // namespace vxkmodel
