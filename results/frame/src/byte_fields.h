// Little-endian fields of the results program's binary files: 16- and 32-bit integers, singles, doubles
// and NUL-terminated single-byte (Windows-1252) texts. The reader is bounded and its failure sticky: a field
// it cannot read in full leaves the variable as it was, and so does every field after it.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>

#include <vexa/win/windows1252.h>

namespace vxkrslts {

static_assert(sizeof(float) == 4 && sizeof(double) == 8 && std::numeric_limits<float>::is_iec559);

class FieldWriter {
 public:
  template <typename T>
  requires std::is_arithmetic_v<T>
  void put(T value) {
    using Bits = std::conditional_t<sizeof(T) == 2, uint16_t, std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>>;
    static_assert(sizeof(T) == 2 || sizeof(T) == 4 || sizeof(T) == 8);
    const Bits bits = std::bit_cast<Bits>(value);
    for (std::size_t i = 0; i < sizeof(T); ++i) bytes_.push_back(static_cast<char>((bits >> (8 * i)) & 0xFF));
  }
  // The text in Windows-1252 up to a NUL it may hold, then one NUL.
  void putText(std::string_view utf8) {
    const std::string text = vexa::win::utf8ToWindows1252(utf8);
    bytes_.append(text.data(), std::min(text.size(), text.find('\0')));
    bytes_.push_back('\0');
  }
  // Single-byte characters as they stand, without terminator.
  void putBytes(std::string_view raw) { bytes_.append(raw); }
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

class FieldReader {
 public:
  explicit FieldReader(std::string_view bytes) : bytes_(bytes) {}

  template <typename T>
  requires std::is_arithmetic_v<T>
  bool get(T& value) {
    using Bits = std::conditional_t<sizeof(T) == 2, uint16_t, std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>>;
    if (failed_ || bytes_.size() - at_ < sizeof(T)) return fail();
    Bits bits = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) bits |= Bits(static_cast<unsigned char>(bytes_[at_ + i])) << (8 * i);
    at_ += sizeof(T);
    value = std::bit_cast<T>(bits);
    return true;
  }
  bool getText(std::string& utf8) {
    if (failed_) return false;
    const std::size_t end = bytes_.find('\0', at_);
    if (end == std::string_view::npos) return fail();
    utf8 = vexa::win::windows1252ToUtf8(bytes_.substr(at_, end - at_));
    at_ = end + 1;
    return true;
  }
  // The next n bytes as they stand.
  bool getBytes(std::size_t n, std::string& raw) {
    if (failed_ || remaining() < n) return fail();
    raw.assign(bytes_.substr(at_, n));
    at_ += n;
    return true;
  }
  bool skip(std::size_t n) {
    if (failed_ || remaining() < n) return fail();
    at_ += n;
    return true;
  }
  std::size_t position() const { return at_; }
  std::size_t remaining() const { return bytes_.size() - at_; }
  bool failed() const { return failed_; }
  bool atEnd() const { return at_ == bytes_.size(); }
  // Marks the bytes as damaged: nothing more is read.
  bool fail() {
    failed_ = true;
    return false;
  }

 private:
  std::string_view bytes_;
  std::size_t at_ = 0;
  bool failed_ = false;
};

}  // namespace vxkrslts
