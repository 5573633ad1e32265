// Helpers shared by the workbook-files tests.
#pragma once

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "vexa/files/workbook_file.h"

namespace vexa::files::test {

inline std::filesystem::path fixture(const std::string& name) {
  return std::filesystem::path(VEXA_FILES_FIXTURES) / name;
}

// A private folder removed with everything in it at the end of the test.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vexa-files-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// In a child process (EXPECT_EXIT): reads the file with the process's address space capped at `cap` bytes;
// exits 1 with the reader's message, or 0 when the file was read.
[[noreturn]] inline void ReadWithAddressSpace(const std::filesystem::path& path, rlim_t cap) {
  const rlimit limit{cap, cap};
  setrlimit(RLIMIT_AS, &limit);
  try {
    readWorkbookFile(path);
  } catch (const FileError& e) {
    std::fputs(e.what(), stderr);
    std::exit(1);
  }
  std::exit(0);
}

inline void writeBytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string readBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

inline const SheetRecord& sheetNamed(const WorkbookFile& book, const std::string& name) {
  for (const auto& sheet : book.sheets)
    if (sheet.name == name) return sheet;
  throw std::runtime_error("no sheet " + name);
}

// The cell at an A1 address such as "C4"; a record with no formula and an Empty value when absent.
inline CellRecord cellAt(const SheetRecord& sheet, const std::string& address) {
  uint32_t column = 0;
  size_t i = 0;
  for (; i < address.size() && std::isalpha(static_cast<unsigned char>(address[i])); ++i)
    column = column * 26 + uint32_t(address[i] - 'A' + 1);
  uint32_t row = uint32_t(std::stoul(address.substr(i))) - 1;
  for (const auto& cell : sheet.cells)
    if (cell.row == row && cell.column == column - 1) return cell;
  CellRecord none;
  none.row = row;
  none.column = uint16_t(column - 1);
  return none;
}

inline const DefinedName* nameNamed(const WorkbookFile& book, const std::string& name, const std::string& sheet = "") {
  for (const auto& n : book.names)
    if (n.name == name && n.sheet == sheet) return &n;
  return nullptr;
}

}  // namespace vexa::files::test
