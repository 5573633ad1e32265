/*
 * Finds shared objects by their Windows names, loads them and looks up their functions. A Windows
 * name is first turned into the built file name, then sought in the folder, exactly and then in
 * any letter case. Plug-ins go through ownership, permission and ELF checks before the loader sees
 * them, since loading already runs a library's initialisers. A Library owns one loader handle,
 * passes it on when moved and gives it up when destroyed, so addresses taken from it must not
 * outlive it.
 */
#include "vexa/win/library.h"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "text.h"
#include "vexa/win/process.h"

namespace vexa::win {
namespace {

// The file name the suite builds for a Windows library name.
std::string builtFileName(std::string_view windowsName) {
  // The ending is matched in any letter case and written in lower case, while the stem keeps its
  // own: "Solver.DLL" gives "Solver.so" and "Tools.XLL" gives "Tools.xll". A name with none of the
  // three endings gets ".so" added.
  if (detail::endsWithIgnoreCase(windowsName, ".dll"))
    return std::string(windowsName.substr(0, windowsName.size() - 4)) + ".so";
  if (detail::endsWithIgnoreCase(windowsName, ".xll"))
    return std::string(windowsName.substr(0, windowsName.size() - 4)) + ".xll";
  if (detail::endsWithIgnoreCase(windowsName, ".so")) return std::string(windowsName);
  return std::string(windowsName) + ".so";
}

std::string loaderError() {
  // dlerror clears the message as it returns it, so it is called once and the result kept.
  const char* text = dlerror();
  return text ? text : "unknown loader error";
}

// Why a folder or file may not be trusted with code: empty when the user or root owns it and nobody else
// may write it.
std::string untrusted(const struct stat& status) {
  if (status.st_uid != geteuid() && status.st_uid != 0) return "owned by another user";
  // Mode 0755 passes; 0775 does not, because of the group's write bit.
  if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0) return "others may write it";
  return {};
}

// Whether a range lies inside a file of `size` bytes. Subtracting after the first test cannot
// wrap, whereas offset + length could overflow and seem small. With size 12, offset 10 and length
// 5, only 2 bytes are left, so the answer is false.
bool within(std::uint64_t offset, std::uint64_t length, std::uint64_t size) {
  return offset <= size && length <= size - offset;
}

// Whether the open file is a 64-bit ELF shared object whose headers and loaded segments all lie in the file.
bool wholeSharedObject(int fd, std::uint64_t size) {
  // The loader maps segments without reading them through, so a file cut short could load and then
  // end the process with SIGBUS when a missing page is touched.
  Elf64_Ehdr header{};
  if (pread(fd, &header, sizeof header, 0) != static_cast<ssize_t>(sizeof header)) return false;
  if (std::char_traits<char>::compare(reinterpret_cast<const char*>(header.e_ident), ELFMAG, SELFMAG) != 0 ||
      header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_type != ET_DYN || header.e_phentsize != sizeof(Elf64_Phdr))
    return false;
  if (!within(header.e_phoff, std::uint64_t{header.e_phnum} * sizeof(Elf64_Phdr), size)) return false;
  // An offset of zero means there is no section table, which a loadable file may lack.
  if (header.e_shoff != 0 && !within(header.e_shoff, std::uint64_t{header.e_shnum} * header.e_shentsize, size))
    return false;
  for (unsigned i = 0; i < header.e_phnum; ++i) {
    Elf64_Phdr segment{};
    const off_t at = static_cast<off_t>(header.e_phoff + i * sizeof(Elf64_Phdr));
    if (pread(fd, &segment, sizeof segment, at) != static_cast<ssize_t>(sizeof segment)) return false;
    // The size in the file counts here, not the size in memory, which may be larger by zero-filled
    // data.
    if (segment.p_type == PT_LOAD && !within(segment.p_offset, segment.p_filesz, size)) return false;
  }
  return true;
}

constexpr std::uint64_t kMostDynamicBytes = 1 << 20;

// The names in the DT_NEEDED entries of a 64-bit ELF shared object; empty when it has none or cannot be read.
std::vector<std::string> neededNames(int fd) {
  Elf64_Ehdr header{};
  if (pread(fd, &header, sizeof header, 0) != static_cast<ssize_t>(sizeof header) ||
      std::char_traits<char>::compare(reinterpret_cast<const char*>(header.e_ident), ELFMAG, SELFMAG) != 0 ||
      header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_phentsize != sizeof(Elf64_Phdr))
    return {};
  std::vector<Elf64_Phdr> segments(header.e_phnum);
  const auto segmentBytes = static_cast<ssize_t>(segments.size() * sizeof(Elf64_Phdr));
  if (pread(fd, segments.data(), static_cast<size_t>(segmentBytes), static_cast<off_t>(header.e_phoff)) != segmentBytes)
    return {};
  // The string table is given by its address once loaded: its place in the file is that of its segment.
  const auto fileOffset = [&](std::uint64_t address) -> std::optional<std::uint64_t> {
    // For a segment at address 0x1000 and file offset 0x800, address 0x1200 is found at 0xA00.
    for (const Elf64_Phdr& segment : segments)
      if (segment.p_type == PT_LOAD && address >= segment.p_vaddr && address - segment.p_vaddr < segment.p_filesz)
        return address - segment.p_vaddr + segment.p_offset;
    return std::nullopt;
  };
  std::vector<Elf64_Dyn> entries;
  for (const Elf64_Phdr& segment : segments) {
    if (segment.p_type != PT_DYNAMIC) continue;
    if (segment.p_filesz > kMostDynamicBytes) return {};  // a damaged file: no table is this large
    // The division drops an incomplete last entry.
    entries.resize(segment.p_filesz / sizeof(Elf64_Dyn));
    const auto bytes = static_cast<ssize_t>(entries.size() * sizeof(Elf64_Dyn));
    if (pread(fd, entries.data(), static_cast<size_t>(bytes), static_cast<off_t>(segment.p_offset)) != bytes) return {};
  }
  // Found before the names are read, because each DT_NEEDED value is only an offset into this
  // table and the entries may come in any order.
  std::optional<std::uint64_t> strings;
  for (const Elf64_Dyn& entry : entries)
    if (entry.d_tag == DT_STRTAB) strings = fileOffset(entry.d_un.d_ptr);
  if (!strings) return {};
  std::vector<std::string> names;
  for (const Elf64_Dyn& entry : entries) {
    if (entry.d_tag == DT_NULL) break;
    if (entry.d_tag != DT_NEEDED) continue;
    char name[256] = "";
    // At most 255 bytes are read, and fewer near the end of the file; the name stops at its
    // terminator or where the bytes run out.
    const ssize_t read = pread(fd, name, sizeof name - 1, static_cast<off_t>(*strings + entry.d_un.d_val));
    if (read > 0) names.emplace_back(name, strnlen(name, static_cast<size_t>(read)));
  }
  return names;
}

}  // namespace

// Opens the libraries that the named one depends on, without opening that library itself. One that
// fails to load is left out of the result, and a missing or unreadable file gives an empty one.
// The dependencies stay loaded through the returned objects.
std::vector<Library> Library::loadNeeded(const std::filesystem::path& directory, std::string_view windowsName) {
  std::vector<Library> loaded;
  const auto file = find(directory, windowsName);
  if (!file) return loaded;
  const int fd = open(file->c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return loaded;
  const std::vector<std::string> names = neededNames(fd);
  ::close(fd);
  for (const std::string& name : names) {
    std::error_code error;
    const std::filesystem::path beside = directory / name;
    // A bare name found in the folder is opened by its path there; any other goes to the loader as
    // written, to be sought by its own rules.
    const bool here = name.find('/') == std::string::npos && std::filesystem::is_regular_file(beside, error);
    if (void* handle = dlopen(here ? beside.c_str() : name.c_str(), RTLD_NOW | RTLD_LOCAL))
      loaded.push_back(Library(handle, here ? beside : std::filesystem::path(name)));
  }
  return loaded;
}

// The base is built first, from both strings while they are still whole; only then are they moved
// into the members.
LibraryError::LibraryError(std::string name, std::string detail)
    : std::runtime_error(name + ": " + detail), name_(std::move(name)), detail_(std::move(detail)) {}

std::optional<std::filesystem::path> Library::find(const std::filesystem::path& directory,
                                                   std::string_view windowsName) {
  const std::string wanted = builtFileName(windowsName);
  std::error_code error;
  if (std::filesystem::is_regular_file(directory / wanted, error)) return directory / wanted;
  // With the error code given, a folder that cannot be read yields no entries instead of throwing,
  // so the result is then nullopt.
  for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
    if (detail::equalsIgnoreCase(entry.path().filename().string(), wanted) && entry.is_regular_file(error))
      return entry.path();
  }
  return std::nullopt;
}

Library Library::load(const std::filesystem::path& directory, std::string_view windowsName) {
  const std::string asked = (directory / windowsName).string();
  const auto file = find(directory, windowsName);
  if (!file) throw LibraryError(asked, "file not found");
  // RTLD_NOW makes an unresolved function fail here rather than at its first call; RTLD_LOCAL
  // keeps the library's symbols from resolving those of libraries loaded later.
  void* handle = dlopen(file->c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) throw LibraryError(asked, loaderError());
  return Library(handle, *file);
}

Library Library::loadPlugin(const std::filesystem::path& directory, std::string_view windowsName) {
  const std::string asked = (directory / windowsName).string();
  struct stat status {};
  if (stat(directory.c_str(), &status) != 0) throw LibraryError(asked, "folder not found");
  if (std::string why = untrusted(status); !why.empty()) throw LibraryError(asked, "folder " + why);
  const auto file = find(directory, windowsName);
  if (!file) throw LibraryError(asked, "file not found");
  // Nobody else may write the folder, so the file checked through this descriptor is the file loaded by name
  // (loading through /proc/self/fd would give every plug-in the same name, and the loader takes a name it
  // has seen for the library loaded under it).
  const int fd = open(file->c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) throw LibraryError(asked, "cannot be opened");
  std::string why;
  // Asked of the descriptor, so that the owner, mode and size belong to the same file whose
  // headers are read next.
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))
    why = "not a regular file";
  else if (why = untrusted(status); why.empty() && !wholeSharedObject(fd, static_cast<std::uint64_t>(status.st_size)))
    why = "not a whole shared object";
  void* handle = nullptr;
  if (why.empty()) {
    handle = dlopen(file->c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) why = loaderError();
  }
  ::close(fd);
  // Reached with no handle after a failed check or a failed load; `why` holds the reason either
  // way, and the descriptor is already closed.
  if (handle == nullptr) throw LibraryError(asked, why);
  return Library(handle, *file);
}

namespace {

void unload(void* handle) {
  // The handle is null in an object that was moved from.
  if (handle != nullptr && !mappedToProcessEnd()) dlclose(handle);
}

}  // namespace

Library::Library(Library&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), path_(std::move(other.path_)) {}

Library& Library::operator=(Library&& other) noexcept {
  // Without this test, moving an object to itself would close the handle and then keep it.
  if (this != &other) {
    unload(handle_);
    handle_ = std::exchange(other.handle_, nullptr);
    path_ = std::move(other.path_);
  }
  return *this;
}

Library::~Library() { unload(handle_); }

void* Library::entry(const std::string& name) const noexcept {
  return handle_ != nullptr ? dlsym(handle_, name.c_str()) : nullptr;
}

void* Library::require(const std::string& name) const {
  // Clears any earlier message, so that the one reported below belongs to this lookup.
  dlerror();
  void* address = entry(name);
  if (address == nullptr) throw LibraryError(name, handle_ != nullptr ? loaderError() : "library not loaded");
  return address;
}

}  // namespace vexa::win
