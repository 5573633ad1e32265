/*
 * Compares values that may be non-numeric, and multiplies and divides probabilities that keep
 * their zero factors as a count beside the product of the others. MakeProbability moves an exact
 * zero into that count, Product adds the counts, and EffectiveValue turns the result back into a
 * plain value.
 */
#include "node_values.h"

#include <cmath>

namespace kestra {

bool NodeValueEquals(const NodeValue& v, double x, uint8_t notNumeric) {
  if ((v.notNumeric != 0) != (notNumeric != 0)) return false;
  return v.notNumeric != 0 || v.value == x;
}

bool NodeValueLessOrEqual(const NodeValue& v, double x, uint8_t notNumeric) {
  return v.notNumeric == 0 && notNumeric == 0 && v.value <= x;
}

bool NodeValueLess(const NodeValue& v, double x, uint8_t notNumeric) {
  return v.notNumeric == 0 && notNumeric == 0 && v.value < x;
}

ZeroCountedProbability MakeProbability(const NodeValue& p) {
  if (p.notNumeric == 0 && p.value == 0.0) return ProbabilityZero();
  return ZeroCountedProbability{p.value, p.notNumeric, 0};
}

ZeroCountedProbability ProbabilityOne() { return ZeroCountedProbability{1.0, 0, 0}; }
ZeroCountedProbability ProbabilityZero() { return ZeroCountedProbability{1.0, 0, 1}; }

ZeroCountedProbability Product(const ZeroCountedProbability& a, const ZeroCountedProbability& b) {
  return ZeroCountedProbability{a.factor * b.factor, uint8_t(a.notNumeric | b.notNumeric),
                                uint16_t(a.zeroCount + b.zeroCount)};
}

// With equal counts the zeros cancel: {0.5, 0, 1} divided by ProbabilityZero() gives 0.5, which
// plain division could not recover.
ZeroCountedProbability Quotient(const ZeroCountedProbability& a, const ZeroCountedProbability& b) {
  if (a.notNumeric != 0 || b.notNumeric != 0) return a;
  if (a.zeroCount != b.zeroCount) return ZeroCountedProbability{a.factor, 0, uint16_t(a.zeroCount - b.zeroCount)};
  // A factor can reach 0 without a counted zero when a Product of tiny numbers underflows.
  if (b.factor == 0.0) return ZeroCountedProbability{0.0, 1, 0};
  return ZeroCountedProbability{a.factor / b.factor, 0, 0};
}

NodeValue EffectiveValue(const ZeroCountedProbability& p) {
  // A counted zero wins even over the non-numeric mark.
  if (p.zeroCount > 0) return Numeric(0.0);
  return NodeValue{p.factor, p.notNumeric};
}

// ProbabilityZero() also has factor 1.0, so the count must be tested.
bool IsExactlyOne(const ZeroCountedProbability& p) { return p.notNumeric == 0 && p.zeroCount == 0 && p.factor == 1.0; }

bool SameProbability(const ZeroCountedProbability& a, const ZeroCountedProbability& b) {
  if (a.zeroCount != b.zeroCount || a.notNumeric != b.notNumeric) return false;
  return a.notNumeric != 0 || a.factor == b.factor;
}

// Within these bounds exp neither overflows a double nor underflows to zero; the negated test also
// rejects NaN.
NodeValue GuardedExp(double t, uint8_t notNumeric) {
  if (notNumeric != 0 || !(t >= -745.133 && t <= 709.782)) return NotNumeric();
  return Numeric(std::exp(t));
}

NodeValue GuardedLn(double t, uint8_t notNumeric) {
  if (notNumeric != 0 || !(t > 0)) return NotNumeric();
  return Numeric(std::log(t));
}

}  // namespace kestra
