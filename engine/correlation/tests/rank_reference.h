// The reference rank-order correlations of fixtures/rank_correlation_reference.csv (SciPy, Gaussian copula
// at 100,000 iterations; made by fixtures/make_rank_correlation_reference.py).
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace vxk::correlation::testing {

inline constexpr int32_t kReferenceIterations = 100'000;

struct RankReference {
  double target;    // the rank-order correlation asked for
  double spearman;  // its expectation at 100,000 iterations
  double se;        // the standard error of one run's rank-order correlation
  double unmapped;  // what correlating the normal scores by the target itself gives
};

inline std::vector<RankReference> ReadRankReference() {
  std::vector<RankReference> rows;
  std::ifstream in(RANK_REFERENCE_FILE);
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#' || line.starts_with("target")) continue;
    std::istringstream fields(line);
    RankReference row{};
    double moran = 0;
    char comma = 0;
    if (fields >> row.target >> comma >> row.spearman >> comma >> moran >> comma >> row.se >> comma >> row.unmapped)
      rows.push_back(row);
  }
  return rows;
}

}  // namespace vxk::correlation::testing
