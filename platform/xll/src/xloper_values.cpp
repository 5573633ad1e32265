/*
 * Converts between XLOPERs and host::Value, and manages the memory behind XLOPERs that the host
 * fills. The setHost functions place text, reference lists and arrays in blocks from hostAllocate,
 * and freeHostMemory later recognises those blocks by their mark and gives them back through
 * hostRelease. The setters overwrite their target without freeing what it held, so a filled XLOPER
 * has to go through freeHostMemory before it is reused. One idle block, shared by all threads
 * through an atomic pointer, links release to the next allocation.
 */
#include "xloper_values.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace vexa::xll {
namespace {

// Every block the host hands out begins with this mark, 16 bytes before what the XLOPER points at.
constexpr uint64_t kHostMark = 0x56455841584C4C31ull;  // "VEXAXLL1"
// Holds the mark and the size, and being 16 bytes it leaves the payload with the same 16-byte
// alignment as the start of the block.
constexpr size_t kHeader = 16;
static_assert(sizeof kHostMark + sizeof(size_t) <= kHeader);

// The block released last, kept for the next one asked for that it can hold: a run reads its outputs as an
// array every iteration and frees it straight after. A block's size follows its mark.
std::atomic<unsigned char*> spareBlock{nullptr};

size_t sizeOf(const unsigned char* block) {
  size_t bytes;
  std::memcpy(&bytes, block + sizeof kHostMark, sizeof bytes);
  return bytes;
}

void* hostAllocate(size_t bytes) {
  // Taking the pointer out in one atomic step means two threads cannot get the same spare block.
  // Acquire pairs with the exchange in hostRelease, so the size read next is the one the releasing
  // thread saw.
  unsigned char* block = spareBlock.exchange(nullptr, std::memory_order_acquire);
  if (block && sizeOf(block) < bytes) {
    ::operator delete(block);
    block = nullptr;
  }
  if (!block) {
    block = static_cast<unsigned char*>(::operator new(bytes + kHeader));
    // Written only for a new block, because it records capacity and not the current request. A
    // block made for 100 bytes that now serves 40 still says 100, and can serve 100 again later.
    std::memcpy(block + sizeof kHostMark, &bytes, sizeof bytes);
  }
  // Needed for a reused block too, since hostRelease wiped its mark.
  std::memcpy(block, &kHostMark, sizeof kHostMark);
  return block + kHeader;
}

// Returns false, leaving the memory alone, when the payload is null or the mark is absent.
bool hostRelease(void* payload) {
  if (payload == nullptr) return false;
  auto* block = static_cast<unsigned char*>(payload) - kHeader;
  uint64_t mark;
  std::memcpy(&mark, block, sizeof mark);
  if (mark != kHostMark) return false;
  // Clears the mark but keeps the size, which hostAllocate needs to judge the fit. While the block
  // waits as the spare, a second release of it finds no mark and is refused. The block it
  // displaces is deleted, so at most one stays idle.
  std::memset(block, 0, sizeof mark);
  ::operator delete(spareBlock.exchange(block, std::memory_order_acq_rel));
  return true;
}

}  // namespace

std::string_view countedPrefix(std::string_view text) {
  if (text.size() <= 255) return text;
  // text[n] is the first byte left out. If a two-byte character occupies bytes 254 and 255,
  // text[255] is a continuation byte, n drops to 254, and the prefix ends before that character.
  size_t n = 255;
  // Step back over continuation bytes so that a multi-byte character stays whole.
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  return text.substr(0, n);
}

// The buffer needs one byte more than the prefix, 256 at most; no terminating zero is written.
void writeCounted(char* buffer, std::string_view text) {
  std::string_view part = countedPrefix(text);
  buffer[0] = static_cast<char>(part.size());
  std::memcpy(buffer + 1, part.data(), part.size());
}

// The result points into the XLOPER's own buffer, so it must not outlive that buffer.
std::string_view countedText(const XLOPER& x) {
  if (x.val.str == nullptr) return {};
  if (typeOf(x) == xltypeLongStr) {
    uint32_t length = 0;
    // The length is stored low byte first, so the loop starts at the high end: bytes 2C 01 00 00
    // give 1 << 8 | 0x2C = 300.
    for (int i = 3; i >= 0; --i) length = length << 8 | static_cast<unsigned char>(x.val.str[i]);
    return std::string_view(x.val.str + 4, length);
  }
  if (typeOf(x) != xltypeStr) return {};
  // The cast keeps lengths above 127 from turning negative where char is signed.
  return std::string_view(x.val.str + 1, static_cast<unsigned char>(x.val.str[0]));
}

host::ErrorCode errorFromNumber(int code) {
  switch (code) {
    case xlerrNull: return host::ErrorCode::Null;
    case xlerrDiv0: return host::ErrorCode::Div0;
    case xlerrRef: return host::ErrorCode::Ref;
    case xlerrName: return host::ErrorCode::Name;
    case xlerrNum: return host::ErrorCode::Num;
    case xlerrNA: return host::ErrorCode::NA;
    default: return host::ErrorCode::Value;
  }
}

// currentSheet is used for xltypeSRef, which carries no sheet of its own; 0 means there is none,
// and such a reference becomes a Ref error.
host::Value fromXloper(const XLOPER& x, uint32_t currentSheet) {
  switch (typeOf(x)) {
    case xltypeNum: return host::Value(x.val.num);
    case xltypeStr:
    case xltypeLongStr: return host::Value(countedText(x));
    case xltypeBool: return host::Value(x.val.xbool != 0);
    case xltypeErr: return host::Value(errorFromNumber(x.val.err));
    case xltypeInt: return host::Value(double(x.val.w));
    case xltypeMissing: return host::Value::missing();
    case xltypeNil: return host::Value();
    case xltypeSRef: {
      const XLREF& r = x.val.sref.ref;
      if (currentSheet == 0 || r.rwFirst > r.rwLast || r.colFirst > r.colLast) return host::Value(host::ErrorCode::Ref);
      return host::Value::reference(host::RangeRef{currentSheet, r.rwFirst, r.rwLast, r.colFirst, r.colLast});
    }
    case xltypeRef: {
      const XLMREF* list = x.val.mref.lpmref;
      if (list == nullptr || list->count == 0) return host::Value(host::ErrorCode::Ref);
      std::vector<host::RangeRef> areas;
      for (uint16_t i = 0; i < list->count; ++i) {
        const XLREF& r = list->reftbl[i];
        // One inverted area turns the whole reference into an error; the areas gathered so far are
        // dropped.
        if (r.rwFirst > r.rwLast || r.colFirst > r.colLast) return host::Value(host::ErrorCode::Ref);
        areas.push_back({x.val.mref.idSheet, r.rwFirst, r.rwLast, r.colFirst, r.colLast});
      }
      return host::Value::reference(std::move(areas));
    }
    case xltypeMulti: {
      uint32_t rows = x.val.array.rows, columns = x.val.array.columns;
      if (rows == 0 || columns == 0 || x.val.array.lparray == nullptr) return host::Value(host::ErrorCode::Value);
      std::vector<host::Value> values;
      values.reserve(size_t(rows) * columns);
      for (size_t i = 0; i < size_t(rows) * columns; ++i) {
        const XLOPER& e = x.val.array.lparray[i];
        // Filtering here also keeps the recursion one level deep. A missing element becomes an
        // empty value, the other excluded types a Value error.
        int t = typeOf(e);
        // Elements of an array are plain values.
        if (t == xltypeMulti || t == xltypeRef || t == xltypeSRef || t == xltypeMissing || t == xltypeFlow)
          values.emplace_back(t == xltypeMissing ? host::Value() : host::Value(host::ErrorCode::Value));
        else
          values.push_back(fromXloper(e, currentSheet));
      }
      return host::Value::array(rows, columns, std::move(values));
    }
    default: return host::Value(host::ErrorCode::Value);
  }
}

// Up to 255 bytes the length fits in one byte; longer text gets a four-byte length in the order
// countedText reads, so no text is cut.
void setHostText(XLOPER& out, std::string_view text) {
  if (text.size() > 255) {
    char* buffer = static_cast<char*>(hostAllocate(text.size() + 4));
    for (int i = 0; i < 4; ++i) buffer[i] = static_cast<char>(text.size() >> (8 * i) & 0xFF);
    std::memcpy(buffer + 4, text.data(), text.size());
    out.val.str = buffer;
    out.xltype = xltypeLongStr;
    return;
  }
  char* buffer = static_cast<char*>(hostAllocate(text.size() + 1));
  writeCounted(buffer, text);
  out.val.str = buffer;
  out.xltype = xltypeStr;
}

void setHostReference(XLOPER& out, uint32_t sheet, const std::vector<host::RangeRef>& areas) {
  size_t count = areas.size();
  // XLMREF already contains the first XLREF, so three areas need room for two more. The test on
  // count stops 0 - 1 from wrapping to a huge size.
  auto* list = static_cast<XLMREF*>(hostAllocate(sizeof(XLMREF) + sizeof(XLREF) * (count > 0 ? count - 1 : 0)));
  list->count = uint16_t(count);
  for (size_t i = 0; i < count; ++i) {
    const host::RangeRef& a = areas[i];
    list->reftbl[i] = XLREF{uint16_t(a.row1), uint16_t(a.row2), uint8_t(a.column1), uint8_t(a.column2)};
  }
  out.val.mref.lpmref = list;
  out.val.mref.idSheet = sheet;
  out.xltype = xltypeRef;
}

XLOPER* setHostArray(XLOPER& out, uint16_t rows, uint16_t columns) {
  const size_t n = size_t(rows) * columns;
  auto* elements = static_cast<XLOPER*>(hostAllocate(sizeof(XLOPER) * n));
  // A reused block still holds old bytes, so every element is reset before the caller fills it.
  for (size_t i = 0; i < n; ++i) elements[i] = XLOPER{};
  out.val.array.lparray = elements;
  out.val.array.rows = rows;
  out.val.array.columns = columns;
  out.xltype = xltypeMulti;
  return elements;
}

void setHostValue(XLOPER& out, const host::Value& value) {
  switch (value.type()) {
    case host::ValueType::Number: return setNumber(out, value.number());
    case host::ValueType::Boolean: return setBool(out, value.boolean());
    case host::ValueType::Error: return setError(out, host::errorNumber(value.error()));
    case host::ValueType::Text: return setHostText(out, value.text());
    case host::ValueType::Missing: out.xltype = xltypeMissing; return;
    case host::ValueType::Empty: return setNil(out);
    case host::ValueType::Reference: {
      const auto& areas = value.areas();
      // An XLMREF has a single idSheet for all its areas.
      for (const auto& a : areas)
        if (a.sheet != areas.front().sheet) return setError(out, xlerrValue);
      return setHostReference(out, areas.front().sheet, areas);
    }
    case host::ValueType::Array: {
      uint32_t rows = value.rows(), columns = value.columns();
      // XLOPER dimensions are passed on as 16 bits: 65535 rows fit, while 65536 would wrap to 0.
      if (rows > 0xFFFF || columns > 0xFFFF) return setError(out, xlerrNum);
      XLOPER* elements = setHostArray(out, uint16_t(rows), uint16_t(columns));
      for (size_t i = 0; i < size_t(rows) * columns; ++i) setHostValue(elements[i], value.elements()[i]);
      return;
    }
  }
}

// Memory without the host's mark is left alone and the XLOPER keeps its type. Otherwise the value
// ends as xltypeNil, so calling this again does nothing.
void freeHostMemory(XLOPER& value) {
  switch (typeOf(value)) {
    case xltypeStr:
    case xltypeLongStr:
      if (!hostRelease(value.val.str)) return;
      break;
    case xltypeRef:
      if (value.val.mref.lpmref != nullptr && !hostRelease(value.val.mref.lpmref)) return;
      break;
    case xltypeMulti: {
      XLOPER* elements = value.val.array.lparray;
      if (elements == nullptr) break;
      // Only an array the host made holds elements the host made.
      auto* block = reinterpret_cast<unsigned char*>(elements) - kHeader;
      // The mark is only checked at this point, as the elements must still be read before the
      // block is released.
      uint64_t mark;
      std::memcpy(&mark, block, sizeof mark);
      if (mark != kHostMark) return;
      // Only text, references and arrays hold memory of their own (an array of numbers holds none).
      for (size_t i = 0; i < size_t(value.val.array.rows) * value.val.array.columns; ++i)
        if (typeOf(elements[i]) & (xltypeStr | xltypeLongStr | xltypeRef | xltypeMulti)) freeHostMemory(elements[i]);
      // Must come after the elements: releasing one of them deletes the current spare, which would
      // be this array if it had been released first. Coming last also leaves the array's block as
      // the spare.
      hostRelease(elements);
      break;
    }
    default: break;
  }
  value.xltype = xltypeNil;
}

}  // namespace vexa::xll
