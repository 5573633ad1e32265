// Worksheet functions: the built-in library and the functions that add-ins register. A function receives
// its evaluated arguments (references stay references where the function takes them) and the context
// of the call: the calling cell (what xlfCaller answers) and access to cell values.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "vexa/host/address.h"
#include "vexa/host/export.h"
#include "vexa/host/value.h"

namespace vexa::host {

class Host;
class HostCore;

class VEXA_HOST_API CallContext {
 public:
  CallContext(HostCore& core, const CellAddress& caller, bool arrayMode)
      : core_(core), caller_(caller), arrayMode_(arrayMode) {}

  Host& host() const;
  // The cell whose formula is being evaluated.
  const CellAddress& caller() const { return caller_; }
  // True inside an array formula or an array argument (e.g. of SUMPRODUCT).
  bool arrayMode() const { return arrayMode_; }

  Value cellValue(uint32_t sheet, uint32_t row, uint16_t column) const;
  // A reference as one value: a single cell's value, else the implicit intersection with the calling
  // cell's row or column (#VALUE! when there is none). Other values are returned as they are.
  Value scalar(const Value& value) const;
  // A reference's first area as an array of its values (rows x columns); other values as they are.
  Value toArray(const Value& value) const;
  // Calls visit(row, column, value) for every non-empty cell of the area, row by row.
  void forEachCell(const RangeRef& area,
                   const std::function<void(uint32_t row, uint16_t column, const Value&)>& visit) const;

  HostCore& core() const { return core_; }

 private:
  HostCore& core_;
  CellAddress caller_;
  bool arrayMode_;
};

using FunctionBody = std::function<Value(CallContext&, std::span<const Value> args)>;

struct FunctionSpec {
  std::string name;  // as written in formulas, matched case-insensitively
  FunctionBody body;
  int minArgs = 0;
  int maxArgs = 255;
  // Recalculated on every recalculation (RAND, TODAY, add-in functions registered with "!").
  bool isVolatile = false;
  // One letter per argument, the last one repeating:
  //   'V' a single value: a reference is reduced to one cell (implicit intersection), and the function
  //       is applied element by element when an array arrives;
  //   'R' as evaluated: cell and range references arrive as references;
  //   'A' like 'R', and the argument's own expression is evaluated as an array expression.
  std::string argKinds = "V";
};

}  // namespace vexa::host
