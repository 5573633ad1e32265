// Loading libraries by the names Windows gives them, and binding their entry points by name.
//
// "VXKLIB32.DLL" stands for VXKLIB32.so, "KESTRA32.XLL" for KESTRA32.xll and a plug-in "NAME.SM" for
// NAME.SM.so; the file is found in the given directory without regard to case.
#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "vexa/win/export.h"

namespace vexa::win {

class VEXA_WIN_API LibraryError : public std::runtime_error {
 public:
  LibraryError(std::string name, std::string detail);
  // What failed: the library as asked for (directory joined with the Windows name), or the entry's name.
  const std::string& name() const { return name_; }
  // Why: the loader's text (dlerror) or "file not found".
  const std::string& detail() const { return detail_; }

 private:
  std::string name_;
  std::string detail_;
};

class VEXA_WIN_API Library {
 public:
  // Loads the library and resolves all its references at once. Throws LibraryError on failure.
  static Library load(const std::filesystem::path& directory, std::string_view windowsName);
  // Loads a plug-in as load() does, but only a regular file that the user or root owns and nobody else may
  // write, in a folder of the same kind, and only a whole shared object (one cut short would end the process
  // when its missing pages are touched). Throws LibraryError saying why one is refused.
  static Library loadPlugin(const std::filesystem::path& directory, std::string_view windowsName);
  // Loads the libraries that the library names as needed, but not the library itself, so that its own load
  // later does little more than map it and run its initialisers. One found in `directory` is loaded from
  // there, another by its name; one that does not load is left to the library's own load. Never throws.
  static std::vector<Library> loadNeeded(const std::filesystem::path& directory, std::string_view windowsName);
  // The file that a Windows-style name stands for in `directory`, when there is one.
  static std::optional<std::filesystem::path> find(const std::filesystem::path& directory,
                                                   std::string_view windowsName);

  Library(Library&& other) noexcept;
  Library& operator=(Library&& other) noexcept;
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;
  ~Library();  // unloads

  // The address of an exported entry, or nullptr when the library has none of that name.
  void* entry(const std::string& name) const noexcept;
  // The entry as a function pointer. Throws LibraryError naming the entry when it is missing.
  template <typename Function>
  Function* bind(const std::string& name) const {
    return reinterpret_cast<Function*>(require(name));
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  Library(void* handle, std::filesystem::path path) : handle_(handle), path_(std::move(path)) {}
  void* require(const std::string& name) const;

  void* handle_ = nullptr;
  std::filesystem::path path_;
};

}  // namespace vexa::win
