// The pair sort of the outcome profile.
#pragma once

#include <vector>

namespace kestra {

// Sorts two parallel arrays by the first, ascending, in place.
void SortPairs(std::vector<double>& keys, std::vector<double>& values);

}  // namespace kestra
