// Fast paths of common built-in functions over numbers: no argument conversion, no callback and no
// allocation. They give exactly what the functions give (same order of summation, same checks); any
// argument that is not a number, an empty cell or a one-area reference to such cells leaves the call to
// the function itself.
#include <algorithm>
#include <cmath>

#include "host_core.h"
#include "value_ops.h"

namespace vexa::host {

template <typename Visit>
bool HostCore::forEachNumberIn(const Value& reference, Visit&& visit) const {
  const auto& areas = reference.areas();
  if (areas.size() != 1) return false;
  const RangeRef& a = areas.front();
  const Sheet* sheet = sheetById(a.sheet);
  if (!sheet) return false;
  // The cells forEachCell visits, in its order (row by row), read straight from the slots.
  const auto& columns = sheet->columns_;
  if (columns.empty() || a.column1 >= columns.size()) return true;
  const uint32_t lastColumn = std::min<uint32_t>(a.column2, uint32_t(columns.size() - 1));
  size_t lastRow = 0;
  for (uint32_t c = a.column1; c <= lastColumn; ++c) lastRow = std::max(lastRow, columns[c].size());
  if (lastRow == 0) return true;
  const uint32_t row2 = std::min<uint32_t>(a.row2, uint32_t(lastRow - 1));
  const double* numbers = numbers_.data();
  for (uint32_t r = a.row1; r <= row2; ++r)
    for (uint32_t c = a.column1; c <= lastColumn; ++c) {
      const auto& column = columns[c];
      const uint32_t slot = r < column.size() ? column[r] : 0;
      if (!slot) continue;
      const double x = numbers[slot];
      if (x == x)
        visit(x);
      else if (plain_number::is(x, plain_number::kNaN))
        visit(cells_[slot].value.number());
      else if (!plain_number::is(x, plain_number::kEmpty))
        return false;
    }
  return true;
}

namespace {

// A number, boolean, text or error passed on as the result.
bool plain(const Value& v, Value& result) {
  if (v.isArray() || v.isReference() || v.isMissing() || v.isEmpty()) return false;
  result = v;
  return true;
}

}  // namespace

int64_t HostCore::findNumber(const RangeRef& area, uint32_t column, double wanted, bool approximate) const {
  // The items as the lookup functions read them (cells of other kinds are skipped, as of another class).
  // A NaN compares as equal to every number there: the functions' business.
  if (wanted != wanted) return kLookupGivesUp;
  const Sheet& sheet = *sheetById(area.sheet);
  int64_t found = -1;
  for (uint32_t i = 0; i < area.rows(); ++i) {
    const uint32_t slot = sheet.slotAt(area.row1 + i, uint16_t(area.column1 + column));
    if (!slot) continue;
    const double x = numbers_[slot];
    if (x != x) {
      if (plain_number::is(x, plain_number::kNaN)) return kLookupGivesUp;
      continue;
    }
    if (!approximate) {
      if (x == wanted) return i;
    } else if (x <= wanted) {
      found = i;
    } else {
      break;
    }
  }
  return found;
}

bool HostCore::callFast(FastFunction function, const Value* args, uint32_t count, Value& result) const {
  // Every number of the arguments, in order; false on anything the function must see itself.
  auto numbers = [this](const Value* first, const Value* end, auto&& visit) {
    for (const Value* arg = first; arg < end; ++arg) {
      if (arg->isNumber())
        visit(arg->number());
      else if (!arg->isReference() || !forEachNumberIn(*arg, visit))
        return false;
    }
    return true;
  };
  switch (function) {
    case FastFunction::Sum: {
      double sum = 0;
      if (!numbers(args, args + count, [&](double x) { sum += x; })) return false;
      result = numberResult(sum);
      return true;
    }
    case FastFunction::Min:
    case FastFunction::Max: {
      const bool max = function == FastFunction::Max;
      bool any = false;
      double best = 0;
      if (!numbers(args, args + count, [&](double x) {
            if (!any || (max ? x > best : x < best)) best = x;
            any = true;
          }))
        return false;
      if (!any) return false;
      result = Value(best);
      return true;
    }
    case FastFunction::Abs:
    case FastFunction::Exp:
    case FastFunction::Ln: {
      if (count != 1 || !args[0].isNumber()) return false;
      const double x = args[0].number();
      if (function == FastFunction::Ln && !(x > 0)) return false;
      const double y = function == FastFunction::Abs   ? std::fabs(x)
                       : function == FastFunction::Exp ? std::exp(x)
                                                       : std::log(x);
      if (y - y != 0) return false;
      result = Value(y);
      return true;
    }
    case FastFunction::Npv: {
      if (count < 2 || !args[0].isNumber() || args[0].number() == -1) return false;
      const double rate = args[0].number();
      double npv = 0, factor = 1;
      if (!numbers(args + 1, args + count, [&](double x) {
            factor /= 1 + rate;
            npv += x * factor;
          }))
        return false;
      result = numberResult(npv);
      return true;
    }
    case FastFunction::If: {
      // The taken argument as it is (omitted ones, references and arrays are the function's business).
      bool condition;
      if (args[0].isNumber())
        condition = args[0].number() != 0;
      else if (args[0].isBoolean())
        condition = args[0].boolean();
      else
        return false;
      const uint32_t taken = condition ? 1 : 2;
      if (taken >= count) {
        result = Value(condition);
        return true;
      }
      return plain(args[taken], result);
    }
    case FastFunction::IfError: return !args[0].isError() && plain(args[0], result);
    case FastFunction::VLookup: {
      // A number looked up down the first column of a reference; the rest is the function's business.
      if (!args[0].isNumber() || !args[1].isReference() || args[1].areas().size() != 1 || !args[2].isNumber())
        return false;
      bool approximate = true;
      if (count > 3) {
        if (args[3].isBoolean())
          approximate = args[3].boolean();
        else if (args[3].isNumber())
          approximate = args[3].number() != 0;
        else
          return false;
      }
      const RangeRef& table = args[1].areas().front();
      const double index = std::trunc(args[2].number());
      if (!sheetById(table.sheet) || index < 1 || index > table.columns()) return false;
      const int64_t at = findNumber(table, 0, args[0].number(), approximate);
      if (at == kLookupGivesUp) return false;
      if (at < 0) {
        result = Value(ErrorCode::NA);
        return true;
      }
      result = cellValue(table.sheet, table.row1 + uint32_t(at), uint16_t(table.column1 + uint32_t(index) - 1));
      return true;
    }
    case FastFunction::Match: {
      // Down a column, ascending or exact (type 1 or 0).
      if (!args[0].isNumber() || !args[1].isReference() || args[1].areas().size() != 1) return false;
      const RangeRef& column = args[1].areas().front();
      if (column.columns() != 1 || column.rows() < 2 || !sheetById(column.sheet)) return false;
      double type = 1;
      if (count > 2) {
        if (!args[2].isNumber()) return false;
        type = args[2].number();
      }
      if (type < 0) return false;
      const int64_t at = findNumber(column, 0, args[0].number(), type > 0);
      if (at == kLookupGivesUp) return false;
      result = at < 0 ? Value(ErrorCode::NA) : Value(double(at) + 1);
      return true;
    }
    case FastFunction::SumProduct: {
      // Ranges of one area and one shape whose cells all hold numbers: the products of each place summed
      // in the function's order (row by row), without making arrays of them.
      constexpr uint32_t kMostRanges = 8;
      if (count == 0 || count > kMostRanges) return false;
      const Sheet* sheets[kMostRanges] = {};
      const RangeRef* areas[kMostRanges] = {};
      for (uint32_t k = 0; k < count; ++k) {
        if (!args[k].isReference() || args[k].areas().size() != 1) return false;
        areas[k] = &args[k].areas().front();
        sheets[k] = sheetById(areas[k]->sheet);
        if (!sheets[k] || areas[k]->rows() != areas[0]->rows() || areas[k]->columns() != areas[0]->columns())
          return false;
      }
      double sum = 0;
      for (uint32_t r = 0; r < areas[0]->rows(); ++r)
        for (uint32_t c = 0; c < areas[0]->columns(); ++c) {
          double product = 1;
          for (uint32_t k = 0; k < count; ++k) {
            const uint32_t slot = sheets[k]->slotAt(areas[k]->row1 + r, uint16_t(areas[k]->column1 + c));
            const double x = slot ? numbers_[slot] : std::nan("");
            if (x != x) return false;  // empty, a text, an error or a NaN: the function's business
            product *= x;
          }
          sum += product;
        }
      result = numberResult(sum);
      return true;
    }
    case FastFunction::And:
    case FastFunction::Or: {
      const bool all = function == FastFunction::And;
      bool value = all;
      for (uint32_t i = 0; i < count; ++i) {
        bool b;
        if (args[i].isBoolean())
          b = args[i].boolean();
        else if (args[i].isNumber())
          b = args[i].number() != 0;
        else
          return false;
        value = all ? value && b : value || b;
      }
      result = Value(value);
      return true;
    }
  }
  return false;
}

}  // namespace vexa::host
