// Little-endian fields on an open binary file, as the library's files lay them out: int16, int32 and IEEE
// doubles back to back. Both directions keep one sticky failure flag: after the first short write or read
// nothing more moves, and the caller checks once at the end of a record. The reader knows how many bytes
// the file has left, so a count read from the file is checked before anything is allocated for it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>

namespace tailrix {

class BinaryWriter {
 public:
  explicit BinaryWriter(std::FILE* file) : file_(file) {}
  bool putInt16(int16_t value);
  bool putInt32(int32_t value);
  bool putDouble(double value);
  bool putDoubles(const double* values, int32_t count);
  bool putZeros(int64_t count);
  bool failed() const { return failed_; }
  bool hasFile() const { return file_ != nullptr; }

 private:
  bool put(const unsigned char* bytes, std::size_t count);
  std::FILE* file_;
  bool failed_ = false;
};

class BinaryReader {
 public:
  explicit BinaryReader(std::FILE* file);
  bool getInt16(int16_t& value);
  bool getInt32(int32_t& value);
  bool getDouble(double& value);
  bool getDoubles(double* values, int32_t count);
  bool skip(int64_t count);
  // An element count: refused (and the reader failed) when negative, above `limit`, or larger than the
  // bytes left could hold at `elementSize` bytes each.
  bool getCount(int32_t& count, int32_t limit, int64_t elementSize);
  bool failed() const { return failed_; }
  bool hasFile() const { return file_ != nullptr; }
  // A value the caller found out of range fails the reader like a short read.
  void fail() { failed_ = true; }

 private:
  bool get(unsigned char* bytes, std::size_t count);
  std::FILE* file_;
  int64_t left_ = 0;
  bool failed_ = false;
};

// Writes a file through `write` into a new file beside `path`, which replaces `path` only once it is
// complete: 0, -3062 when the new file cannot be made, -3063 when a write fails.
int16_t WriteFileReplacing(const char* path, const std::function<void(BinaryWriter&)>& write);

}  // namespace tailrix
