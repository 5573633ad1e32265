// The engine exports that the graphs call, bound by name from the loaded engine library, and the engine
// handle of the shared instance. Simulations and variables count from 0.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <vexa/win/library.h>

#include "vxk/lifecycle.h"
#include "vxk/sample_result_array.h"
#include "vxk/sample_statistics.h"
#include "vxk/series_statistics.h"
#include "vxk/vxklib.h"

namespace vxkrslts::graphs {

class GraphEngine {
 public:
  // Binds the exports from the engine library; throws vexa::win::LibraryError naming a missing one.
  GraphEngine(const vexa::win::Library& engine, int32_t handle);

  int32_t handle() const { return handle_; }

  // kind 1 output, 0 input; nullopt when the values cannot be read.
  std::optional<SampleStatistics> statistics(int32_t kind, int32_t sim, int32_t index) const;
  // The fraction of values at or below x (direction 0); nullopt with no valid value.
  std::optional<double> probabilityAtOrBelow(int32_t kind, int32_t sim, int32_t index, double x) const;
  // The value at which that fraction is reached (direction 1); nullopt with no valid value.
  std::optional<double> valueAtProbability(int32_t kind, int32_t sim, int32_t index, double p) const;
  // The graph-point block (202 x 2) of an output or of an input's samples, copied out.
  SampleResultArray graphPoints(bool input, int32_t sim, int32_t index, int16_t graphType, int16_t bins, double minimum,
                                double maximum, double scale) const;
  // The natural cubic spline through the knots (at most 200); false when refused.
  bool fitSpline(const std::vector<float>& x, const std::vector<float>& y) const;
  float evalSpline(float x) const;

  bool busy() const;
  int16_t samplingType() const;
  void setSamplingType(int16_t word) const;
  void setPdfParms(double a, double b, int16_t n, int16_t t) const;
  // A distribution entry point by its exact name, or null.
  void* distributionEntry(const std::string& name) const;

 private:
  const vexa::win::Library& engine_;
  int32_t handle_;
  decltype(&::VXK4_CalcAllInputOrOutputStatistics) allStatistics_;
  decltype(&::VXK4_CalcInputOrOutputTarget) target_;
  decltype(&::VXK_CalcGraphPoints) graphPoints_;
  decltype(&::VXK_CalcSampleGraphPoints) sampleGraphPoints_;
  decltype(&::VXK4_FitSpline) fitSpline_;
  decltype(&::VXK4_EvalSpline) evalSpline_;
  decltype(&::VXK4_BusyFlag) busyFlag_;
  decltype(&::VXK4_GetSamplingType) getSamplingType_;
  decltype(&::VXK_SetSamplingType) setSamplingType_;
  decltype(&::VXK_SetPdfParms) setPdfParms_;
  decltype(&::VXK_CopyMemory) copyMemory_;
};

}  // namespace vxkrslts::graphs
