// The point data of distribution graphs: the curve of a distribution, of the input data, of their
// difference, and the P-P and Q-Q plots, each into a caller's GraphPointRecord of up to 500 points.
#pragma once

#include <cstdint>

#include "dist_object.h"
#include "input_data_set.h"
#include "tailrix.h"

namespace tailrix {

inline constexpr int kMaxGraphPoints = 500;

// -1 below the minimum, -2 above the maximum, the last bin at the maximum.
int HistogramBinIndex(const HistogramRange& range, double x);

// The converters between the axes of the P-P and Q-Q plots (sample data only).
double PInputToPFit(const InputDataSet& input, const DistObject& dist, double p);
double PFitToPInput(const InputDataSet& input, const DistObject& dist, double p);
double QInputToQFit(const InputDataSet& input, const DistObject& dist, double x);
double QFitToQInput(const InputDataSet& input, const DistObject& dist, double y);

}  // namespace tailrix
