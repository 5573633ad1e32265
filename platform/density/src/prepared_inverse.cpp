// Prepared inverses: the model of a family built once and kept in the caller's record, and the plain
// inverse of the family's own call taken from it.
#include "evaluate.h"
#include "family_models.h"
#include "prepared_models.h"

#include <new>
#include <optional>
#include <span>
#include <type_traits>

using namespace denslib;

namespace {

// The families' places in DENSLIB32_FAMILIES.
constexpr std::int16_t kExpon = 8, kGamma = 10, kLognorm = 18, kLognorm2 = 19, kNormal = 21, kTriang = 31,
                       kUniform = 33, kWeibull = 34;
constexpr std::int16_t notPrepared = DENS_STATUS_NOT_PREPARED;

template <class M>
std::int16_t inverseOf(const DensInverse* prepared, double p, double* out) {
  if (!(p > 0 && p < 1) || adjustmentsPending()) return DENS_STATUS_NOT_PREPARED;
  const M& m = *std::launder(reinterpret_cast<const M*>(prepared->model));
  const Call call{DENS_MODE_INVERSE, p, out, nullptr, Adjustments{}};
  return guarded([&] {
    std::int16_t status = notPrepared;
    return plainInverse(call, m, -infinity, infinity, status) ? status : notPrepared;
  });
}

template <class M>
std::int16_t prepare(const std::optional<M>& m, DensInverse& prepared) {
  // The record is copied as bytes by its holder.
  static_assert(std::is_trivially_copyable_v<M> && sizeof(M) <= sizeof prepared.model && alignof(M) <= alignof(double));
  if (!m) return DENS_STATUS_BAD_PARAMETER;
  new (prepared.model) M(*m);
  prepared.inverse = &inverseOf<M>;
  return DENS_STATUS_OK;
}

// The family's quantile with its parameter work done once when the parameters allow it, else its model.
template <class M, class Direct>
std::int16_t prepare(const std::optional<M>& m, Direct direct, DensInverse& prepared) {
  if (!m) return DENS_STATUS_BAD_PARAMETER;
  if (const auto quantile = direct(*m)) return prepare(quantile, prepared);
  return prepare(m, prepared);
}

std::int16_t prepareKind(std::int16_t kind, std::span<const double> d, DensInverse& prepared) {
  const auto expects = [&](std::size_t count) { return d.size() == count; };
  switch (kind) {
    case kExpon: return expects(1) ? prepare(exponentialModel(d[0]), preparedExponential, prepared) : notPrepared;
    case kGamma: return expects(2) ? prepare(gammaModel(d[0], d[1]), prepared) : notPrepared;
    case kLognorm: return expects(2) ? prepare(lognormalModel(d[0], d[1]), preparedLognormal, prepared) : notPrepared;
    case kLognorm2: return expects(2) ? prepare(lognormal2Model(d[0], d[1]), preparedLognormal, prepared) : notPrepared;
    case kNormal: return expects(2) ? prepare(normalModel(d[0], d[1]), preparedNormal, prepared) : notPrepared;
    case kTriang: return expects(3) ? prepare(triangularModel(d[0], d[1], d[2]), preparedTriangular, prepared) : notPrepared;
    case kUniform: return expects(2) ? prepare(uniformModel(d[0], d[1]), preparedUniform, prepared) : notPrepared;
    case kWeibull: return expects(2) ? prepare(weibullModel(d[0], d[1]), preparedWeibull, prepared) : notPrepared;
    default: return notPrepared;
  }
}

}  // namespace

DENS_API std::int16_t pdfPrepareInverse(std::int16_t kind, const double* parameters, std::int16_t count,
                                        DensInverse* prepared) {
  if (prepared == nullptr || count < 0 || (count > 0 && parameters == nullptr)) return DENS_STATUS_BAD_PARAMETER;
  return guarded([&] { return prepareKind(kind, std::span(parameters, static_cast<std::size_t>(count)), *prepared); });
}
