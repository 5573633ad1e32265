// Utility of a path value and its inverse, the certainty equivalent of an expected utility: the built-in
// exponential and logarithmic functions, or the workbook's own "Utility_<name>" and "Inverse_<name>".
#pragma once

#include "dend_trees.h"

namespace kestra {

NodeValue Utility(const DendTreeRecord& record, NodeValue x);
NodeValue InverseUtility(const DendTreeRecord& record, NodeValue u);

// "=Utility_Safety(1.5,100)": a user function's call with its two numbers. The numbers are written
// without the host's decimal separator when it would read as the argument separator.
void FormatUserUtilityCall(char* buffer, std::size_t size, const char* prefix, const char* name, double a, double b);

}  // namespace kestra
