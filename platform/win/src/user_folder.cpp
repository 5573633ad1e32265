/*
 * Finds or makes the folder a user's processes share inside a directory open to all users.
 * userFolderIn tries the plain name through makePrivateFolder; if that is refused, it goes by a
 * pointer file in the Windows directory. readOwnFile and settleOwnFile read and write that file so
 * that processes racing to fill it end up with the same folder. userFolderTextIn is the short way
 * for the usual case and falls back to userFolderIn.
 */
#include "user_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "process_identity.h"
#include "vexa/win/environment.h"
#include "vexa/win/temp_files.h"

namespace vexa::win::detail {

std::string readOwnFile(const std::filesystem::path& file, std::size_t limit) {
  const int fd = open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return {};
  struct stat status {};
  // One byte more than allowed shows up a file that is too long: with a limit of 4096, reading
  // 4097 bytes means it is refused, not cut.
  std::string text(limit + 1, '\0');
  // Checks the opened descriptor, so the file judged is the file read even if the path is replaced
  // meanwhile. Mode 0600 passes, 0644 does not.
  const bool own = fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == effectiveUserId() &&
                   (status.st_mode & 077) == 0;
  const ssize_t length = own ? read(fd, text.data(), text.size()) : -1;
  close(fd);
  if (length < 0 || static_cast<std::size_t>(length) > limit) return {};
  text.resize(static_cast<std::size_t>(length));
  return text;
}

std::filesystem::path madeWindowsDirectory() {
  const std::filesystem::path folder = windowsDirectory();
  std::error_code ignored;
  if (!std::filesystem::exists(folder, ignored)) {
    // The parents get the default mode; the 0700 is for the last folder alone, hence the separate
    // mkdir.
    std::filesystem::create_directories(folder.parent_path(), ignored);
    mkdir(folder.c_str(), 0700);
  }
  return folder;
}

std::string settleOwnFile(const std::filesystem::path& file, const std::string& text, std::size_t limit,
                          const std::function<bool(const std::string&)>& keep) {
  // The temp file lies beside the target because link and rename work only within one file system.
  std::string temp = (file.string() + ".XXXXXX");
  const int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return {};
  const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  close(fd);
  // link fails when the file exists, so an earlier writer's text survives if keep accepts it.
  // Unlike link, rename replaces the file.
  if (written && link(temp.c_str(), file.c_str()) != 0 && !keep(readOwnFile(file, limit)))
    std::rename(temp.c_str(), file.c_str());
  std::error_code ignored;
  // After a link the temp name is a second name of the same file; after a rename there is nothing
  // left to remove.
  std::filesystem::remove(temp, ignored);
  // Read back rather than assumed, since the text that stands may be another process's.
  return written ? readOwnFile(file, limit) : std::string();
}

namespace {

// Whether `folder` is a private folder of the user: made again (0700) when it is gone.
bool usablePrivateFolder(const std::filesystem::path& folder) {
  try {
    makePrivateFolder(folder);
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

}  // namespace

std::string userFolderTextIn(const std::string& shared, const std::string& pointer) {
  std::string folder = shared;
  if (folder.empty() || folder.back() != '/') folder += '/';
  folder += "vexa-" + std::to_string(effectiveUserId());
  struct stat status {};
  if (lstat(folder.c_str(), &status) == 0 && privateFolderOfUser(status)) return folder;
  return userFolderIn(shared, pointer).string();
}

std::filesystem::path userFolderIn(const std::filesystem::path& shared, const std::string& pointer) {
  const std::string name = "vexa-" + std::to_string(effectiveUserId());
  try {
    return makePrivateFolder(shared / name);
  } catch (const std::system_error& error) {
    // Only EACCES leads on to the pointer file; a missing shared directory, for instance, is
    // reported as it is.
    if (error.code().value() != EACCES) throw;
  }
  // The name is taken: the folder of the user's own that the pointer names, or a new one.
  const std::filesystem::path file = madeWindowsDirectory() / pointer;
  constexpr std::size_t kLongestPath = 4096;
  // Accepts only a folder directly in shared with the expected name: for "vexa-1000" (9
  // characters) it must have 16, the dash and six more included. usablePrivateFolder comes last
  // because it makes a missing folder, which must not happen for a text that fails the other
  // tests.
  auto named = [&](const std::string& text) {
    const std::filesystem::path folder = text;
    return !text.empty() && folder.parent_path() == shared && folder.filename().string().starts_with(name + "-") &&
           folder.filename().string().size() == name.size() + 7 && usablePrivateFolder(folder);
  };
  // Another process can change the file or folder between these steps, so a failed round starts
  // again from reading the pointer, three rounds at most.
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (const std::string text = readOwnFile(file, kLongestPath); named(text)) return text;
    const std::filesystem::path made = createPrivateFolder(shared, name + "-");
    const std::string settled = settleOwnFile(file, made.string(), kLongestPath, named);
    std::error_code ignored;
    if (settled != made.string()) std::filesystem::remove(made, ignored);  // another process's stands
    if (named(settled)) return settled;
  }
  throw std::system_error(EACCES, std::generic_category(),
                          "folder " + (shared / name).string() +
                              " is not a private folder of this user, and no folder of the user's own can be kept "
                              "in its place (" +
                              file.string() + ")");
}

}  // namespace vexa::win::detail
