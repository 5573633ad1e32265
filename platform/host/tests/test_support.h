// Readable test output for host values, and functions the host's tests register.
#pragma once

#include <cstdint>
#include <ostream>
#include <span>

#include "vexa/host/host.h"
#include "vexa/host/value.h"

namespace vexa::host {

inline void PrintTo(const Value& value, std::ostream* out) {
  static const char* const kinds[] = {"empty", "number", "boolean", "error", "text", "array", "reference", "missing"};
  *out << kinds[size_t(value.type())];
  if (value.isNumber() || value.isBoolean() || value.isError() || value.isText()) *out << " " << displayText(value);
}

// Volatile functions for cells asked for out of their turn: Tick() counts its calls; Peek("B1") calculates
// the cell its text names, if due, and gives its value.
inline void RegisterTickAndPeek(Host& host, int& ticks) {
  host.registerFunction(
      {"Tick", [&ticks](CallContext&, std::span<const Value>) -> Value { return Value(double(++ticks)); }, 0, 0,
       true});
  host.registerFunction({"Peek",
                         [](CallContext& context, std::span<const Value> args) -> Value {
                           const Value ref = context.host().parseReference(args[0].text(), context.caller());
                           const RangeRef& cell = ref.areas().front();
                           context.host().calculateIfDue(CellAddress{cell.sheet, cell.row1, uint16_t(cell.column1)});
                           return context.cellValue(cell.sheet, cell.row1, uint16_t(cell.column1));
                         },
                         1, 1, true});
}

}  // namespace vexa::host
