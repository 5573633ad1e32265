// Excel's coercions and scalar operators, shared by the evaluator and the function library.
#pragma once

#include <string>
#include <string_view>

#include "program.h"
#include "vexa/host/value.h"

namespace vexa::host {

// A value as a number: booleans 1/0, empty 0, numeric text parsed; false with `error` set otherwise.
bool toNumber(const Value& value, double& number, ErrorCode& error);
// A value as a boolean: numbers non-zero, "TRUE"/"FALSE" texts, empty FALSE.
bool toBoolean(const Value& value, bool& boolean, ErrorCode& error);
// A value as text: numbers in General format, booleans TRUE/FALSE, empty "".
std::string toText(const Value& value);

// Text typed or used as a number: "12", " -1.5e3 ", "50%", "1,234.5", "$12", "2024-03-01", "12:30".
bool parseNumberText(std::string_view text, double& number);
// Date and time texts as serials: "2024-03-01", "3/1/2024", "1-Mar-2024", "March 1, 2024", "13:30",
// "1:30:15 PM", and a date followed by a time.
bool parseDateText(std::string_view text, double& serial);
// A number as Excel's General format shows it with up to 15 significant digits.
std::string formatGeneral(double number);

// Ordering of scalar values as Excel's comparison operators see it: numbers < texts < booleans; texts
// compared ignoring case; empty equals 0, "" and FALSE.
int compareValues(const Value& a, const Value& b);

// A binary operator on two scalars (errors propagate, left first).
Value scalarBinary(Op op, const Value& a, const Value& b);
// A result that is not a finite number becomes #NUM!.
inline Value numberResult(double x) { return (x - x == 0) ? Value(x) : Value(ErrorCode::Num); }

}  // namespace vexa::host
