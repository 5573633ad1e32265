/*
 * Turns numbers, strings and arrays into a flat little-endian byte string and back. The writer
 * appends to one buffer in memory and hands it over for a file replacement at the end. The reader
 * holds the whole file and moves one position through it; after the first failure, later fields
 * come back as zero or empty. Nothing in the bytes names a field, so a record must be read in the
 * order and with the types it was written in.
 */
#include "binary_record.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <system_error>

#include <vexa/win/regular_file.h>
#include <vexa/win/replacing_file.h>
#include <vexa/win/windows1252.h>

namespace vxkmodel {
namespace {

static_assert(std::endian::native == std::endian::little, "the record fields are written in the machine's order");

constexpr std::uintmax_t kLargestRecordFile = 64u << 20;

template <typename T>
void Append(std::string& bytes, T value) {
  char raw[sizeof(T)];
  std::memcpy(raw, &value, sizeof(T));
  bytes.append(raw, sizeof(T));
}

}  // namespace

void RecordWriter::I16(int16_t value) { Append(bytes_, value); }
void RecordWriter::I32(int32_t value) { Append(bytes_, value); }
void RecordWriter::F32(float value) { Append(bytes_, value); }
void RecordWriter::F64(double value) { Append(bytes_, value); }

void RecordWriter::String(const std::string& utf8) {
  std::string text = vexa::win::utf8ToWindows1252(utf8);
  // The limit applies after the conversion, so it counts stored bytes; 32767 is the largest length
  // the signed 16-bit count can hold.
  if (text.size() > 32767) text.resize(32767);
  I16(static_cast<int16_t>(text.size()));
  bytes_ += text;
}

void RecordWriter::DoubleArray(const std::vector<double>& values) {
  const std::size_t count = std::min<std::size_t>(values.size(), 32767);
  I16(static_cast<int16_t>(count));
  for (std::size_t i = 0; i < count; ++i) F64(values[i]);
}

bool RecordWriter::Save(const std::filesystem::path& path) const { return vexa::win::replaceFileContent(path, bytes_); }

RecordReader RecordReader::Open(const std::filesystem::path& path) {
  try {
    return RecordReader(vexa::win::readRegularFile(path, kLargestRecordFile));
  } catch (const std::system_error&) {
    // The cleared opened_ lets a caller tell a file that could not be read from a damaged one;
    // ReadSettingsRecord tests it first.
    RecordReader failed{std::string()};
    failed.failed_ = true;
    failed.opened_ = false;
    return failed;
  }
}

bool RecordReader::take(void* out, std::size_t size) {
  // at_ moves only by lengths already checked, so it never passes the size and the subtraction
  // cannot wrap. Zeroing the output on failure gives the callers' uninitialised locals a value.
  if (failed_ || bytes_.size() - at_ < size) {
    failed_ = true;
    std::memset(out, 0, size);
    return false;
  }
  std::memcpy(out, bytes_.data() + at_, size);
  at_ += size;
  return true;
}

int16_t RecordReader::I16() {
  int16_t value;
  take(&value, sizeof value);
  return value;
}

float RecordReader::F32() {
  float value;
  take(&value, sizeof value);
  return value;
}

int32_t RecordReader::I32() {
  int32_t value;
  take(&value, sizeof value);
  return value;
}

double RecordReader::F64() {
  double value;
  take(&value, sizeof value);
  return value;
}

float RecordReader::FiniteF32() {
  const float value = F32();
  Require(std::isfinite(value));
  return value;
}

double RecordReader::FiniteF64() {
  const double value = F64();
  Require(std::isfinite(value));
  return value;
}

std::string RecordReader::String() {
  const int16_t length = I16();
  if (length < 0 || bytes_.size() - at_ < static_cast<std::size_t>(length)) failed_ = true;
  if (failed_) return {};
  std::string text = bytes_.substr(at_, static_cast<std::size_t>(length));
  at_ += static_cast<std::size_t>(length);
  return vexa::win::windows1252ToUtf8(text);
}

std::vector<double> RecordReader::DoubleArray() {
  const int16_t count = I16();
  // The sign is tested before the cast, which would turn -1 into a huge size. A count of 3 needs
  // 24 bytes left; testing that first keeps a damaged count from sizing the vector.
  if (count < 0 || bytes_.size() - at_ < static_cast<std::size_t>(count) * sizeof(double)) failed_ = true;
  if (failed_) return {};
  std::vector<double> values(static_cast<std::size_t>(count));
  for (double& value : values) value = F64();
  return values;
}

}  // namespace vxkmodel

#include <vexa/win/environment.h>

namespace vxkmodel {

std::filesystem::path DefaultsPath(const std::string& fileName) {
  const std::filesystem::path folder = vexa::win::windowsDirectory() / "VxkModel Defaults";
  // A folder that cannot be created is not reported here; the path is returned all the same.
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  return folder / fileName;
}

}  // namespace vxkmodel
