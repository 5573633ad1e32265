// The figures beside the correlation window's scatter: the rank-order correlation asked for and the one its
// sample pairs achieve.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace vxkmodel {

// Spearman's coefficient of the pairs (the engine's uniforms have no ties); 0 for fewer than two pairs.
double SampleRankCorrelation(const std::vector<std::pair<double, double>>& points);

// "Target 0.800  Achieved 0.812": both to three places, as the grid shows coefficients.
std::string ScatterCaption(double target, const std::vector<std::pair<double, double>>& points);

}  // namespace vxkmodel
