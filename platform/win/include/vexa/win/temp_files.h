// The temp directory and files and folders created there without races: names are made and created in
// one step (never "test, then create"), files private to the user (0600) and folders too (0700).
#pragma once

#include <filesystem>
#include <string_view>

#include "vexa/win/export.h"

namespace vexa::win {

// TMPDIR, else /tmp.
VEXA_WIN_API std::filesystem::path tempDirectory();

// `folder`, made (0700) when it is missing. Throws std::system_error when it cannot be made, or (EACCES)
// when a folder of that name is not the user's own or others may use it (another user made it first, or it
// is a link).
VEXA_WIN_API std::filesystem::path makePrivateFolder(const std::filesystem::path& folder);

// The user's private folder for the suite's temp files: the namespace's folder inside "vexa-<uid>" of
// tempDirectory(), both made (0700) on first use, so that no name of the namespace shows in the shared
// folder. Throws std::system_error as makePrivateFolder does.
VEXA_WIN_API std::filesystem::path privateTempDirectory();
// The user's own folder in tempDirectory() that privateTempDirectory() is in ("vexa-<uid>", made 0700 when
// missing), shared by the user's namespaces: for what is seen by name beyond the user's folders (every user lists
// the paths of the sockets of the system), where no namespace may be named. Throws as privateTempDirectory().
VEXA_WIN_API std::filesystem::path userTempDirectory();
// Removes the namespace's folder of privateTempDirectory() when nothing is left in it, as a program of the suite
// ends: the next one makes it again. Whoever keeps the folder's name makes it again before creating in it.
VEXA_WIN_API void removePrivateTempDirectoryIfEmpty();

// Creates a new empty file `prefix` + unique part + `suffix` in `directory` and returns its path.
// Throws std::system_error on failure.
VEXA_WIN_API std::filesystem::path createTempFile(const std::filesystem::path& directory, std::string_view prefix,
                                                  std::string_view suffix = ".TMP");

// Creates the empty file `path` only if nothing of that name exists: true when created, false when the
// name is taken. Throws std::system_error on other failures. For names the caller makes itself.
VEXA_WIN_API bool createNewFile(const std::filesystem::path& path);

// Holds the open file `fd` (a save's temporary file) against removeStaleTempFiles until it is closed, which
// the end of the process does too.
VEXA_WIN_API void holdFile(int fd);

// Removes the files of `directory` named `prefix` + six characters + `suffix` that are the user's own and
// that no process holds: the temporary files of saves that a kill cut short.
VEXA_WIN_API void removeStaleTempFiles(const std::filesystem::path& directory, std::string_view prefix,
                                       std::string_view suffix);

// Creates a new folder `prefix` + unique part in `parent`, readable by the user only, and returns its path.
// Throws std::system_error on failure.
VEXA_WIN_API std::filesystem::path createPrivateFolder(const std::filesystem::path& parent, std::string_view prefix);

}  // namespace vexa::win
