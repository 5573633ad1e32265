// XLOPERs and host values: reading what add-ins hand over, and building what the host hands them. Memory
// the host allocates inside an XLOPER (texts, arrays, area lists) carries a mark, so that xlFree releases
// exactly that and leaves anything else alone.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "vexa/host/value.h"
#include "vexa/xll/xloper.h"

namespace vexa::xll {

inline void setNumber(XLOPER& x, double number) {
  x.val.num = number;
  x.xltype = xltypeNum;
}
inline void setBool(XLOPER& x, bool value) {
  x.val.xbool = value ? 1 : 0;
  x.xltype = xltypeBool;
}
inline void setError(XLOPER& x, int code) {
  x.val.err = uint16_t(code);
  x.xltype = xltypeErr;
}
inline void setInt(XLOPER& x, int16_t value) {
  x.val.w = value;
  x.xltype = xltypeInt;
}
inline void setNil(XLOPER& x) { x.xltype = xltypeNil; }
inline int typeOf(const XLOPER& x) { return x.xltype & xltypeMask; }

// The longest prefix of `text` of at most 255 bytes that does not cut a UTF-8 character.
std::string_view countedPrefix(std::string_view text);
// Writes a counted text (length byte, then at most 255 bytes) into a buffer of 256 bytes at least.
void writeCounted(char* buffer, std::string_view text);
// The bytes of a text XLOPER, counted or long; empty for another type or a null pointer.
std::string_view countedText(const XLOPER& x);

host::ErrorCode errorFromNumber(int code);

// A copy of the value. An xltypeSRef is taken on `currentSheet`; an xltypeRef without areas is #REF!.
host::Value fromXloper(const XLOPER& x, uint32_t currentSheet);

// Builds a result in host memory (give it back with freeHostMemory). References become xltypeRef.
void setHostValue(XLOPER& out, const host::Value& value);
void setHostText(XLOPER& out, std::string_view text);
void setHostReference(XLOPER& out, uint32_t sheet, const std::vector<host::RangeRef>& areas);
// An array of rows x columns nil elements in host memory (at most 65535 each way); its elements to fill.
XLOPER* setHostArray(XLOPER& out, uint16_t rows, uint16_t columns);
// Releases what the host allocated in the value; nothing for other memory. The value becomes nil.
void freeHostMemory(XLOPER& value);

}  // namespace vexa::xll
