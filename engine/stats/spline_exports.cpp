// The spline exports. The process's last fitted spline lives in the older exports' result record, in the
// layout those exports share with it: a fit replaces the last result, and a result since the fit replaces
// the spline (its evaluation then reads the result's bytes). One thread of a process fits and evaluates at a
// time.
#include <cstring>
#include <span>
#include <type_traits>

#include "sampling/result_record.h"
#include "spline.h"
#include "vxk/sample_statistics.h"

namespace {

using vxk::stats::SplineTable;

static_assert(std::is_trivially_copyable_v<SplineTable> && sizeof(SplineTable) <= sizeof(SampleResultArray));

SplineTable StoredSpline() {
  SplineTable table;
  std::memcpy(static_cast<void*>(&table), &vxk::ProcessResultRecord(), sizeof table);
  return table;
}

}  // namespace

VXK_API int16_t VXK4_FitSpline(const float* x, const float* y, int16_t n) {
  using namespace vxk::stats;
  if (n < 0 || n > kMostSplinePoints || (n > 0 && (x == nullptr || y == nullptr))) return kSplineFailed;
  const auto count = static_cast<std::size_t>(n);
  SplineTable table;
  const int16_t status = fitNaturalSpline(std::span<const float>(x, n > 0 ? count : 0),
                                          std::span<const float>(y, n > 0 ? count : 0), table);
  if (status == 0) std::memcpy(&vxk::ProcessResultRecord(), &table, sizeof table);
  return status;
}

VXK_API int16_t VXK_FitSpline(const float* x, const float* y, int16_t n) { return VXK4_FitSpline(x, y, n); }

VXK_API int16_t VXK4_EvalSpline(float x, float* y) {
  if (y == nullptr) return vxk::stats::kSplineFailed;
  return vxk::stats::evalSpline(StoredSpline(), x, *y);
}

VXK_API int16_t VXK_EvalSpline(float x, float* y) { return VXK4_EvalSpline(x, y); }
