// The compound-file library's entries, bound by name when the program loads it, and the seal that the
// program puts on the compound files it writes (project and defaults files): a digest of the whole file
// after its last byte, so that a file cut short or changed anywhere is refused before anything reads it.
#pragma once

#include <filesystem>
#include <string>

#include <vexa/compound/corvcompf.h>

#include "error_codes.h"

namespace vexa::win {
class Library;
}

namespace vxkmodel {

struct CompoundEntries {
  DirectoryToCompoundFileFn DirectoryToCompoundFile = nullptr;
  CompoundFileToDirectoryFn CompoundFileToDirectory = nullptr;
  FileIsCompoundFn FileIsCompound = nullptr;
  CompoundFileHasVxkLibDataFn CompoundFileHasVxkLibData = nullptr;
  KillDirectoryFn KillDirectory = nullptr;

  // Binds every entry; throws vexa::win::LibraryError for a missing one.
  void Bind(const vexa::win::Library& library);
};

// The bound entries; every call answers -4104 while the library is not loaded.
const CompoundEntries& Compound();
void SetCompound(const CompoundEntries* entries);

// Writes the compound file `compound` with its seal over `target`, which is replaced only when complete.
ErrorCode SealInto(const std::filesystem::path& compound, const std::filesystem::path& target);
// The bytes of a sealed file without its seal; false when the seal is missing or does not match them.
bool CheckSeal(std::string& bytes);
// The bytes of the sealed `file` without its seal: -4205 for a file whose seal is missing or does not match
// its bytes (cut short, changed, or not written by this program).
ErrorCode ReadSealed(const std::filesystem::path& file, std::string& content);
// The same bytes written to `copy`.
ErrorCode UnsealedCopy(const std::filesystem::path& file, const std::filesystem::path& copy);

// Removes a folder tree without following links; a missing folder is no error.
void KillDirectory(const std::filesystem::path& folder);

}  // namespace vxkmodel
