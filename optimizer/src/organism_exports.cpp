// The organism and constraint families of exports.
#include <gxlib/gxlib32.h>

#include <algorithm>
#include <cstring>

#include "organism_access.h"
#include "population.h"
#include "results.h"
#include "text.h"

using namespace gx;

namespace {

// Turns a constraint number in the caller's base into an index and hands the record to the body.
// Errors are cast to the result type, so exports returning double deliver the error code as a
// double.
template <typename Result, typename Body>
Result WithConstraint(GxPopulationHandle pop, int32_t constraint, Body body) {
  return WithPopulation<Result>(pop, [&](Population& p) -> Result {
    int32_t i = IndexOf(constraint, p.constraintCount());
    if (i < 0) return static_cast<Result>(GX_ERR_BAD_CONSTRAINT_NUMBER);
    return static_cast<Result>(body(p, p.constraints[i]));
  });
}

}  // namespace

// Chromosomes are written one after another: with 3 and 2 genes, the second starts at genes[3]. A
// null buffer still reports whether the organism exists.
GX_API int32_t GxOrgGetGenes(GxPopulationHandle pop, int32_t organism, double* genes, int32_t capacity) {
  return WithPopulation<int32_t>(pop, [&](Population& p) -> int32_t {
    int32_t slot = ExistingSlot(p, organism);
    if (slot < 0) return slot;
    if (!genes) return 0;
    // Capacity is compared with the total over all chromosomes before writing, so a buffer that is
    // too small is left untouched.
    if (capacity < p.genesPerOrganism()) return GX_ERR_TOO_MANY_GENES_PER_ORGANISM;
    for (int32_t c = 0; c < p.chromosomeCount(); ++c) {
      if (const double* values = p.genes(slot, c)) std::copy_n(values, p.chromosome(c).geneCount, genes);
      // Advances even when a chromosome has no gene storage, so later chromosomes keep their
      // places.
      genes += p.chromosome(c).geneCount;
    }
    return 0;
  });
}

// There is no capacity argument: the array must hold a value for every gene of the organism, in
// the order GxOrgGetGenes writes them. Null changes nothing. The stored result is invalidated only
// when some value differs, so writing back identical genes keeps it.
GX_API int16_t GxOrgSetGenes(GxPopulationHandle pop, int32_t organism, const double* genes) {
  return WithPopulation<int16_t>(pop, [&](Population& p) -> int16_t {
    int32_t slot = ExistingSlot(p, organism);
    if (slot < 0) return static_cast<int16_t>(slot);
    for (int32_t c = 0; genes && c < p.chromosomeCount(); ++c)
      for (int32_t g = 0; g < p.chromosome(c).geneCount; ++g) SetGene(p, slot, c, g, *genes++);
    return 0;
  });
}

// Returns 1 when no chromosome differs and 0 at the first that does. Only the numbers are checked,
// not whether the organisms exist.
GX_API int16_t GxOrgEqualGenes(GxPopulationHandle pop, int32_t organism1, int32_t organism2, double tolerance) {
  return WithPopulation<int16_t>(pop, [&](Population& p) -> int16_t {
    std::optional<int32_t> a = SlotOf(p, organism1);
    std::optional<int32_t> b = SlotOf(p, organism2);
    if (!a || !b) return GX_ERR_BAD_ORGANISM_NUMBER;
    for (int32_t c = 0; c < p.chromosomeCount(); ++c)
      if (!EqualGenes(p, c, *a, *b, tolerance)) return 0;
    return 1;
  });
}

GX_API int16_t GxOrgGetResult(GxPopulationHandle pop, int32_t organism, double* result, double* valueWithoutPenalties,
                              double* constraintValues, int16_t* flag) {
  return WithPopulation<int16_t>(pop, [&](Population& p) -> int16_t {
    int32_t slot = ExistingSlot(p, organism);
    if (slot < 0) return static_cast<int16_t>(slot);
    const ResultRecord& record = p.slot(slot).result;
    if (result) *result = ObjectiveOf(p, record);
    if (valueWithoutPenalties) *valueWithoutPenalties = record.value;
    const double* values = Lock<const double>(record.constraintValues);
    if (constraintValues && values) {
      // The result may have been stored when the population had fewer constraints. With 2 stored
      // values and 3 constraints now, the third is reported as 0. If the record holds no values,
      // the caller's array is left as it was.
      int32_t stored = std::min(StoredConstraintCount(record), p.constraintCount());
      std::memcpy(constraintValues, values, stored * sizeof(double));
      std::fill(constraintValues + stored, constraintValues + p.constraintCount(), 0.0);
    }
    if (flag) *flag = record.flag;
    return 0;
  });
}

GX_API int16_t GxOrgSetResult(GxPopulationHandle pop, int32_t organism, double result, const double* constraintValues,
                              int16_t flag) {
  return WithPopulation<int16_t>(pop, [&](Population& p) -> int16_t {
    if (flag < 0 || flag > 2) return GX_ERR_BAD_RESULT_FLAG;
    int32_t slot = ExistingSlot(p, organism);
    if (slot < 0) return static_cast<int16_t>(slot);
    MakeResultRecord(p, p.slot(slot).result, result, constraintValues, flag);
    return 0;
  });
}

GX_API int32_t GxConstraintAdd(GxPopulationHandle pop, const char* name, int16_t flag) {
  return WithPopulation<int32_t>(pop, [&](Population& p) -> int32_t {
    PopulationRecord& record = *p.record;
    uint32_t bytes = static_cast<uint32_t>((record.constraintCount + 1) * sizeof(ConstraintRecord));
    GxHeapHandle grown = GxMemReAlloc(record.constraints, bytes, kZeroFilledBlock);
    if (!grown) return GX_ERR_NOT_ENOUGH_MEMORY;
    GxHeapHandle text = name ? NewText(name) : 0;
    if (name && !text) {
      // The reallocation has succeeded, so the old handle can no longer be relied on and the new
      // one must be kept even though the add fails. The count stays the same, and the extra entry
      // remains outside the valid range.
      record.constraints = grown;
      return GX_ERR_NOT_ENOUGH_MEMORY;
    }
    record.constraints = grown;
    // The population's constraints pointer still refers to the block before growth and has to be
    // renewed before the new entry is written.
    p.refresh();
    p.constraints[record.constraintCount] = {0, 0, text, static_cast<int16_t>(flag != 0 ? 1 : 0)};
    // Returns the number in the caller's base and then raises the count: with base 1, the first
    // constraint gets number 1.
    return record.constraintCount++ + Process().baseIndex;
  });
}

GX_API int16_t GxConstraintGetParams(GxPopulationHandle pop, int32_t constraint, int16_t* parameter) {
  return WithConstraint<int16_t>(pop, constraint, [&](Population&, ConstraintRecord& record) {
    if (parameter) *parameter = record.parameter;
    return 0;
  });
}

GX_API int16_t GxConstraintGetName(GxPopulationHandle pop, int32_t constraint, char* buffer, int16_t size) {
  return WithConstraint<int16_t>(pop, constraint, [&](Population&, ConstraintRecord& record) {
    return CopyText(TextOf(record.name), buffer, size);
  });
}

GX_API double GxConstraintGetTotalTrialsMetCount(GxPopulationHandle pop, int32_t constraint) {
  return WithConstraint<double>(pop, constraint,
                                [](Population&, ConstraintRecord& record) { return record.trialsMet; });
}
// Gives the same number as the total count; recalculations have no counter of their own here.
GX_API double GxConstraintGetRecalcsMetCount(GxPopulationHandle pop, int32_t constraint) {
  return GxConstraintGetTotalTrialsMetCount(pop, constraint);
}

GX_API double GxConstraintGetValidTrialsMetCount(GxPopulationHandle pop, int32_t constraint) {
  return WithConstraint<double>(pop, constraint,
                                [](Population&, ConstraintRecord& record) { return record.validTrialsMet; });
}
// Here trials means valid trials; the count over all trials has its own export.
GX_API double GxConstraintGetTrialsMetCount(GxPopulationHandle pop, int32_t constraint) {
  return GxConstraintGetValidTrialsMetCount(pop, constraint);
}
