// Arithmetic of the two node quantity types: NodeValue (a number or not numeric) and
// ZeroCountedProbability (a product that remembers its zero factors).
#pragma once

#include "dend_trees.h"

namespace kestra {

inline NodeValue Numeric(double x) { return NodeValue{x, 0}; }
inline NodeValue NotNumeric() { return NodeValue{0.0, 1}; }

bool NodeValueEquals(const NodeValue& v, double x, uint8_t notNumeric);
bool NodeValueLessOrEqual(const NodeValue& v, double x, uint8_t notNumeric);
bool NodeValueLess(const NodeValue& v, double x, uint8_t notNumeric);

ZeroCountedProbability MakeProbability(const NodeValue& p);
ZeroCountedProbability ProbabilityOne();
ZeroCountedProbability ProbabilityZero();  // factor 1, one zero
ZeroCountedProbability Product(const ZeroCountedProbability& a, const ZeroCountedProbability& b);
// a relative to an ancestor b.
ZeroCountedProbability Quotient(const ZeroCountedProbability& a, const ZeroCountedProbability& b);
// 0 (numeric) while zeros remain, else the factor with its flag.
NodeValue EffectiveValue(const ZeroCountedProbability& p);
// Exactly 1: numeric, no zeros, factor 1.
bool IsExactlyOne(const ZeroCountedProbability& p);
bool SameProbability(const ZeroCountedProbability& a, const ZeroCountedProbability& b);

// e^t and ln t within the range of a double; not numeric outside it or when the flag is set.
NodeValue GuardedExp(double t, uint8_t notNumeric);
NodeValue GuardedLn(double t, uint8_t notNumeric);

}  // namespace kestra
