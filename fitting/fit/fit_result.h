// The record of one fit: the fitted (or given) distribution, how it was found, whether it holds, and its
// three goodness-of-fit tests. It begins with its distribution, so its handle is a distribution handle too.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "dist_object.h"

namespace tailrix {

class BinaryReader;
class BinaryWriter;

enum FitMode : int16_t { GivenParameters = 0, Estimate = 1 };
// How the parameters of a fit were found: 1..5 the families' own paths, 8 a curve fit, 9 given.
enum EstimationKind : int16_t { NotEstimated = 0, CurveFitted = 8, ParametersGiven = 9 };
enum GofTestIndex : int16_t { ChiSquareTestIndex = 0, KSTestIndex = 1, ADTestIndex = 2, CurveErrorIndex = 3 };

inline constexpr int kCriticalLevels = 10;
inline constexpr double kCriticalValueAlphas[kCriticalLevels] = {0.75, 0.5,   0.25, 0.15,  0.1,
                                                                 0.05, 0.025, 0.01, 0.005, 0.001};

struct ChiSqBinRecord {
  double binMin;
  double binMax;
  double actualOccupation;
  double theoreticalOccupation;
};
static_assert(sizeof(ChiSqBinRecord) == 32);

struct GofTestRecord {
  double statistic = NotAvailableValue;
  int32_t count = 0;  // degrees of freedom (chi-square) or sample size
  double criticalValues[kCriticalLevels];
  int16_t PValueFlag = 1;  // 0 exact p-value in pLow, 1 within [pLow, pHigh]
  double pLow = 0.0;
  double pHigh = 1.0;
  std::vector<ChiSqBinRecord> bins;  // chi-square only

  GofTestRecord() { Init(); }
  void Init();
  int16_t binCount() const { return static_cast<int16_t>(bins.size()); }
};

struct FitResultRecord {
  DistObject distribution;
  int16_t valid = 0;
  int16_t givenParameters = 0;
  double densityScale = 1.0;
  int16_t estimationKind = NotEstimated;
  GofTestRecord tests[3];
  double rmsError = NotAvailableValue;

  // A fresh record for a distribution of that id.
  void Init(int16_t id, double inputDensityScale);
  void Write(BinaryWriter& out) const;
  int16_t Read(BinaryReader& in);
};

// Reads a fit result file from an open file positioned at its start: 0 with a new record, or a code and none.
int16_t ReadFitResult(std::FILE* file, FitResultRecord*& result);

// The record of a result handle, or null.
FitResultRecord* ResultOfHandle(int32_t handle);

}  // namespace tailrix
