// Computations of worksheet functions that the functions and the numeric code (numeric_kernels.h) share,
// defined once so that both give the same bits (exported for the machine code, which programs link in).
#pragma once

#include <cstddef>
#include <string_view>

#include "vexa/host/export.h"

namespace vexa::host {

enum class Rounding { Nearest, Down, Up };

// x rounded to `digits` decimal places (left of the point when negative) as ROUND, ROUNDDOWN and ROUNDUP
// do; x itself for more than 15 places. Not finite when the result is not.
VEXA_HOST_API double roundDigits(double x, int digits, Rounding mode);

// MOD: n - d * floor(n / d), for d other than 0.
VEXA_HOST_API double modulo(double n, double d);

// The annuity functions FV, PV and PMT; `type` 1 for payments at the start of each period, else 0.
VEXA_HOST_API double futureValue(double rate, double n, double pmt, double pv, double type);
VEXA_HOST_API double presentValue(double rate, double n, double pmt, double fv, double type);
VEXA_HOST_API double payment(double rate, double n, double pv, double fv, double type);
// The growth over the periods, (1 + rate)^n, as the annuity functions take it.
VEXA_HOST_API double annuityGrowth(double rate, double n);

// LEN: a UTF-8 text's length in UTF-16 units.
size_t unitCount(std::string_view text);

}  // namespace vexa::host
