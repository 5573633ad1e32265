/*
 * Turns integers and texts into length-prefixed little-endian bytes and back. The public calls all
 * end in the private put or get, which alone touch the blob or stream and advance moved_. The
 * first refusal sets failed_ and makes later calls return false, so a serialiser can make a series
 * of calls and test the last result. The bytes carry no tags, so reads must follow the order of
 * the writes.
 */
#include "byte_transfer.h"

#include <cstring>

#include <vexa/win/windows1252.h>

namespace vxk::modelinfo {
namespace {

template <typename T>
void StoreLittleEndian(T value, unsigned char* bytes) {
  // Shifting the unsigned value gives the same bytes on any host: 0x01020304 is stored as 04 03 02
  // 01.
  auto bits = static_cast<std::make_unsigned_t<T>>(value);
  for (std::size_t i = 0; i < sizeof(T); ++i) bytes[i] = static_cast<unsigned char>(bits >> (8 * i));
}

template <typename T>
T LoadLittleEndian(const unsigned char* bytes) {
  std::make_unsigned_t<T> bits = 0;
  // Widened to the unsigned type before the shift, because a byte of 128 or more moved up by 24
  // would not fit a signed int.
  for (std::size_t i = 0; i < sizeof(T); ++i) bits |= static_cast<std::make_unsigned_t<T>>(bytes[i]) << (8 * i);
  return static_cast<T>(bits);
}

}  // namespace

bool ByteWriter::put(const void* bytes, uint32_t count) {
  if (failed_) return false;
  if (target_.target != nullptr && target_.isBlob) {
    // Written as a subtraction because moved_ stays within blobSize, whereas moved_ + count could
    // wrap.
    if (count > target_.blobSize - moved_) return fail();
    std::memcpy(static_cast<unsigned char*>(target_.target) + moved_, bytes, count);
  } else if (target_.target != nullptr) {
    auto* stream = static_cast<VxkStream*>(target_.target);
    uint32_t written = 0;
    if (stream->write == nullptr || stream->write(stream->context, bytes, count, &written) != 0 || written != count) {
      // A partly written piece still counts in moved_, unless the stream claims more than it was
      // given. A blob takes a piece whole or not at all.
      moved_ += written <= count ? written : 0;
      return fail();
    }
  }
  moved_ += count;  // a null target only counts
  return true;
}

bool ByteWriter::putInt32(int32_t value) {
  unsigned char bytes[4];
  StoreLittleEndian(value, bytes);
  return put(bytes, sizeof bytes);
}

bool ByteWriter::putInt16(int16_t value) {
  unsigned char bytes[2];
  StoreLittleEndian(value, bytes);
  return put(bytes, sizeof bytes);
}

bool ByteWriter::putText(std::string_view utf8) {
  std::string text = vexa::win::utf8ToWindows1252(utf8);
  // The limit applies to the converted bytes: an accented letter of two UTF-8 bytes may count as
  // one here.
  if (text.size() > static_cast<std::size_t>(kMaxStreamText)) return fail();
  return putInt32(static_cast<int32_t>(text.size())) && put(text.data(), static_cast<uint32_t>(text.size()));
}

bool ByteReader::get(void* bytes, uint32_t count) {
  if (failed_) return false;
  if (target_.isBlob) {
    // Unlike a writer, a reader has no counting mode, so a null source is refused.
    if (target_.target == nullptr || count > target_.blobSize - moved_) return fail();
    std::memcpy(bytes, static_cast<const unsigned char*>(target_.target) + moved_, count);
  } else {
    auto* stream = static_cast<VxkStream*>(target_.target);
    uint32_t read = 0;
    if (stream == nullptr || stream->read == nullptr || stream->read(stream->context, bytes, count, &read) != 0 ||
        read != count) {
      moved_ += stream != nullptr && read <= count ? read : 0;
      return fail();
    }
  }
  moved_ += count;
  return true;
}

bool ByteReader::getInt32(int32_t& value) {
  unsigned char bytes[4];
  if (!get(bytes, sizeof bytes)) return false;
  value = LoadLittleEndian<int32_t>(bytes);
  return true;
}

bool ByteReader::getInt16(int16_t& value) {
  unsigned char bytes[2];
  if (!get(bytes, sizeof bytes)) return false;
  value = LoadLittleEndian<int16_t>(bytes);
  return true;
}

bool ByteReader::getCount(int32_t& count) {
  // `count` is filled before it is checked, so after a false return it may hold a rejected value.
  // With 10 bytes left in a blob, 2 is accepted and 3 is not.
  if (!getInt32(count)) return false;
  // Every item takes at least four bytes, so a blob bounds its counts by what is left of it.
  bool fits = count >= 0 && count <= kMaxStreamCount &&
              (!target_.isBlob || static_cast<uint32_t>(count) <= (target_.blobSize - moved_) / 4);
  return fits || fail();
}

bool ByteReader::getText(std::string& utf8) {
  int32_t length = 0;
  if (!getInt32(length)) return false;
  // Must come before the read, since the length decides how much goes into the fixed buffer below.
  if (length < 0 || length > kMaxStreamText) return fail();
  char text[kMaxStreamText];
  if (!get(text, static_cast<uint32_t>(length))) return false;
  utf8 = vexa::win::windows1252ToUtf8(std::string_view(text, static_cast<std::size_t>(length)));
  return true;
}

}  // namespace vxk::modelinfo
