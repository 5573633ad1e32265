// The user's own folder in a folder all users share (/dev/shm, the temp folder), which no other user can
// block or foresee.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "vexa/win/export.h"

namespace vexa::win::detail {

// "vexa-<uid>" in `shared` when it is a private folder of the user (made 0700 when missing). When another
// user took that name, or it is not the user's private folder, it is passed over for a private folder of the
// user's own made with an unpredictable name ("vexa-<uid>-" and six random characters) in `shared`, which
// the file `pointer` of the Windows directory names (a file only the user can write), so that every process
// of the user finds the same one again. Throws std::system_error when no such folder can be had.
std::filesystem::path userFolderIn(const std::filesystem::path& shared, const std::string& pointer);

// The same folder as text: at once when "vexa-<uid>" in `shared` is there and the user's private folder (so
// on every call but the first, in practice), else as userFolderIn finds or makes it.
std::string userFolderTextIn(const std::string& shared, const std::string& pointer);

// namedObjectDirectory() as text (a named object's path is made from it hundreds of times a run).
VEXA_WIN_API std::string namedObjectFolder();

// The text of `file` (at most `limit` bytes), when it is a regular file of this user that no one else may
// read or change; empty otherwise.
std::string readOwnFile(const std::filesystem::path& file, std::size_t limit);

// Writes `text` as the file `file` (0600, through a temp file beside it): linked when there is no file yet,
// so that of processes writing at once the first one's text stands; renamed over one that `keep` refuses.
// Returns the text the file holds afterwards (empty when none could be written).
std::string settleOwnFile(const std::filesystem::path& file, const std::string& text, std::size_t limit,
                          const std::function<bool(const std::string&)>& keep);

// The Windows directory, made (0700) when missing.
std::filesystem::path madeWindowsDirectory();

}  // namespace vexa::win::detail
