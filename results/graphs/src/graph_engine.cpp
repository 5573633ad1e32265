/*
 * Calls the engine library on behalf of one results handle. The constructor binds the entry points
 * once, and the methods then turn status codes and output parameters into optionals, copies and
 * plain values. The spline calls go without the handle: the fitted curve stays in the engine, so
 * fitSpline has to succeed before evalSpline means anything.
 */
#include "vxkrslts/graphs/graph_engine.h"

#include <cstring>

namespace vxkrslts::graphs {

// The name serves twice, as the declared function whose type is bound and as the string looked up,
// so the two can't drift apart.
#define BIND(name) engine.bind<std::remove_pointer_t<decltype(&::name)>>(#name)

GraphEngine::GraphEngine(const vexa::win::Library& engine, int32_t handle)
    : engine_(engine),
      handle_(handle),
      allStatistics_(BIND(VXK4_CalcAllInputOrOutputStatistics)),
      target_(BIND(VXK4_CalcInputOrOutputTarget)),
      graphPoints_(BIND(VXK_CalcGraphPoints)),
      sampleGraphPoints_(BIND(VXK_CalcSampleGraphPoints)),
      fitSpline_(BIND(VXK4_FitSpline)),
      evalSpline_(BIND(VXK4_EvalSpline)),
      busyFlag_(BIND(VXK4_BusyFlag)),
      getSamplingType_(BIND(VXK4_GetSamplingType)),
      setSamplingType_(BIND(VXK_SetSamplingType)),
      setPdfParms_(BIND(VXK_SetPdfParms)),
      copyMemory_(BIND(VXK_CopyMemory)) {}

#undef BIND

std::optional<SampleStatistics> GraphEngine::statistics(int32_t kind, int32_t sim, int32_t index) const {
  SampleStatistics stats{};
  // The call's own result isn't read: a count still negative afterwards is taken as no statistics,
  // while a count of 0 is returned as a result.
  stats.count = -1;
  allStatistics_(handle_, kind, sim, index, &stats, nullptr, 0, nullptr, nullptr, 0, nullptr, nullptr);
  if (stats.count < 0) return std::nullopt;
  return stats;
}

std::optional<double> GraphEngine::probabilityAtOrBelow(int32_t kind, int32_t sim, int32_t index, double x) const {
  double result = 0;
  // The argument before x picks the direction: 0 turns a value into a probability, and 1, in
  // valueAtProbability, a probability into a value.
  if (target_(handle_, kind, sim, index, 0, x, &result) != 0) return std::nullopt;
  return result;
}

std::optional<double> GraphEngine::valueAtProbability(int32_t kind, int32_t sim, int32_t index, double p) const {
  double result = 0;
  if (target_(handle_, kind, sim, index, 1, p, &result) != 0) return std::nullopt;
  return result;
}

SampleResultArray GraphEngine::graphPoints(bool input, int32_t sim, int32_t index, int16_t graphType, int16_t bins,
                                           double minimum, double maximum, double scale) const {
  const auto s = static_cast<int16_t>(sim), i = static_cast<int16_t>(index);
  const SampleResultArray* block = input ? sampleGraphPoints_(handle_, s, i, graphType, bins, minimum, maximum, scale)
                                         : graphPoints_(handle_, s, i, graphType, bins, minimum, maximum, scale);
  // Zeroed first, so a null block comes back as an all-zero array and not as an error.
  SampleResultArray copy{};
  // The engine's block is overwritten by its next call: copied out at once.
  if (block) copyMemory_(&copy, block, 0, sizeof copy);
  return copy;
}

bool GraphEngine::fitSpline(const std::vector<float>& x, const std::vector<float>& y) const {
  // The limit of 200 also keeps the size within the int16_t passed on.
  if (x.size() != y.size() || x.size() > 200) return false;
  return fitSpline_(x.data(), y.data(), static_cast<int16_t>(x.size())) == 0;
}

float GraphEngine::evalSpline(float x) const {
  float y = 0;
  evalSpline_(x, &y);
  return y;
}

bool GraphEngine::busy() const { return busyFlag_(handle_, -1) != 0; }
int16_t GraphEngine::samplingType() const { return getSamplingType_(handle_); }
// The cast keeps the bits of the word: -1 is passed as 65535.
void GraphEngine::setSamplingType(int16_t word) const { setSamplingType_(handle_, static_cast<uint16_t>(word)); }
void GraphEngine::setPdfParms(double a, double b, int16_t n, int16_t t) const { setPdfParms_(handle_, a, b, n, t); }
void* GraphEngine::distributionEntry(const std::string& name) const { return engine_.entry(name); }

}  // namespace vxkrslts::graphs
