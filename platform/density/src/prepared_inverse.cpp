// Prepared inverses: the model of a family built once and kept in the caller's record, and the plain
// inverse of the family's own call taken from it.
#include "evaluate.h"
#include "family_models.h"
#include "inverse_tables.h"
#include "models_tables.h"
#include "prepared_models.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <new>
#include <optional>
#include <span>
#include <type_traits>

using namespace denslib;

namespace {

// The families' places in DENSLIB32_FAMILIES.
// clang-format off
enum Kind : std::int16_t {
  kBeta = 0, kBinomial = 1, kChisq = 2, kCumul = 3, kDiscrete = 4, kDuniform = 5, kErf = 6, kErlang = 7,
  kExpon = 8, kExtvalue = 9, kGamma = 10, kGeneral = 11, kGeomet = 12, kHistogrm = 13, kHypergeo = 14,
  kInvgauss = 15, kLogistic = 16, kLoglogistic = 17, kLognorm = 18, kLognorm2 = 19, kNegbin = 20, kNormal = 21,
  kPareto = 22, kPearson5 = 23, kPearson6 = 24, kPoisson = 25, kRayleigh = 26, kStudent = 27, kTriang = 31,
  kTrigen = 32, kUniform = 33, kWeibull = 34, kPert = 35, kBetaSubj = 36, kBetaGeneral = 37, kIntUniform = 38,
  kPareto2 = 39,
};
// clang-format on
constexpr std::int16_t notPrepared = DENS_STATUS_NOT_PREPARED;
constexpr std::int16_t bad = DENS_STATUS_BAD_PARAMETER;

// The family's own inverse of the model `m`.
template <class M>
std::int16_t inverseOf(const DensInverse*, double p, double* out, const M& m) {
  const Call call{DENS_MODE_INVERSE, p, out, nullptr, Adjustments{}};
  return guarded([&] {
    std::int16_t status = notPrepared;
    return plainInverse(call, m, -infinity, infinity, status) ? status : notPrepared;
  });
}

template <class M>
std::int16_t inverseOf(const DensInverse* prepared, double p, double* out) {
  if (!(p > 0 && p < 1) || adjustmentsPending()) return DENS_STATUS_NOT_PREPARED;
  return inverseOf(prepared, p, out, *std::launder(reinterpret_cast<const M*>(prepared->model)));
}

// The record to prepare and the settings its values are taken under; `table`: the family and parameters
// under which a table of the inverse is kept, where one is asked for.
struct Target {
  DensInverse& record;
  Adjustments adjustments;
  std::optional<TableKey> table;

  // A shift of -0 is neutral but for the sign of a zero it gives: the band's road keeps it too.
  bool limited() const { return !adjustments.neutral() || std::signbit(adjustments.shift); }
};

// The band's road of the family's own call, the band found once: for the values under a shift or
// truncation limits.
template <class M>
struct Banded {
  M m;
  Band band;
  double shift;
};

// The band's value at p by the family's own quantile, shifted.
template <class M>
std::int16_t bandedInverse(const Banded<M>& b, double p, double* out) {
  return guarded([&]() -> std::int16_t {
    double value = 0;
    const std::int16_t status = bandQuantile(b.m, b.band, p, value);
    if (status != DENS_STATUS_OK) {
      out[0] = value;
      return status;
    }
    value += b.shift;
    if (!std::isfinite(value)) return DENS_STATUS_NO_CONVERGENCE;
    out[0] = value;
    return DENS_STATUS_OK;
  });
}

template <class M>
std::int16_t bandedInverseOf(const DensInverse* prepared, double p, double* out) {
  if (!(p > 0 && p < 1) || adjustmentsPending()) return DENS_STATUS_NOT_PREPARED;
  return bandedInverse(*std::launder(reinterpret_cast<const Banded<M>*>(prepared->model)), p, out);
}

// A band of a continuous family with its table: the band's probability at p from the table where it serves
// it, as the band's road takes it from the family's quantile.
template <class M>
struct TabledBand {
  const ContinuousTable* table;
  Banded<M> banded;
};

template <class M>
std::int16_t tabledBandInverseOf(const DensInverse* prepared, double p, double* out) {
  if (!(p > 0 && p < 1) || adjustmentsPending()) return DENS_STATUS_NOT_PREPARED;
  const TabledBand<M>& t = *std::launder(reinterpret_cast<const TabledBand<M>*>(prepared->model));
  const Band& band = t.banded.band;
  const double at = band.at(p);
  if (!t.table->serves(at)) return bandedInverse(t.banded, p, out);
  const double value = std::clamp(t.table->value(at), band.a, band.b) + t.banded.shift;
  if (!std::isfinite(value)) return DENS_STATUS_NO_CONVERGENCE;
  out[0] = value;
  return DENS_STATUS_OK;
}

// The inverse from the family's table where it serves the probability, else the family's own quantile.
template <class M, class Table>
struct Tabled {
  const Table* table;
  M m;
};

template <class M, class Table>
std::int16_t tabledInverseOf(const DensInverse* prepared, double p, double* out) {
  if (!(p > 0 && p < 1) || adjustmentsPending()) return DENS_STATUS_NOT_PREPARED;
  const Tabled<M, Table>& t = *std::launder(reinterpret_cast<const Tabled<M, Table>*>(prepared->model));
  const double at = M::discrete ? p * quantileFuzz : p;
  if (t.table->serves(at)) {
    out[0] = t.table->value(at) + 0.0;  // as the family's own inverse: -0 becomes 0
    return DENS_STATUS_OK;
  }
  return inverseOf(prepared, p, out, t.m);
}

// The model as a record keeps it for many quantiles: what its quantile's search asks of the parameters
// alone (a discrete family's moments and cumulative probabilities) found once.
template <class M>
M kept(M m) {
  if constexpr (requires { m.keep(); }) m.keep();
  return m;
}

// The record is copied as bytes by its holder.
template <class T>
constexpr bool fitsRecord = std::is_trivially_copyable_v<T> && sizeof(T) <= sizeof(DensInverse::model) &&
                            alignof(T) <= alignof(double);

// The table of the model's family and parameters, where one is asked for and serves; else none.
template <class M, class Table = std::conditional_t<M::discrete, DiscreteTable, ContinuousTable>>
const Table* tableOf(const M& model, const Target& to) {
  if (!to.table) return nullptr;
  const auto build = [](const void* of) {
    const M& m = *static_cast<const M*>(of);
    if constexpr (M::discrete) {
      return buildDiscreteTable(m);
    } else {
      return buildContinuousTable(m);
    }
  };
  return keptTable(*to.table, +build, &model);
}

// The band of the limits with the family's table where one is asked for and the band holds at least half
// the probability (the table's error in probability doubled at most on the band's scale); else the band's
// road alone.
template <class M>
std::int16_t prepareBanded(const M& m, const Target& to) {
  if constexpr (!fitsRecord<Banded<M>>) {
    return notPrepared;
  } else {
    Banded<M> banded{kept(m), {}, to.adjustments.shift};
    if (!to.adjustments.valid || !makeBand(banded.m, to.adjustments, -infinity, infinity, banded.band)) return bad;
    if constexpr (!M::discrete && fitsRecord<TabledBand<M>>) {
      if (!banded.band.upperTail && !banded.band.scaled && banded.band.width() >= 0.5) {
        if (const ContinuousTable* table = tableOf(banded.m, to)) {
          new (to.record.model) TabledBand<M>{table, banded};
          to.record.inverse = &tabledBandInverseOf<M>;
          return DENS_STATUS_OK;
        }
      }
    }
    new (to.record.model) Banded<M>(banded);
    to.record.inverse = &bandedInverseOf<M>;
    return DENS_STATUS_OK;
  }
}

template <class M>
std::int16_t preparePlain(const M& m, DensInverse& record) {
  static_assert(fitsRecord<M>);
  new (record.model) M(kept(m));
  record.inverse = &inverseOf<M>;
  return DENS_STATUS_OK;
}

// The model's record with its table, where one is asked for and serves; else its plain record.
template <class M>
std::int16_t prepareTabled(const M& m, const Target& to) {
  using Table = std::conditional_t<M::discrete, DiscreteTable, ContinuousTable>;
  if constexpr (fitsRecord<Tabled<M, Table>>) {
    const M model = kept(m);
    if (const Table* table = tableOf(model, to)) {
      new (to.record.model) Tabled<M, Table>{table, model};
      to.record.inverse = &tabledInverseOf<M, Table>;
      return DENS_STATUS_OK;
    }
  }
  return preparePlain(m, to.record);
}

template <class M>
std::int16_t prepare(const std::optional<M>& m, const Target& to) {
  if (!m) return bad;
  if (to.limited()) return prepareBanded(*m, to);
  if (to.table) return prepareTabled(*m, to);
  return preparePlain(*m, to.record);
}

// The family's quantile with its parameter work done once when the parameters allow it, else its model
// (under limits, always its model: the band's road is the general model's).
template <class M, class Direct>
std::int16_t prepare(const std::optional<M>& m, Direct direct, const Target& to) {
  if (!m) return bad;
  if (to.limited()) return prepareBanded(*m, to);
  if (to.table) return prepareTabled(*m, to);
  if (const auto quantile = direct(*m)) return preparePlain(*quantile, to.record);
  return preparePlain(*m, to.record);
}

// A family's whole-number parameter as its function takes it: none unless the double is a whole number
// of the int16 range (the caller's own conversion refuses anything else).
std::optional<std::int16_t> whole(double v) {
  if (!(v == std::trunc(v) && v >= -32768 && v <= 32767)) return std::nullopt;
  return static_cast<std::int16_t>(v);
}

// A table family's model over the caller's numbers (its numbers, then its arrays of `n` elements each),
// which it reads where they are. Outcomes that are not in order are sorted into a buffer of the thread,
// which the next call may overwrite: those are not prepared.
std::int16_t prepareTable(std::int16_t kind, std::span<const double> d, const Target& prepared) {
  const auto size = static_cast<int>(d.size());
  const auto arrays = [&](int numbers, int count) {
    return (size - numbers) % count == 0 ? (size - numbers) / count : 0;
  };
  switch (kind) {
    case kCumul:
    case kGeneral: {
      const int n = arrays(2, 2);
      if (n < 1) return notPrepared;
      if (kind == kCumul) {
        PiecewiseCumulative m;
        return makeCumul(n, d[0], d[1], &d[2], &d[2 + n], m) ? prepare(std::optional(m), prepared) : bad;
      }
      PiecewiseDensity m;
      return makeGeneral(n, d[0], d[1], &d[2], &d[2 + n], m) ? prepare(std::optional(m), prepared) : bad;
    }
    case kHistogrm: {
      PiecewiseCumulative m;
      if (size < 3) return notPrepared;
      return makeHistogrm(size - 2, d[0], d[1], &d[2], m) ? prepare(std::optional(m), prepared) : bad;
    }
    case kDiscrete:
    case kDuniform: {
      const int n = kind == kDiscrete ? arrays(0, 2) : size;
      if (n < 1) return notPrepared;
      WeightedOutcomes m;
      const std::int16_t status = makeOutcomes(n, d.data(), kind == kDiscrete ? &d[n] : nullptr, m);
      if (status != DENS_STATUS_OK) return status;
      return m.xs == d.data() ? prepare(std::optional(m), prepared) : notPrepared;
    }
    default: return notPrepared;
  }
}

std::int16_t prepareKind(std::int16_t kind, std::span<const double> d, const Target& prepared) {
  const auto expects = [&](std::size_t count) { return d.size() == count; };
  // The family's model from its count parameters; not prepared for another count or a whole-number
  // parameter that is not one.
  const auto with = [&](std::size_t count, auto&& model) -> std::int16_t {
    return expects(count) ? model() : notPrepared;
  };
  const auto wholeAt = [&](std::size_t i) { return whole(d[i]); };
  switch (kind) {
    case kBeta: return with(2, [&] { return prepare(betaModel(d[0], d[1]), prepared); });
    case kBinomial:
      return with(2, [&] { return wholeAt(0) ? prepare(binomialModel(*wholeAt(0), d[1]), prepared) : notPrepared; });
    case kChisq: return with(1, [&] { return wholeAt(0) ? prepare(chisqModel(*wholeAt(0)), prepared) : notPrepared; });
    case kErf: return with(1, [&] { return prepare(erfModel(d[0]), preparedNormal, prepared); });
    case kErlang:
      return with(2, [&] { return wholeAt(0) ? prepare(erlangModel(*wholeAt(0), d[1]), prepared) : notPrepared; });
    case kExpon: return with(1, [&] { return prepare(exponentialModel(d[0]), preparedExponential, prepared); });
    case kExtvalue: return with(2, [&] { return prepare(extvalueModel(d[0], d[1]), prepared); });
    case kGamma: return with(2, [&] { return prepare(gammaModel(d[0], d[1]), prepared); });
    case kGeomet: return with(1, [&] { return prepare(geometModel(d[0]), prepared); });
    case kHypergeo:
      return with(3, [&] {
        if (!wholeAt(0) || !wholeAt(1) || !wholeAt(2)) return notPrepared;
        return prepare(hypergeoModel(*wholeAt(0), *wholeAt(1), *wholeAt(2)), prepared);
      });
    case kInvgauss: return with(2, [&] { return prepare(invgaussModel(d[0], d[1]), prepared); });
    case kLogistic: return with(2, [&] { return prepare(logisticModel(d[0], d[1]), prepared); });
    case kLoglogistic: return with(3, [&] { return prepare(loglogisticModel(d[0], d[1], d[2]), prepared); });
    case kLognorm: return with(2, [&] { return prepare(lognormalModel(d[0], d[1]), preparedLognormal, prepared); });
    case kLognorm2: return with(2, [&] { return prepare(lognormal2Model(d[0], d[1]), preparedLognormal, prepared); });
    case kNegbin:
      return with(2, [&] { return wholeAt(0) ? prepare(negbinModel(*wholeAt(0), d[1]), prepared) : notPrepared; });
    case kNormal: return with(2, [&] { return prepare(normalModel(d[0], d[1]), preparedNormal, prepared); });
    case kPareto: return with(2, [&] { return prepare(paretoModel(d[0], d[1]), prepared); });
    case kPearson5: return with(2, [&] { return prepare(pearson5Model(d[0], d[1]), prepared); });
    case kPearson6: return with(3, [&] { return prepare(pearson6Model(d[0], d[1], d[2]), prepared); });
    case kPoisson: return with(1, [&] { return prepare(poissonModel(d[0]), prepared); });
    case kRayleigh: return with(1, [&] { return prepare(rayleighModel(d[0]), prepared); });
    case kStudent:
      return with(1, [&] { return wholeAt(0) ? prepare(studentModel(*wholeAt(0)), prepared) : notPrepared; });
    case kTriang:
      return with(3, [&] { return prepare(triangularModel(d[0], d[1], d[2]), preparedTriangular, prepared); });
    case kTrigen:
      return with(5, [&] {
        std::int16_t refusal = DENS_STATUS_BAD_PARAMETER;
        const auto m = trigenModel(d[0], d[1], d[2], d[3], d[4], refusal);
        return m ? prepare(m, preparedTriangular, prepared) : refusal;
      });
    case kUniform: return with(2, [&] { return prepare(uniformModel(d[0], d[1]), preparedUniform, prepared); });
    case kWeibull: return with(2, [&] { return prepare(weibullModel(d[0], d[1]), preparedWeibull, prepared); });
    case kPert: return with(3, [&] { return prepare(pertModel(d[0], d[1], d[2]), prepared); });
    case kBetaSubj: return with(4, [&] { return prepare(betaSubjModel(d[0], d[1], d[2], d[3]), prepared); });
    case kBetaGeneral: return with(4, [&] { return prepare(betaGeneralModel(d[0], d[1], d[2], d[3]), prepared); });
    case kIntUniform: return with(2, [&] { return prepare(intUniformModel(d[0], d[1]), prepared); });
    case kPareto2: return with(2, [&] { return prepare(pareto2Model(d[0], d[1]), prepared); });
    case kCumul:
    case kDiscrete:
    case kDuniform:
    case kGeneral:
    case kHistogrm: return prepareTable(kind, d, prepared);
    default: return notPrepared;
  }
}

// The families whose own quantile costs more than a table's look-up: all of numbers but those whose quantile
// is a closed form of a few operations (and the table families, which are tables already), and the Poisson
// but of the large means whose quantile does not search its cumulative.
bool tabledFamily(std::int16_t kind, std::span<const double> d) {
  switch (kind) {
    case kPoisson: return d.size() == 1 && d[0] < Poisson::kLargeMean;
    case kErf:
    case kExpon:
    case kLognorm:
    case kLognorm2:
    case kNormal:
    case kTriang:
    case kTrigen:
    case kUniform:
    case kIntUniform:
    case kCumul:
    case kDiscrete:
    case kDuniform:
    case kGeneral:
    case kHistogrm: return false;
    default: return true;
  }
}

// The key of the family's table for its parameters, where the family is tabled.
std::optional<TableKey> tableKey(std::int16_t kind, std::span<const double> d) {
  if (!tabledFamily(kind, d) || d.size() >= TableKey{}.size()) return std::nullopt;
  TableKey key{static_cast<std::uint64_t>(kind)};
  for (std::size_t i = 0; i < d.size(); ++i) key[i + 1] = std::bit_cast<std::uint64_t>(d[i]);
  return key;
}

}  // namespace

DENS_API std::int16_t pdfPrepareInverse(std::int16_t kind, const double* parameters, std::int16_t count,
                                        DensInverse* prepared) {
  if (prepared == nullptr || count < 0 || (count > 0 && parameters == nullptr)) return DENS_STATUS_BAD_PARAMETER;
  return guarded([&] {
    return prepareKind(kind, std::span(parameters, static_cast<std::size_t>(count)), Target{*prepared, {}, std::nullopt});
  });
}

DENS_API std::int16_t pdfPrepareLimitedInverse(std::int16_t kind, const double* parameters, std::int16_t count,
                                               double shift, double min, double max, DensInverse* prepared) {
  if (prepared == nullptr || count < 0 || (count > 0 && parameters == nullptr)) return DENS_STATUS_BAD_PARAMETER;
  return guarded([&] {
    const Target to{*prepared, shiftAndTruncation(shift, min, max), std::nullopt};
    return prepareKind(kind, std::span(parameters, static_cast<std::size_t>(count)), to);
  });
}

DENS_API std::int16_t pdfPrepareTabledInverse(std::int16_t kind, const double* parameters, std::int16_t count,
                                              DensInverse* prepared) {
  if (prepared == nullptr || count < 0 || (count > 0 && parameters == nullptr)) return DENS_STATUS_BAD_PARAMETER;
  return guarded([&] {
    const auto d = std::span(parameters, static_cast<std::size_t>(count));
    return prepareKind(kind, d, Target{*prepared, {}, tableKey(kind, d)});
  });
}

DENS_API std::int16_t pdfPrepareTabledLimitedInverse(std::int16_t kind, const double* parameters, std::int16_t count,
                                                     double shift, double min, double max, DensInverse* prepared) {
  if (prepared == nullptr || count < 0 || (count > 0 && parameters == nullptr)) return DENS_STATUS_BAD_PARAMETER;
  return guarded([&] {
    const auto d = std::span(parameters, static_cast<std::size_t>(count));
    return prepareKind(kind, d, Target{*prepared, shiftAndTruncation(shift, min, max), tableKey(kind, d)});
  });
}
