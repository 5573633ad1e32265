/*
 * Turns numbers into bytes and back for the library's files, and replaces a whole file on disk.
 * Typed writes go through Store and then put, typed reads through get and then Load, so put and
 * get are where transfers are checked and the failure flag is set. The reader also keeps a count
 * of the bytes left, which get and skip lower and getCount tests against. WriteFileReplacing lends
 * a writer to a callback and commits the result only if the writer has not failed.
 */
#include "binary_file.h"

#include <bit>
#include <cstring>
#include <type_traits>

#include <vexa/win/replacing_file.h>

#include "tailrix.h"

namespace tailrix {
namespace {

// Shifting an unsigned copy of the same width fixes the byte order whatever the host's is: int16
// -2 becomes 0xFFFE and is stored as FE FF.
template <typename T>
void Store(T value, unsigned char* bytes) {
  using Bits = std::conditional_t<sizeof(T) == 8, uint64_t, std::conditional_t<sizeof(T) == 4, uint32_t, uint16_t>>;
  auto bits = std::bit_cast<Bits>(value);
  for (std::size_t i = 0; i < sizeof(T); ++i) bytes[i] = static_cast<unsigned char>(bits >> (8 * i));
}

template <typename T>
T Load(const unsigned char* bytes) {
  using Bits = std::conditional_t<sizeof(T) == 8, uint64_t, std::conditional_t<sizeof(T) == 4, uint32_t, uint16_t>>;
  Bits bits = 0;
  // The byte is widened before the shift, because a plain int could not take the shifts of up to
  // 56 bits that a double needs.
  for (std::size_t i = 0; i < sizeof(T); ++i) bits |= static_cast<Bits>(bytes[i]) << (8 * i);
  return std::bit_cast<T>(bits);
}

}  // namespace

bool BinaryWriter::put(const unsigned char* bytes, std::size_t count) {
  if (failed_) return false;
  // A null file is noticed only here, so a writer without one reports no failure until its first
  // write.
  if (file_ == nullptr || std::fwrite(bytes, 1, count, file_) != count) failed_ = true;
  return !failed_;
}

bool BinaryWriter::putInt16(int16_t value) {
  unsigned char bytes[2];
  Store(value, bytes);
  return put(bytes, sizeof bytes);
}

bool BinaryWriter::putInt32(int32_t value) {
  unsigned char bytes[4];
  Store(value, bytes);
  return put(bytes, sizeof bytes);
}

bool BinaryWriter::putDouble(double value) {
  unsigned char bytes[8];
  Store(value, bytes);
  return put(bytes, sizeof bytes);
}

bool BinaryWriter::putDoubles(const double* values, int32_t count) {
  // No early exit is needed: once a write has failed, put returns without touching the file.
  for (int32_t i = 0; i < count; ++i) putDouble(values[i]);
  return !failed_;
}

bool BinaryWriter::putZeros(int64_t count) {
  static const unsigned char zeros[256] = {};
  while (count > 0 && !failed_) {
    // Writes in blocks of at most 256, so 600 zeros go out as 256, 256 and 88. A count of zero or
    // less writes nothing.
    std::size_t now = count < 256 ? static_cast<std::size_t>(count) : 256;
    put(zeros, now);
    count -= static_cast<int64_t>(now);
  }
  return !failed_;
}

// Measures the bytes from the current position to the end, then returns to that position, so the
// file must be seekable. Reading may start in the middle of a file.
BinaryReader::BinaryReader(std::FILE* file) : file_(file) {
  if (file_ == nullptr) {
    failed_ = true;
    return;
  }
  long here = std::ftell(file_);
  if (here < 0 || std::fseek(file_, 0, SEEK_END) != 0) {
    failed_ = true;
    return;
  }
  long end = std::ftell(file_);
  // Also catches a failed ftell, whose -1 is below any valid start.
  if (end < here || std::fseek(file_, here, SEEK_SET) != 0) {
    failed_ = true;
    return;
  }
  left_ = end - here;
}

bool BinaryReader::get(unsigned char* bytes, std::size_t count) {
  if (failed_) return false;
  if (static_cast<int64_t>(count) > left_ || std::fread(bytes, 1, count, file_) != count) {
    failed_ = true;
    return false;
  }
  left_ -= static_cast<int64_t>(count);
  return true;
}

bool BinaryReader::getInt16(int16_t& value) {
  unsigned char bytes[2];
  // The caller's value is assigned only after a full read, so a failure leaves it as it was.
  if (!get(bytes, sizeof bytes)) return false;
  value = Load<int16_t>(bytes);
  return true;
}

bool BinaryReader::getInt32(int32_t& value) {
  unsigned char bytes[4];
  if (!get(bytes, sizeof bytes)) return false;
  value = Load<int32_t>(bytes);
  return true;
}

bool BinaryReader::getDouble(double& value) {
  unsigned char bytes[8];
  if (!get(bytes, sizeof bytes)) return false;
  value = Load<double>(bytes);
  return true;
}

bool BinaryReader::getDoubles(double* values, int32_t count) {
  for (int32_t i = 0; i < count && !failed_; ++i) getDouble(values[i]);
  return !failed_;
}

bool BinaryReader::skip(int64_t count) {
  if (failed_) return false;
  // The range is checked first because fseek can move past the end without an error. The cast to
  // long loses nothing, as left_ began as a difference of two longs.
  if (count < 0 || count > left_ || std::fseek(file_, static_cast<long>(count), SEEK_CUR) != 0) {
    failed_ = true;
    return false;
  }
  left_ -= count;
  return true;
}

bool BinaryReader::getCount(int32_t& count, int32_t limit, int64_t elementSize) {
  if (!getInt32(count)) return false;
  // The count's own 4 bytes are already off left_: with 80 bytes remaining and 8 per element, 10
  // passes and 11 is refused. The product is taken in 64 bits so that it cannot wrap at 32. A
  // refused count has still been stored in the caller's variable.
  if (count < 0 || count > limit || static_cast<int64_t>(count) * elementSize > left_) {
    failed_ = true;
    return false;
  }
  return true;
}

int16_t WriteFileReplacing(const char* path, const std::function<void(BinaryWriter&)>& write) {
  // The user's own file: a link to it stays and its target gets the content, as for the other documents saved.
  vexa::win::ReplacingFile target;
  std::FILE* file = target.open(path, vexa::win::ReplacingFile::Permissions::OfUsersDocument,
                                vexa::win::ReplacingFile::Links::WrittenThrough)
                        ? target.stream()
                        : nullptr;
  if (file == nullptr) return TAILRIX_COULD_NOT_OPEN_FILE;
  BinaryWriter out(file);
  write(out);
  // A failed writer skips the commit, and a failed commit gives the same write error.
  return !out.failed() && target.commit() ? 0 : TAILRIX_WRITE_ERROR;
}

}  // namespace tailrix
