/*
 * Chooses axis limits, tick counts and powers of ten for graphs, and writes them into a graph
 * record. NiceScale rounds a range outward to whole steps, while the range setters and
 * AutoScaleGraph combine it with a scale power. Every change of the X power goes through
 * SetXScalePower so that the delimiters keep their real position.
 */
#include "vxkrslts/graphs/scales.h"

#include <cmath>
#include <cstdlib>

#include "vxkrslts/graphs/basic_numbers.h"

namespace vxkrslts::graphs {

// Example: 3 to 17 has width 14, so e = 1, m = 1.4 and the step is 0.2 * 10 = 2, which gives 2 to
// 18. A reversed range returns nothing; a single value is widened to reach zero, or to -1..1 when
// it is zero itself.
std::optional<NiceRange> NiceScale(double a, double b) {
  double c = b - a;
  if (c < 0) return std::nullopt;
  if (c == 0) {
    if (b > 0) {
      a = 0;
      b = 2 * b;
    } else if (b < 0) {
      a = 2 * b;
      b = 0;
    } else {
      a = -1;
      b = 1;
    }
    c = b - a;
  }
  // Through the 15-digit text, so that exact powers of ten give whole logarithms.
  const double e = Int(Val(Str(std::log10(c))));
  const double m = c / std::pow(10.0, e);
  const double factor = m < 2 ? 0.2 : m < 5 ? 0.5 : 1;
  const double step = factor * std::pow(10.0, e);
  NiceRange range{Int(a / step) * step, (Int(b / step) + 1) * step, step};
  // The upper end always gets one step extra, which is too much when b already lies on a step: 0
  // to 10 would end at 12 and is brought back to 10.
  if (range.maximum - b == step) range.maximum = b;
  return range;
}

// Powers are pulled to 0, 3 or 6 where they fall near them. A width of 250000 gives 5 - 1 = 4,
// which becomes 3; other values, such as -3 or 9, stay as they are. A zero or infinite width has
// no power.
std::optional<float> ScalePowerForRange(double minimum, double maximum, bool bump) {
  const double width = std::fabs(maximum - minimum);
  if (width == 0 || !std::isfinite(width)) return std::nullopt;
  int v = static_cast<int>(Int(std::log10(width))) - 1 + (bump ? 1 : 0);
  if (v == 4 || v == 5)
    v = 3;
  else if (v == 7 || v == 8)
    v = 6;
  else if (v >= -2 && v <= 2)
    v = 0;
  return static_cast<float>(v);
}

// Delimiters are stored in scaled units: 2500 at power 0 becomes 2.5 at power 3. The axis limits
// are not touched here.
void SetXScalePower(ResultGraphRecord& r, float power) {
  if (power == r.xScalePower) return;
  const double factor = std::pow(10.0, r.xScalePower - power);
  r.delimiter1Value *= factor;
  r.delimiter2Value *= factor;
  r.xScalePower = power;
}

bool SetDistributionRange(ResultGraphRecord& r, double minimum, double maximum) {
  if (minimum == maximum) return false;
  if (r.autoScaleX != -1) return true;  // the fixed scale of the display defaults stays
  SetXScalePower(r, ScalePowerForRange(minimum, maximum, false).value_or(0));
  auto nice = NiceScale(minimum, maximum);
  // When the rounded range ends exactly on the data, a slightly wider range is rounded again, so
  // the curve does not touch the frame: 0 to 10 becomes -2 to 12.
  if (nice && nice->minimum == minimum && nice->maximum == maximum) nice = NiceScale(minimum - 0.0001, maximum + 0.0001);
  if (!nice) return false;
  r.xTickCount = CInt(Int((nice->maximum - nice->minimum) / nice->step));
  r.xMin = static_cast<float>(nice->minimum);
  r.xMax = static_cast<float>(nice->maximum);
  return true;
}

// The limits are taken exactly as given, without rounding, and whatever autoScaleX says.
bool SetInputFunctionRange(ResultGraphRecord& r, double minimum, double maximum) {
  if (minimum == maximum) return false;
  SetXScalePower(r, ScalePowerForRange(minimum, maximum, false).value_or(0));
  r.xMin = static_cast<float>(minimum);
  r.xMax = static_cast<float>(maximum);
  return true;
}

std::optional<ScaleFactor> ChooseScaleFactor(int, double maximum, double minimum, int ticks) {
  // One tick would make the divisor below zero.
  if (ticks == 1) return std::nullopt;
  double big = std::max(std::fabs(maximum), std::fabs(minimum));
  const double t = (maximum - minimum) / (ticks - 1);
  if (big >= 1 && t <= 1) return ScaleFactor{0, 0};
  // For a narrow range far from zero the tick spacing decides the power instead of the size of the
  // values.
  if (big >= 1 && t >= 1 && big > 1000 * t) big = t;
  if (big <= 0) return std::nullopt;
  const double d = 0.43429 * std::log(big);
  // The constant is slightly below the true factor, so 1000 gives about 2.99997; adding 0.001
  // before cutting makes it 3.
  const int power = static_cast<int>(d > 0 ? Fix(d + 0.001) : Int(d));
  if (power >= 3 && power <= 5) return ScaleFactor{2, 3};
  if (power >= 6 && power <= 8) return ScaleFactor{4, 6};
  if (power >= 9 && power <= 11) return ScaleFactor{6, 9};
  if (power >= -9 && power <= -7) return ScaleFactor{7, -9};
  if (power >= -6 && power <= -4) return ScaleFactor{5, -6};
  if (power == -3 || power == -2) return ScaleFactor{3, -3};
  if (power >= -1 && power <= 2) return ScaleFactor{0, 0};
  return ScaleFactor{1, static_cast<int16_t>(power)};
}

// Looks for 3 to 8 ticks of whole size that fill the span exactly, else 4. An axis across zero
// counts both sides: -4 to 6 fits 3 ticks of 2 above zero and 2 below, so 5.
int16_t AutoXTickCount(float minimum, float maximum) {
  const bool crosses = minimum < 0 && 0 < maximum;
  const double span = crosses ? std::max<double>(std::fabs(minimum), maximum) : double(maximum) - minimum;
  for (int c = 3; c <= 8; ++c) {
    const double k = CLng(span / c);
    if (span != c * k) continue;
    if (!crosses) return static_cast<int16_t>(c);
    const double s = maximum > std::fabs(minimum) ? std::fabs(minimum) : maximum;
    if (k != 0 && s / k == Int(s / k)) return static_cast<int16_t>(c + s / k);
  }
  return 4;
}

// Returns the power in force before the change, or nothing, with the record untouched, when the
// graph type is not a distribution.
std::optional<float> AutoScaleGraph(ResultGraphRecord& r, double minimum, double maximum) {
  if (r.graphType < kHistogram || r.graphType > kCumulativeDescending) return std::nullopt;
  r.autoScaleX = -1;
  r.autoScaleY = -1;
  const float oldPower = r.xScalePower;
  r.xAxisTitle.clear();
  r.yMax = 0;
  auto nice = NiceScale(minimum, maximum);
  if (nice && nice->minimum == minimum && nice->maximum == maximum)
    nice = NiceScale(minimum - 0.0001, maximum + 0.0001);
  if (nice) {
    r.xTickCount = CInt(Int((nice->maximum - nice->minimum) / nice->step));
    r.xMin = static_cast<float>(nice->minimum);
    r.xMax = static_cast<float>(nice->maximum);
  }
  if (const auto factor = ChooseScaleFactor(0, r.xMax, r.xMin, r.xTickCount)) SetXScalePower(r, factor->power);
  return oldPower;
}

// Direction -1 writes the power into the combo and returns nothing; any other direction reads it
// back, where a selected list entry takes precedence over the typed text.
std::optional<float> SyncScaleFactorCombo(ScaleFactorCombo& combo, float power, int direction) {
  static const int kPowers[7] = {0, 3, 6, 9, -3, -6, -9};
  if (direction == -1) {
    combo.text = LTrim(StrSingle(power));
    for (int i = 0; i < 7; ++i)
      if (kPowers[i] == power) combo.listIndex = i;
    return std::nullopt;
  }
  float result = static_cast<float>(Val(combo.text));
  if (combo.listIndex >= 0 && combo.listIndex <= 6) result = static_cast<float>(kPowers[combo.listIndex]);
  return result;
}

}  // namespace vxkrslts::graphs
