// The model program's small binary files, field by field and little-endian: 16- and 32-bit integers,
// doubles, booleans as 16-bit -1/0, counted strings (a 16-bit length and one Windows-1252 byte per
// character) and counted double arrays. A writer collects the bytes and replaces the file in one step; a
// reader checks what is left before every field and keeps one sticky failure that the caller checks once.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "error_codes.h"

namespace vxkmodel {

class RecordWriter {
 public:
  void I16(int16_t value);
  void I32(int32_t value);
  void F32(float value);
  void F64(double value);
  void Bool(bool value) { I16(value ? -1 : 0); }
  // Longer texts are cut at 32767 characters.
  void String(const std::string& utf8);
  void DoubleArray(const std::vector<double>& values);
  const std::string& bytes() const { return bytes_; }
  // Replaces the file by the bytes; false when it could not be written.
  bool Save(const std::filesystem::path& path) const;

 private:
  std::string bytes_;
};

class RecordReader {
 public:
  // Reads the whole file; a missing or unreadable file (or one above 64 MB) is a failed reader.
  static RecordReader Open(const std::filesystem::path& path);
  explicit RecordReader(std::string bytes) : bytes_(std::move(bytes)) {}

  int16_t I16();
  int32_t I32();
  float F32();
  double F64();
  // A finite number: NaN and the infinities fail the reader, as no record holds them.
  float FiniteF32();
  double FiniteF64();
  bool Bool() { return I16() != 0; }
  std::string String();
  // A negative count is a failure.
  std::vector<double> DoubleArray();
  // A field read but out of its range fails the reader.
  void Require(bool inRange) {
    if (!inRange) failed_ = true;
  }

  bool failed() const { return failed_; }
  bool opened() const { return opened_; }
  bool atEnd() const { return at_ == bytes_.size(); }

 private:
  bool take(void* out, std::size_t size);
  std::string bytes_;
  std::size_t at_ = 0;
  bool failed_ = false;
  bool opened_ = true;
};

}  // namespace vxkmodel

namespace vxkmodel {

// Where the model program keeps the user's defaults for new fit tabs ("DistsToFit.def" ...): a folder
// of the Windows directory.
std::filesystem::path DefaultsPath(const std::string& fileName);

// A fit tab's settings record (with Read, Write and ApplyBuiltInDefaults): read from the tab's folder, or for a
// new tab (no folder) from the user's defaults file, the built-in defaults when that is missing or damaged.
template <class Settings>
ErrorCode ReadSettingsRecord(Settings& settings, const std::filesystem::path& folder, const char* tabFile,
                       const char* defaultsFile) {
  if (!folder.empty()) {
    RecordReader file = RecordReader::Open(folder / tabFile);
    if (!file.opened()) return errors::CouldNotOpenFile;
    return settings.Read(file);
  }
  RecordReader defaults = RecordReader::Open(DefaultsPath(defaultsFile));
  if (!defaults.opened() || settings.Read(defaults) != 0) settings.ApplyBuiltInDefaults();
  return 0;
}

// Writes a settings record over `path`.
template <class Settings>
ErrorCode SaveSettingsRecord(const Settings& settings, const std::filesystem::path& path) {
  RecordWriter file;
  settings.Write(file);
  return file.Save(path) ? 0 : errors::WriteError;
}

}  // namespace vxkmodel
