// An input data set: a sample (continuous values, or whole values with counts), a density curve or a
// cumulative curve, kept sorted, with its summary statistics, its bounds, its last filter and its
// chi-square bins. The look-ups here serve the graphs, the tests and the fits.
#pragma once

#include <cstdint>
#include <vector>

#include "fit_status.h"
#include "tailrix.h"

namespace tailrix {

enum InputDataKind : int16_t { SampledValues = 0, DensityCurve = 1, CumulativeCurve = 2 };
enum BoundType : int16_t { Unsure = 0, Open = 1, BoundedUnknown = 2, Fixed = 3 };
enum ChiSqBinStyle : int16_t { EqualProbabilities = 0, EqualIntervals = 1, Custom = 2 };

struct CurvePoint {
  double x;
  double y;
};
static_assert(sizeof(CurvePoint) == 16);

struct InputDataSet {
  int16_t discrete = 0;
  int16_t lowerBoundType = Unsure;
  double lowerBound = NotAvailableValue;
  int16_t upperBoundType = Unsure;
  double upperBound = NotAvailableValue;
  int16_t dataType = SampledValues;
  int32_t numPoints = 0;
  int32_t numSamples = 0;
  int16_t densityNormalized = 0;
  double densityScale = 1.0;
  std::vector<double> values;
  std::vector<double> counts;
  std::vector<CurvePoint> curve;
  std::vector<double> cumulative;
  double filterMin = NotAvailableValue;
  double filterMax = NotAvailableValue;
  int32_t numFiltered = 0;
  double dataMin = NotAvailableValue;
  double dataMax = NotAvailableValue;
  double dataRange = NotAvailableValue;
  double mode = NotAvailableValue;
  int16_t modeFlags = 0;
  double mean = NotAvailableValue;
  double median = NotAvailableValue;
  double stdDev = NotAvailableValue;
  double sampleStdDev = NotAvailableValue;
  double variance = NotAvailableValue;
  double skewness = NotAvailableValue;
  double kurtosis = NotAvailableValue;
  double meanOfSquares = NotAvailableValue;
  uint8_t minExtrapolated = 0;
  uint8_t maxExtrapolated = 0;
  int16_t binStyle = EqualProbabilities;
  int16_t numBins = 0;
  int16_t numBinIntervals = 0;
  std::vector<double> binEdges;

  bool IsSample() const { return dataType == SampledValues; }
  bool IsCurve() const { return dataType == DensityCurve || dataType == CumulativeCurve; }
};

void InitInputDataSet(InputDataSet& set);
// Builds a set from the caller's data (discrete pairs are sorted in place): 0 or the builder's code.
int16_t BuildInputDataSet(InputDataSet& set, int16_t kind, int16_t discrete, int16_t normalize, int32_t count,
                          double* data);
int16_t ComputeInputStatistics(InputDataSet& set);
int16_t NormalizeDensityCurve(InputDataSet& set, int16_t normalize);

int32_t FindPointIndex(const InputDataSet& set, double x);
int32_t CountAtOrBelow(const InputDataSet& set, double x);
int32_t DiscreteQuantileIndex(const InputDataSet& set, double p);

double InputQuantile(const InputDataSet& set, double p);                                  // InputPtoX
double InputProbability(const InputDataSet& set, double x, bool interpolate);             // InputXtoP
double InputDensity(const InputDataSet& set, double x, const HistogramRange* histogram);  // InputXtoY

int16_t ApplyInputFilter(InputDataSet& set, int16_t mode, double minimum, double maximum, double k);
int16_t SetInputBounds(InputDataSet& set, int16_t lowerType, double lower, int16_t upperType, double upper);
void FillInputStats(const InputDataSet& set, DistStatsRecord& record);

// Chi-square bins.
int16_t DefaultChiSqBinCount(const InputDataSet* set, int16_t* count);
int16_t DefineChiSqBins(InputDataSet& set, int16_t style, int16_t bins, int16_t autoDomain, double minimum,
                        double maximum, int16_t firstOpen, int16_t lastOpen, const double* edges);

// A valid histogram range: minimum < maximum and 2..200 bins.
bool HistogramRangeValid(const HistogramRange* histogram);

}  // namespace tailrix
