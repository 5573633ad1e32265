// The compound-file library's entries, bound by name when the program loads it, and the one-step
// replacement of the compound files the program writes (project and defaults files).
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

// Writes the packed compound file `compound` over `target`, which is replaced only when complete.
ErrorCode ReplaceWithPacked(const std::filesystem::path& compound, const std::filesystem::path& target);

// Removes a folder tree without following links; a missing folder is no error.
void KillDirectory(const std::filesystem::path& folder);

}  // namespace vxkmodel
