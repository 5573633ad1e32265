// Moving the serialised forms of the model information and the target lists: integers little-endian, texts
// as an int32 length and that many Windows-1252 bytes without a NUL. The target is a caller's blob of known
// size or a VxkStream; writing to a null target only counts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "vxk/model_info.h"

namespace vxk::modelinfo {

// The longest text of a serialised form and the largest count a level may carry.
inline constexpr int32_t kMaxStreamText = VXK_MODEL_INFO_TEXT_CHARS;
inline constexpr int32_t kMaxStreamCount = 1 << 24;

// Where the bytes of one transfer go or come from, as the export's arguments give it.
struct TransferTarget {
  bool isBlob;
  void* target;
  uint32_t blobSize;
};

class ByteWriter {
 public:
  explicit ByteWriter(const TransferTarget& target) : target_(target) {}
  // Each returns false when the target refuses the bytes; nothing moves after a refusal.
  bool putInt32(int32_t value);
  bool putInt16(int16_t value);
  // A UTF-8 text, written in Windows-1252; refused when longer than kMaxStreamText.
  bool putText(std::string_view utf8);
  uint32_t moved() const { return moved_; }

 private:
  bool put(const void* bytes, uint32_t count);
  bool fail() {
    failed_ = true;
    return false;
  }
  TransferTarget target_;
  uint32_t moved_ = 0;
  bool failed_ = false;
};

class ByteReader {
 public:
  explicit ByteReader(const TransferTarget& target) : target_(target) {}
  // Each returns false when the source ends early, fails, or holds a value out of its range.
  bool getInt32(int32_t& value);
  bool getInt16(int16_t& value);
  // A count of items: 0 to kMaxStreamCount, and no more than the bytes left in a blob could hold.
  bool getCount(int32_t& count);
  // A text of 0 to kMaxStreamText Windows-1252 bytes, returned in UTF-8.
  bool getText(std::string& utf8);
  uint32_t moved() const { return moved_; }

 private:
  bool get(void* bytes, uint32_t count);
  bool fail() {
    failed_ = true;
    return false;
  }
  TransferTarget target_;
  uint32_t moved_ = 0;
  bool failed_ = false;
};

// One transfer of a serialiser: direction 1 writes through write(ByteWriter&), 0 reads through
// read(ByteReader&) and calls discard() when the read fails; any other direction is refused with 1.
// *byteCount (when not null) receives the bytes moved.
template <typename Write, typename Read, typename Discard>
int16_t RunTransfer(int16_t direction, const TransferTarget& target, int32_t* byteCount, Write write, Read read,
                    Discard discard) {
  if (direction != 0 && direction != 1) return 1;
  int16_t status = 0;
  uint32_t moved = 0;
  if (direction == 1) {
    ByteWriter out(target);
    status = write(out);
    moved = out.moved();
  } else {
    ByteReader in(target);
    status = read(in);
    moved = in.moved();
    if (status != 0) discard();
  }
  if (byteCount) *byteCount = static_cast<int32_t>(moved);
  return status;
}

}  // namespace vxk::modelinfo
