// Progress steps: one record per new best, kept in pages of the shared heap; the oldest page is reused
// when no more pages can be had.
#pragma once

#include <cstdint>
#include <optional>

#include "records.h"

namespace gx {

struct Population;

// The fixed head of a step; the operators in use follow (chromosome count x operator count bytes).
struct ProgressStepRecord {
  double trial;
  uint32_t timer;
  uint8_t gap[4];
  double best;
  double average;
};
static_assert(sizeof(ProgressStepRecord) == 32);

inline constexpr int16_t kMaxProgressPages = 32767;
inline constexpr uint16_t kProgressPageBytes = 65535;

bool InitProgressSteps(ProgressStepStore& store);
void FreeProgressSteps(ProgressStepStore& store);
void AddProgressStep(const Population& pop);
int32_t ProgressStepCount(const ProgressStepStore& store);
// The head of step i, when the store holds it.
std::optional<ProgressStepRecord> ProgressStep(const ProgressStepStore& store, int32_t i);

}  // namespace gx
