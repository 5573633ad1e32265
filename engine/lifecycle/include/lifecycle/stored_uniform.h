// A uniform as the float the tables keep: the float nearest, never rounded up to 1. Inline, four at a time as
// well, so that a generator can store its draws as it makes them.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vxk {

inline constexpr float kBelowOneFloat = 0x1.fffffep-1f;  // the float before 1
static_assert(kBelowOneFloat < 1.0f && kBelowOneFloat + 0x1p-24f == 1.0f);

inline float StoredUniform(double u) {
  const float stored = static_cast<float>(u);
  return stored < 1.0f ? stored : kBelowOneFloat;
}

#if defined(__SSE2__)
// StoredUniform of the four uniforms in `low` and `high`, into out[0 .. 3]. The conversion rounds as the scalar
// one does, and the compare sends 1 (and a NaN) to the float below 1.
inline void StoreFourUniforms(__m128d low, __m128d high, float* out) {
  const __m128 stored = _mm_movelh_ps(_mm_cvtpd_ps(low), _mm_cvtpd_ps(high));
  const __m128 below = _mm_cmplt_ps(stored, _mm_set1_ps(1.0f));
  _mm_storeu_ps(out, _mm_or_ps(_mm_and_ps(below, stored), _mm_andnot_ps(below, _mm_set1_ps(kBelowOneFloat))));
}
#endif

// StoredUniform of each of `count` uniforms, into `out`.
inline void StoreUniforms(const double* u, float* out, std::size_t count) {
  std::size_t i = 0;
#if defined(__SSE2__)
  // Four at a time: the compiler leaves this loop scalar.
  for (; i + 4 <= count; i += 4) StoreFourUniforms(_mm_loadu_pd(u + i), _mm_loadu_pd(u + i + 2), out + i);
#endif
  for (; i < count; ++i) out[i] = StoredUniform(u[i]);
}

}  // namespace vxk
