// The operations of the numeric code that are more than an instruction or two, shared by its interpreter
// and its native code so that both give the same bits (the native code does the lookups and INDEX, NPV when
// it has the registers, and FV, PV and PMT at the rate and periods it was made for, inline, step for step as
// here and in the functions). Each gives NaN where the numeric code must leave the formula to the general
// code (an error would arise, or a cell holds something else than a number).
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

#include "host_core.h"
#include "worksheet_math.h"

namespace vexa::host::numeric {

inline constexpr double kGiveUp = std::numeric_limits<double>::quiet_NaN();
inline bool finite(double x) { return x - x == 0; }

inline double power(double x, double y) {
  if (x == 0 || !finite(x) || !finite(y)) return kGiveUp;  // a power of 0 would make an overflow 1
  x = std::pow(x, y);
  return finite(x) ? x : kGiveUp;
}

inline double exp(double x) {
  if (!finite(x)) return kGiveUp;  // the exponent of minus infinity would be 0
  x = std::exp(x);
  return finite(x) ? x : kGiveUp;
}

inline double ln(double x) { return x > 0 ? std::log(x) : kGiveUp; }

// SUM over the `ip->slot` cells listed for `ip`, in SUM's order: empty cells add nothing; texts and
// booleans of a range, and errors, are the general code's business.
inline double sum(const double* numbers, const NumericInstr* ip) {
  double total = 0;
  const NumericInstr* data = listedCells(ip);
  for (uint32_t k = 0; k < ip->slot; ++k) {
    const double x = numbers[data[k].slot];
    if (x == x)
      total += x;
    else if (!plain_number::is(x, plain_number::kEmpty))
      return kGiveUp;
  }
  return finite(total) ? total : kGiveUp;
}

// NPV at `rate` over the `ip->slot` cells listed for `ip`, as NPV sums: each number a period further,
// empty cells skipped.
inline double npv(const double* numbers, const NumericInstr* ip, double rate) {
  if (rate == -1 || !finite(rate)) return kGiveUp;
  double sum = 0, factor = 1;
  const NumericInstr* data = listedCells(ip);
  for (uint32_t k = 0; k < ip->slot; ++k) {
    const double x = numbers[data[k].slot];
    if (x == x) {
      factor /= 1 + rate;
      sum += x * factor;
    } else if (!plain_number::is(x, plain_number::kEmpty)) {
      return kGiveUp;
    }
  }
  return finite(sum) ? sum : kGiveUp;
}

// VLOOKUP or MATCH (ip->op) of `wanted` in the key cells listed for `ip`. The keys as the lookup functions read
// them: cells that are not numbers are skipped; ascending stops at the first key above the value. A cell
// holding a NaN is a number all the same, which the functions compare: the general code's business, as is
// not finding the value (#N/A).
inline double lookup(const double* numbers, const NumericInstr* ip, double wanted) {
  if (!finite(wanted)) return kGiveUp;
  const uint32_t rows = ip->slot;
  const bool ascending = ip->number != 0;
  const NumericInstr* keys = listedCells(ip);
  int64_t found = -1;
  for (uint32_t k = 0; k < rows; ++k) {
    const double x = numbers[keys[k].slot];
    if (x != x) {
      if (plain_number::is(x, plain_number::kNaN)) return kGiveUp;
      continue;
    }
    if (!ascending) {
      if (x == wanted) {
        found = k;
        break;
      }
    } else if (x <= wanted) {
      found = k;
    } else {
      break;
    }
  }
  if (found < 0) return kGiveUp;
  if (ip->op == NumericOp::Match) return double(found) + 1;
  return numbers[keys[rows + found].slot];  // NaN unless a number
}

// INDEX: the cell of the `ip->slot` cells listed for `ip` at the position `at`; 0 is the whole range, beyond the
// range #REF!.
inline double index(const double* numbers, const NumericInstr* ip, double at) {
  at = std::trunc(at);
  if (!(at >= 1 && at <= ip->slot)) return kGiveUp;
  return numbers[listedCells(ip)[uint32_t(at) - 1].slot];  // NaN unless a number
}

// SUMPRODUCT over the ranges listed for `ip`, as its fast path multiplies and sums them: only numbers.
inline double sumProduct(const double* numbers, const NumericInstr* ip) {
  const NumericInstr* data = listedCells(ip);
  const uint32_t places = ip->slot, ranges = uint32_t(ip->number);
  double sum = 0;
  if (ranges == 2) {  // the common pair, its product without the loop (1 * x is x: the same bits)
    const NumericInstr* second = data + places;
    for (uint32_t p = 0; p < places; ++p) {
      const double x = numbers[data[p].slot], y = numbers[second[p].slot];
      if (x != x || y != y) return kGiveUp;
      sum += x * y;
    }
    return finite(sum) ? sum : kGiveUp;
  }
  for (uint32_t p = 0; p < places; ++p) {
    double product = 1;
    for (uint32_t k = 0; k < ranges; ++k) {
      const double x = numbers[data[k * places + p].slot];
      if (x != x) return kGiveUp;  // empty, a text, an error or a NaN: the function's business
      product *= x;
    }
    sum += product;
  }
  return finite(sum) ? sum : kGiveUp;
}

// FV, PV and PMT of the `count` values at `args`: the rate, the periods, the payment (the present value for
// PMT), then the future (present) value and the type, 0 when left out.
inline bool annuityArgs(const double* args, uint32_t count, double& value, double& type) {
  for (uint32_t k = 0; k < count; ++k)
    if (!finite(args[k])) return false;
  value = count > 3 ? args[3] : 0;
  type = count > 4 && args[4] != 0 ? 1 : 0;
  return true;
}
inline double fv(const double* args, uint32_t count) {
  double value, type;
  if (!annuityArgs(args, count, value, type)) return kGiveUp;
  const double x = futureValue(args[0], args[1], args[2], value, type);
  return finite(x) ? x : kGiveUp;
}
inline double pv(const double* args, uint32_t count) {
  double value, type;
  if (!annuityArgs(args, count, value, type)) return kGiveUp;
  const double x = presentValue(args[0], args[1], args[2], value, type);
  return finite(x) ? x : kGiveUp;
}
inline double pmt(const double* args, uint32_t count) {
  double value, type;
  if (!annuityArgs(args, count, value, type) || args[1] == 0) return kGiveUp;
  const double x = payment(args[0], args[1], args[2], value, type);
  return finite(x) ? x : kGiveUp;
}

// NPV of the `count` values at `args`: the rate, then the values, each a period further, as NPV sums them.
inline double npvOf(const double* args, uint32_t count) {
  const double rate = args[0];
  if (rate == -1 || !finite(rate)) return kGiveUp;
  double sum = 0, factor = 1;
  for (uint32_t k = 1; k < count; ++k) {
    factor /= 1 + rate;
    sum += args[k] * factor;
  }
  return finite(sum) ? sum : kGiveUp;
}

// ROUND, ROUNDDOWN and ROUNDUP (`mode`) of x to `digits` places; places beyond an int are the function's.
inline double round(double x, double digits, Rounding mode) {
  if (!finite(x) || !(std::fabs(digits) < 2147483648.0)) return kGiveUp;
  x = roundDigits(x, int(std::trunc(digits)), mode);
  return finite(x) ? x : kGiveUp;
}

inline double mod(double n, double d) {
  if (!finite(n) || !finite(d) || d == 0) return kGiveUp;
  n = modulo(n, d);
  return finite(n) ? n : kGiveUp;
}

inline double integer(double x) { return finite(x) ? std::floor(x) : kGiveUp; }

// NOT: 1 or 0.
inline double negation(double x) { return finite(x) ? (x == 0 ? 1 : 0) : kGiveUp; }

// CHOOSE: of the `count` options at `options`, the one at `index` (truncated, from 1).
inline double choose(double index, const double* options, uint32_t count) {
  index = std::trunc(index);
  if (!(index >= 1 && index <= count)) return kGiveUp;
  return options[uint32_t(index) - 1];
}

}  // namespace vexa::host::numeric
