// The standard normal's tails in logarithms: beyond about 38 standard deviations their probabilities are
// subnormal or 0 as doubles, while a band there still has a well-defined law.
#pragma once

namespace denslib {

// ln P(Z > z).
double logNormalUpperTail(double z);

// The z with ln P(Z > z) = logQ (logQ < 0).
double normalUpperTailRoot(double logQ);

}  // namespace denslib
