// The number operations that the graph rules are written in: Int, Fix, CInt (halves to even), Round, Str
// (the shortest text of 15 significant digits, "." as decimal point, a leading blank when not negative and
// no zero before the point) and Val (the number at the start of a text, 0 when there is none).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vxkrslts::graphs {

double Int(double x);
double Fix(double x);
int32_t CLng(double x);
int16_t CInt(double x);
double Round(double x, int decimals);
std::string Str(double x);
// The text of a Single: 7 significant digits.
std::string StrSingle(float x);
// A value kept as a Single in Str's form with the digits the Single holds: the fewest that read back as it.
std::string ShortestStr(float x);
std::string LTrim(std::string_view text);
double Val(std::string_view text);

}  // namespace vxkrslts::graphs
