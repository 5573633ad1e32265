// Readable test output for host values.
#pragma once

#include <ostream>

#include "vexa/host/value.h"

namespace vexa::host {

inline void PrintTo(const Value& value, std::ostream* out) {
  static const char* const kinds[] = {"empty", "number", "boolean", "error", "text", "array", "reference", "missing"};
  *out << kinds[size_t(value.type())];
  if (value.isNumber() || value.isBoolean() || value.isError() || value.isText()) *out << " " << displayText(value);
}

}  // namespace vexa::host
