// The critical values of the K-S and A-D tests for fits whose parameters were estimated, from the
// published tables of each family. Each writes the levels its table has; the others stay not available.
#include <cmath>
#include <initializer_list>
#include <utility>
#include <vector>

#include "gof_tests.h"
#include "numerics.h"

namespace tailrix {
namespace {

// Indices into the ten levels 0.75 .. 0.001.
enum Level { L25 = 2, L15 = 3, L10 = 4, L05 = 5, L025 = 6, L01 = 7, L005 = 8, L001 = 9 };

using LevelValues = std::initializer_list<std::pair<Level, double>>;

// Table values belong to a modified statistic, the plain one multiplied by a sample-size
// correction. Callers pass the reciprocal of that correction as factor, which turns each entry
// into a limit for the plain statistic.
void WriteLevels(GofTestRecord& record, LevelValues values, double factor) {
  for (const auto& [level, value] : values) record.criticalValues[level] = value * factor;
}

// One row per level, its values over the abscissas xs (the last often PlusInfinityValue), looked up at x
// by reciprocal interpolation.
struct InterpolatedTable {
  // Every row needs one value for each abscissa, in the same order: the lookup is told only the
  // length of xs, so a shorter row would be read past its end.
  std::vector<double> xs;
  std::vector<std::pair<Level, std::vector<double>>> rows;
};

void WriteInterpolated(GofTestRecord& record, const InterpolatedTable& table, double x, double factor) {
  for (const auto& [level, ys] : table.rows) {
    double value = InterpolateCriticalTable(x, static_cast<int16_t>(table.xs.size()), table.xs.data(), ys.data(), 1);
    // An unavailable lookup is stored unscaled so that it is still recognised as unavailable.
    record.criticalValues[level] = value == NotAvailableValue ? value : value * factor;
  }
}

// Returned as double so that n * n and the quotients in the callers are computed in floating point
// whatever type count has.
double SampleSize(const GofTestRecord& record) { return record.count; }

}  // namespace

// A known origin leaves only the scale estimated and has a closed correction for n. An estimated
// origin needs a table over n, because the critical values then change with n in a way one formula
// does not cover here.
void ExponCriticalKS(bool lowerFixed, GofTestRecord& record) {
  double n = SampleSize(record);
  if (lowerFixed) {
    // The tabulated quantity is (D - 0.2 / n) * t. Solving for D gives base / t + 0.2 / n, and
    // that added term is why WriteLevels, which can only multiply, is not used.
    double t = std::sqrt(n) + 0.26 + 0.5 / std::sqrt(n);
    // For n = 25, t is 5.36 and the 0.05 level becomes 1.094 / 5.36 + 0.008, about 0.212.
    for (const auto& [level, base] : LevelValues{{L15, 0.926}, {L10, 0.995}, {L05, 1.094}, {L025, 1.184}, {L01, 1.298}})
      record.criticalValues[level] = base / t + 0.2 / n;
    return;
  }
  // From L10 to L01 the infinite column equals the bases of the fixed-origin branch: estimating
  // the origin stops mattering as n grows. Keep those numbers in step when editing either set.
  static const InterpolatedTable table{{5, 10, 15, 20, 25, 50, 100, PlusInfinityValue},
                                       {{L25, {0.683, 0.753, 0.771, 0.786, 0.792, 0.813, 0.824, 0.84}},
                                        {L15, {0.749, 0.833, 0.865, 0.872, 0.878, 0.879, 0.911, 0.927}},
                                        {L10, {0.793, 0.889, 0.912, 0.927, 0.936, 0.96, 0.972, 0.995}},
                                        {L05, {0.865, 0.977, 1.002, 1.021, 1.033, 1.061, 1.072, 1.094}},
                                        {L025, {0.921, 1.048, 1.079, 1.099, 1.115, 1.149, 1.171, 1.184}},
                                        {L01, {0.992, 1.119, 1.163, 1.198, 1.215, 1.257, 1.278, 1.298}}}};
  // The entries are for sqrt(n) * D, so the 0.05 entry 1.033 at n = 25 stands for a D of about
  // 0.207.
  WriteInterpolated(record, table, n, 1 / std::sqrt(n));
}

// L005 and L001 are written only for a fixed origin; the table for an estimated one ends at L01.
void ExponCriticalAD(bool lowerFixed, GofTestRecord& record) {
  double n = SampleSize(record);
  if (lowerFixed) {
    // At n = 10 the divisor is 1.06, so the 0.05 value 1.321 drops to about 1.246.
    WriteLevels(record,
                {{L25, 0.736},
                 {L15, 0.916},
                 {L10, 1.062},
                 {L05, 1.321},
                 {L025, 1.591},
                 {L01, 1.959},
                 {L005, 2.244},
                 {L001, 2.534}},
                1 / (1 + 0.6 / n));
    return;
  }
  static const InterpolatedTable table{{5, 10, 15, 20, 25, 50, 100, PlusInfinityValue},
                                       {{L25, {0.46, 0.545, 0.575, 0.608, 0.625, 0.68, 0.71, 0.736}},
                                        {L15, {0.555, 0.66, 0.72, 0.757, 0.784, 0.838, 0.875, 0.916}},
                                        {L10, {0.621, 0.747, 0.816, 0.861, 0.89, 0.965, 1.008, 1.062}},
                                        {L05, {0.725, 0.92, 1.009, 1.062, 1.097, 1.197, 1.25, 1.321}},
                                        {L025, {0.848, 1.068, 1.198, 1.267, 1.317, 1.44, 1.51, 1.591}},
                                        {L01, {0.989, 1.352, 1.495, 1.58, 1.635, 1.775, 1.855, 1.959}}}};
  // The table already varies with n, and this correction comes on top of it. At n = 10 the divisor
  // is 1 + 0.54 - 0.11 = 1.43, which takes the 0.05 entry 0.92 to about 0.643.
  WriteInterpolated(record, table, n, 1 / (1 + 5.4 / n - 11 / (n * n)));
}

// The sample size is used twice, as the position in the table and, through its square root, as the
// scale. Levels L25 and L15 have no row.
void ExtvalueCriticalKS(GofTestRecord& record) {
  static const InterpolatedTable table{{10, 20, 50, PlusInfinityValue},
                                       {{L10, {0.76, 0.779, 0.79, 0.803}},
                                        {L05, {0.819, 0.843, 0.856, 0.874}},
                                        {L025, {0.88, 0.907, 0.922, 0.939}},
                                        {L01, {0.944, 0.973, 0.988, 1.007}}}};
  double n = SampleSize(record);
  WriteInterpolated(record, table, n, 1 / std::sqrt(n));
}

// The correction shrinks with sqrt(n), not with n as in the other A-D functions here that have
// one, so it fades slowly: at n = 100 the divisor is still 1.02 and 0.757 becomes about 0.742.
void ExtvalueCriticalAD(GofTestRecord& record) {
  WriteLevels(record, {{L25, 0.474}, {L10, 0.637}, {L05, 0.757}, {L025, 0.877}, {L01, 1.038}},
              1 / (1 + 0.2 / std::sqrt(SampleSize(record))));
}

// At n = 20 the 0.05 entry 0.755 is divided by about 4.47, giving a limit near 0.169.
void LogisticCriticalKS(GofTestRecord& record) {
  static const InterpolatedTable table{{5, 10, 20, 50, PlusInfinityValue},
                                       {{L10, {0.643, 0.679, 0.698, 0.708, 0.715}},
                                        {L05, {0.679, 0.73, 0.755, 0.77, 0.78}},
                                        {L025, {0.723, 0.774, 0.8, 0.817, 0.827}},
                                        {L01, {0.751, 0.823, 0.854, 0.873, 0.886}}}};
  double n = SampleSize(record);
  WriteInterpolated(record, table, n, 1 / std::sqrt(n));
}

void LogisticCriticalAD(GofTestRecord& record) {
  // 0.563 at 0.1 is the published value of the modified statistic between 0.426 (0.25) and 0.66 (0.05).
  WriteLevels(record, {{L25, 0.426}, {L10, 0.563}, {L05, 0.66}, {L025, 0.769}, {L01, 0.906}, {L005, 1.01}},
              1 / (1 + 0.25 / SampleSize(record)));
}

// Needs no table over n, since the correction absorbs the sample size. For n = 25 the divisor is 5
// - 0.01 + 0.17 = 5.16, so the 0.05 limit is 0.895 / 5.16, about 0.173.
void NormalCriticalKS(GofTestRecord& record) {
  double n = SampleSize(record);
  // 0.955 at 0.025: the published value of the modified statistic (it lies between 0.895 and 1.035).
  WriteLevels(record, {{L15, 0.775}, {L10, 0.819}, {L05, 0.895}, {L025, 0.955}, {L01, 1.035}},
              1 / (std::sqrt(n) - 0.01 + 0.85 / std::sqrt(n)));
}

// For n = 10 the divisor is 1 + 0.075 + 0.0225 = 1.0975, which lowers the 0.05 value from 0.752 to
// about 0.685.
void NormalCriticalAD(GofTestRecord& record) {
  double n = SampleSize(record);
  WriteLevels(record,
              {{L25, 0.47}, {L15, 0.561}, {L10, 0.631}, {L05, 0.752}, {L025, 0.873}, {L01, 1.035}, {L005, 1.159}},
              1 / (1 + 0.75 / n + 2.25 / (n * n)));
}

void ChisqCriticalAD(double nu, GofTestRecord& record) {
  static const InterpolatedTable table{
      {1, 2, 3, 4, 5, 6, 8, 10, 12, 15, 20, PlusInfinityValue},
      {{L25, {0.68, 0.661, 0.655, 0.651, 0.649, 0.648, 0.646, 0.645, 0.644, 0.644, 0.643, 0.642}},
       {L10, {0.956, 0.926, 0.915, 0.909, 0.906, 0.904, 0.901, 0.899, 0.898, 0.897, 0.896, 0.894}},
       {L05, {1.17, 1.13, 1.115, 1.108, 1.103, 1.101, 1.097, 1.095, 1.094, 1.092, 1.091, 1.087}},
       {L025, {1.39, 1.338, 1.32, 1.31, 1.305, 1.301, 1.297, 1.294, 1.293, 1.291, 1.289, 1.285}},
       {L01, {1.687, 1.619, 1.596, 1.584, 1.577, 1.572, 1.567, 1.563, 1.561, 1.559, 1.557, 1.551}},
       {L005, {1.916, 1.836, 1.809, 1.795, 1.787, 1.781, 1.775, 1.771, 1.768, 1.766, 1.763, 1.756}}}};
  // A Chisq is a gamma with shape nu / 2, so the columns are gamma shapes: nu = 6 reads column 3,
  // with 1.115 at the 0.05 level. The factor 1.0 means no adjustment for n. A nu of 1 asks for
  // 0.5, below the first column, and the lookup decides what is written.
  WriteInterpolated(record, table, nu / 2, 1.0);
}

// The columns are those of the Chisq table, but the values are lower because the scale is
// estimated as well: 0.786 against 1.17 for shape 1 at the 0.05 level. The infinite column equals
// the constants in NormalCriticalAD, as a gamma tends to a normal when its shape grows.
void GammaCriticalAD(double alpha, GofTestRecord& record) {
  static const InterpolatedTable table{
      {1, 2, 3, 4, 5, 6, 8, 10, 12, 15, 20, PlusInfinityValue},
      {{L25, {0.486, 0.477, 0.475, 0.473, 0.472, 0.472, 0.471, 0.471, 0.471, 0.47, 0.47, 0.47}},
       {L10, {0.657, 0.643, 0.639, 0.637, 0.635, 0.635, 0.634, 0.633, 0.633, 0.632, 0.632, 0.631}},
       {L05, {0.786, 0.768, 0.762, 0.759, 0.758, 0.757, 0.755, 0.754, 0.754, 0.754, 0.753, 0.752}},
       {L025, {0.917, 0.894, 0.886, 0.883, 0.881, 0.88, 0.878, 0.877, 0.876, 0.876, 0.875, 0.873}},
       {L01, {1.092, 1.062, 1.052, 1.048, 1.045, 1.043, 1.041, 1.04, 1.039, 1.038, 1.037, 1.035}},
       {L005, {1.227, 1.19, 1.178, 1.173, 1.17, 1.168, 1.165, 1.164, 1.163, 1.162, 1.161, 1.159}}}};
  WriteInterpolated(record, table, alpha, 1.0);
}

// The table flattens early, but the limits for D still fall with n through the factor: 1.28 at n =
// 20 becomes about 0.286.
void RayleighCriticalKS(GofTestRecord& record) {
  static const InterpolatedTable table{{10, 20, 50, PlusInfinityValue},
                                       {{L10, {1.14, 1.15, 1.16, 1.16}},
                                        {L05, {1.27, 1.28, 1.29, 1.29}},
                                        {L025, {1.39, 1.4, 1.41, 1.42}},
                                        {L01, {1.52, 1.53, 1.53, 1.53}}}};
  double n = SampleSize(record);
  WriteInterpolated(record, table, n, 1 / std::sqrt(n));
}

// The one A-D function here that uses neither the sample size nor a parameter; its limits are
// constants.
void RayleighCriticalAD(GofTestRecord& record) {
  WriteLevels(record, {{L25, 1.06}, {L10, 1.725}, {L05, 2.277}, {L025, 2.854}, {L01, 3.64}}, 1.0);
}

}  // namespace tailrix
