// The library's distribution object: an id, five arguments, a shift, truncation limits and two tables.
// Every density, cumulative, inverse and statistic comes from the density library through Evaluate(), the
// only place that calls it.
#pragma once

#include <cstdint>
#include <vector>

#include "fit_status.h"
#include "tailrix.h"

namespace tailrix {

class BinaryReader;
class BinaryWriter;

inline constexpr int16_t kFirstDistributionId = 1;
inline constexpr int16_t kLastDistributionId = 37;

// DensityMode of a density-library call.
enum DensityMode : int16_t {
  kModeCheck = 0,
  kModeStatistics = 1,
  kModeDensity = 2,
  kModeCumulative = 3,
  kModeInverse = 4
};

// Statistics entries of a DistStatsRecord.
enum StatsEntry {
  kStatMean = 0,
  kStatVariance,
  kStatSkewness,
  kStatKurtosis,
  kStatMode,
  kStatMedian,
  kStatExpected,
  kStatStdDev,
  kStatMinimum,
  kStatMaximum,
  kStatDisplayLeft,
  kStatDisplayRight
};

bool PDFIdIsDiscrete(int16_t id);

struct DistObject {
  int16_t id = 0;
  double arguments[5] = {};
  double shift = 0;
  double truncationMin = MinusInfinityValue;
  double truncationMax = PlusInfinityValue;
  std::vector<double> tables[2];  // at most 32767 values each

  void Init(int16_t newId);
  void ClearTables();
  void Assign(const DistObject& source);
  int16_t SetDefaults(int16_t newId);
  int16_t ReplaceTable(int which, int32_t count, const double* values);

  // Modes 0, 2, 3, 4: a status; out is written as the rules of each mode say.
  int16_t Evaluate(int16_t mode, double x, double& out) const;
  int16_t Stats(DistStatsRecord& record) const;
  int16_t Check(double x) const;
  double Density(double x) const;
  double Cumulative(double x) const;
  double Inverse(double p) const;
  bool IdIsDiscrete() const { return PDFIdIsDiscrete(id); }

  // The file record; -3042 without a file, -3063 on a short write, -3064 on a short read or a table count
  // that cannot be.
  int16_t WriteRecord(BinaryWriter& out) const;
  int16_t ReadRecord(BinaryReader& in);

  // The kind of sample generation of DistGenerate.
  int16_t GenerateValues(int16_t kind, int16_t counted, int32_t count, int32_t seed, double* out,
                         int32_t* outCount) const;

 private:
  int16_t CallDensity(int16_t mode, double x, double* values, int16_t* flags) const;
  int16_t FillStats(DistStatsRecord& record, const double* values, const int16_t* flags) const;
};

// The largest table a distribution holds.
inline constexpr int32_t kMaxTableCount = 32767;

}  // namespace tailrix
