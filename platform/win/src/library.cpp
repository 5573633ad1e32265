#include "vexa/win/library.h"

#include <dlfcn.h>

#include <utility>

#include "text.h"

namespace vexa::win {
namespace {

// The file name the suite builds for a Windows library name.
std::string builtFileName(std::string_view windowsName) {
  if (detail::endsWithIgnoreCase(windowsName, ".dll"))
    return std::string(windowsName.substr(0, windowsName.size() - 4)) + ".so";
  if (detail::endsWithIgnoreCase(windowsName, ".xll"))
    return std::string(windowsName.substr(0, windowsName.size() - 4)) + ".xll";
  if (detail::endsWithIgnoreCase(windowsName, ".so")) return std::string(windowsName);
  return std::string(windowsName) + ".so";
}

std::string loaderError() {
  const char* text = dlerror();
  return text ? text : "unknown loader error";
}

}  // namespace

LibraryError::LibraryError(std::string name, std::string detail)
    : std::runtime_error(name + ": " + detail), name_(std::move(name)), detail_(std::move(detail)) {}

std::optional<std::filesystem::path> Library::find(const std::filesystem::path& directory,
                                                   std::string_view windowsName) {
  const std::string wanted = builtFileName(windowsName);
  std::error_code error;
  if (std::filesystem::is_regular_file(directory / wanted, error)) return directory / wanted;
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
  void* handle = dlopen(file->c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) throw LibraryError(asked, loaderError());
  return Library(handle, *file);
}

Library::Library(Library&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), path_(std::move(other.path_)) {}

Library& Library::operator=(Library&& other) noexcept {
  if (this != &other) {
    if (handle_ != nullptr) dlclose(handle_);
    handle_ = std::exchange(other.handle_, nullptr);
    path_ = std::move(other.path_);
  }
  return *this;
}

Library::~Library() {
  if (handle_ != nullptr) dlclose(handle_);
}

void* Library::entry(const std::string& name) const noexcept {
  return handle_ != nullptr ? dlsym(handle_, name.c_str()) : nullptr;
}

void* Library::require(const std::string& name) const {
  dlerror();
  void* address = entry(name);
  if (address == nullptr) throw LibraryError(name, handle_ != nullptr ? loaderError() : "library not loaded");
  return address;
}

}  // namespace vexa::win
