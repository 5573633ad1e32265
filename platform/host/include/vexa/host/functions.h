// Worksheet functions: the built-in library and the functions that add-ins register. A function receives
// its evaluated arguments (references stay references where the function takes them) and the context
// of the call: the calling cell (what xlfCaller answers) and access to cell values.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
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

// A call site of a function whose arguments are numbers, single cells, arrays and texts of the formula's own,
// ranges and omitted ones, prepared once when its formula is compiled: the recalculation hands it the numbers,
// and it keeps whatever it built for the call from one call to the next.
class PreparedCall {
 public:
  virtual ~PreparedCall() = default;
  // Calls the function for the cell `caller` with `args`, its arguments' numbers one after another (as
  // many of them as PreparedArgument::numbers says for each). A cell argument comes as its number, a range
  // as its cells' numbers: the call must do what the general call does with those numbers or with a
  // reference to the cells that hold them. False, before anything is called, when the site cannot take
  // this call: the general call then does.
  virtual bool call(const double* args, const CellAddress& caller, Value& result) = 0;

  // What callForNumber made: no call (as call's false), a plain number, or any other value.
  enum class Made : uint8_t { Nothing, Number, Value };
  // The same call, its result given as a plain number in `number` when it is one (no value is built for
  // it), else in `result`. Sites whose functions mostly give numbers make this their fast road.
  virtual Made callForNumber(const double* args, const CellAddress& caller, double& number, Value& result) {
    if (!call(args, caller, result)) return Made::Nothing;
    if (!result.isNumber()) return Made::Value;
    number = result.number();
    return Made::Number;
  }

  // The same call as a plain function, for machine code that calls the site itself. `made` is a Made:
  // Number only for a number that is not NaN from a call that asked the host nothing (so that the cells
  // are as they were), which the caller stores as it stands; any other result, numbers too, is a Value in
  // `*result`. No exception leaves it: a function that fails gives #VALUE!, as its general call does.
  struct Outcome {
    double number;  // on x86-64, returned in xmm0 and rax
    uint64_t made;
  };
  using NumberEntry = Outcome (*)(PreparedCall* site, const double* args, const CellAddress* caller, Value* result);
  // Null when the site has no such entry.
  virtual NumberEntry numberEntry() const { return nullptr; }

  // A library's own function for the site's calls, which machine code may call itself in place of the
  // number entry, while the site is not `busy` and the library `alive`: take(record, &number) gives 0 and a
  // number that is not NaN, counted in `*calls`; anything else (its outcome and number as they came, or -1
  // when it was not called) goes to `settle` with the entry's arguments, which gives what the number entry
  // would have given. None (take null) for most sites. Sites whose calls come one after another may be taken
  // together by the library's takeRun, where they have the same one: it takes how many of their records it
  // returns, as take would one by one, their numbers in `numbers`; take then takes the rest. `busySites`,
  // where given, counts the sites of every library that are in use: while it is 0 none is `busy`, which a
  // run then looks at alone.
  struct DirectTake {
    int (*take)(void* record, double* number) = nullptr;
    int (*takeRun)(void* const* records, int count, double* numbers) = nullptr;
    void* record = nullptr;
    const bool* busy = nullptr;
    const int* busySites = nullptr;
    const bool* alive = nullptr;
    uint64_t* calls = nullptr;
    Outcome (*settle)(PreparedCall* site, const double* args, const CellAddress* caller, Value* result,
                      int64_t outcome, double number) = nullptr;
  };
  virtual DirectTake directTake() { return {}; }
};

// An argument of a call site as its formula writes it: a number of the formula itself, the same on every
// call; a cell's number, known only when called; an array of the formula itself (`array`, also constant),
// the same on every call; a range of `rows` x `columns` cells, whose numbers a call gives row by row (only
// while every cell holds a number); or an argument left out between others (`omitted`). Arrays and ranges
// come only for arguments that the function takes as references ('R' in FunctionSpec::argKinds).
struct PreparedArgument {
  bool constant = false;
  double number = 0;               // a constant number's
  const Value* array = nullptr;    // a constant array's, valid while the site is prepared
  const Value* text = nullptr;     // a constant text's, likewise
  uint32_t rows = 0, columns = 0;  // a range's
  bool omitted = false;
  // How many of a call's numbers are this argument's: none for an array, a text or an omitted one.
  size_t numbers() const { return array || text || omitted ? 0 : rows ? size_t(rows) * columns : 1; }
};
// Prepares a call site of these arguments; null when the site must take the general call. Its calls give a
// constant argument's number too, always the one given here, so the site may do once what it needs of it.
using PrepareCall = std::function<std::unique_ptr<PreparedCall>(std::span<const PreparedArgument> args)>;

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
  // Optional: a formula that is a call of this function over numbers, single cells, arrays and ranges
  // (PreparedArgument) calls it through a prepared site instead of `body`, with the same result.
  PrepareCall prepare = {};
};

}  // namespace vexa::host
