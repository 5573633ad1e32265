// Axis ranges, tick counts and scale factors (powers of ten by which axis values are divided).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "vxkrslts/graphs/graph_record.h"

namespace vxkrslts::graphs {

struct NiceRange {
  double minimum, maximum, step;
};
// A nice range and step around [a, b]; nullopt when b < a.
std::optional<NiceRange> NiceScale(double a, double b);

// The power for a value range (0, 3, 6, 9 and the like); nullopt for a range of width 0.
std::optional<float> ScalePowerForRange(double minimum, double maximum, bool bump);

// Scale-factor modes: 0 none, 1 custom power, 2 thousands, 3 thousandths, 4 millions, 5 millionths,
// 6 billions, 7 billionths.
struct ScaleFactor {
  int32_t mode;
  int16_t power;
};
// Mode 0 (the only one the programs use); nullopt when the arithmetic fails (one tick, no value above 0).
std::optional<ScaleFactor> ChooseScaleFactor(int mode, double maximum, double minimum, int ticks);

// A new X scale power. The delimiters' values are kept in the axis's units: they are converted, so that they
// stay where they stood on the axis.
void SetXScalePower(ResultGraphRecord& record, float power);

// The X axis of a new distribution graph over the values' minimum and maximum: the scale power, then (with
// automatic X scaling) the nice range, widened by 0.0001 at both ends when the values already fill a nice
// range exactly, and its tick intervals. False for a single value (minimum equal to maximum).
bool SetDistributionRange(ResultGraphRecord& record, double minimum, double maximum);
// The X axis of an input function's theoretical curve: its theoretical minimum to maximum, never made nice.
// False when the two are equal.
bool SetInputFunctionRange(ResultGraphRecord& record, double minimum, double maximum);

// The number of X tick intervals for a range.
int16_t AutoXTickCount(float minimum, float maximum);

// The AutoScale command of a distribution graph over the variable's minimum and maximum (the delimiters'
// values follow the new scale); returns the old X scale power. Summary and sensitivity graphs are left alone
// (nullopt).
std::optional<float> AutoScaleGraph(ResultGraphRecord& record, double minimum, double maximum);

// A scale-factor combo box of the graph options: its text and list index.
struct ScaleFactorCombo {
  std::string text;
  int listIndex = -1;
};
// Direction -1 shows the power in the combo (nullopt); any other direction reads the power from it.
std::optional<float> SyncScaleFactorCombo(ScaleFactorCombo& combo, float power, int direction);

}  // namespace vxkrslts::graphs
