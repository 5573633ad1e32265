// The chromosome and gene families of exports.
#include <gxlib/gxlib32.h>

#include <algorithm>
#include <cmath>

#include "dispatch.h"
#include "organism_access.h"
#include "population.h"
#include "text.h"

using namespace gx;

namespace {

// Adds the gene check to WithChromosome: the body runs with a zero-based gene index that is known
// to lie within the chromosome, or not at all.
template <typename Body>
int16_t WithGene(GxPopulationHandle pop, int32_t chromosome, int32_t gene, Body body) {
  return WithChromosome<int16_t>(pop, chromosome, [&](Population& p, int32_t c) -> int16_t {
    int32_t g = IndexOf(gene, p.chromosome(c).geneCount);
    if (g < 0) return GX_ERR_BAD_GENE_NUMBER;
    return body(p, c, g);
  });
}

// Works like WithGene for operator numbers, which are checked against the whole registry and not
// against the operators this chromosome has. The index is therefore fit for the per-operator
// arrays of the record.
template <typename Body>
int16_t WithOperator(GxPopulationHandle pop, int32_t chromosome, int32_t op, Body body) {
  return WithChromosome<int16_t>(pop, chromosome, [&](Population& p, int32_t c) -> int16_t {
    int32_t o = IndexOf(op, OperatorCount());
    if (o < 0) return GX_ERR_BAD_OPERATOR_NUMBER;
    return body(p, c, o);
  });
}

}  // namespace

GX_API int16_t GxChrSetName(GxPopulationHandle pop, int32_t chromosome, const char* name) {
  return WithChromosome<int16_t>(pop, chromosome, [&](Population& p, int32_t c) {
    // The record owns its name block, so the old one is freed before the handle is overwritten. A
    // null name is stored as empty text.
    GxMemFree(p.chromosome(c).name);
    p.chromosome(c).name = NewText(name ? name : "");
    return 0;
  });
}

GX_API int16_t GxChrGetName(GxPopulationHandle pop, int32_t chromosome, char* buffer, int16_t size) {
  return WithChromosome<int16_t>(
      pop, chromosome, [&](Population& p, int32_t c) { return CopyText(TextOf(p.chromosome(c).name), buffer, size); });
}

GX_API int32_t GxChrGetGeneCount(GxPopulationHandle pop, int32_t chromosome) {
  return WithChromosome<int32_t>(pop, chromosome, [](Population& p, int32_t c) { return p.chromosome(c).geneCount; });
}

// The record holds a zero-based index; adding the base index turns it into the caller's numbering,
// so stored method 0 is reported as 1 when the base is 1.
GX_API int16_t GxChrGetSolvingMethodIndex(GxPopulationHandle pop, int32_t chromosome) {
  return WithChromosome<int16_t>(
      pop, chromosome, [](Population& p, int32_t c) { return p.chromosome(c).solvingMethod + Process().baseIndex; });
}

GX_API int16_t GxChrGetSolvingMethodName(GxPopulationHandle pop, int32_t chromosome, char* buffer, int16_t size) {
  return WithChromosome<int16_t>(pop, chromosome, [&](Population& p, int32_t c) {
    return CopyText(SolvingMethodName(p.chromosome(c).solvingMethod), buffer, size);
  });
}

GX_API int16_t GxChrSetConstraints(GxPopulationHandle pop, int32_t chromosome, const int32_t* dimensions,
                                   const double* table) {
  return WithChromosome<int16_t>(pop, chromosome, [&](Population& p, int32_t c) -> int16_t {
    // A method that does not handle the message is refused before anything is sent. StartRun later
    // applies the same test and demands a table from the methods that do handle it.
    if (!SolvingMethodHandles(p.chromosome(c).solvingMethod, GX_SM_MSG_ADD_CONSTRAINTS)) return GX_ERR_INVALID_FUNCTION;
    intptr_t answer = SendSolvingMethodMessage(p, c, GX_SM_MSG_ADD_CONSTRAINTS, reinterpret_cast<intptr_t>(dimensions),
                                               reinterpret_cast<intptr_t>(table));
    // Raised whatever the method answered, so a table that the method refuses also counts as a
    // change.
    RaiseChangeCounts(p);
    return static_cast<int16_t>(answer);
  });
}

GX_API int32_t GxChrGetGenes(GxPopulationHandle pop, int32_t chromosome, int32_t organism, double* genes,
                             int32_t capacity) {
  return WithChromosome<int32_t>(pop, chromosome, [&](Population& p, int32_t c) -> int32_t {
    int32_t slot = ExistingSlot(p, organism);
    if (slot < 0) return slot;
    int32_t count = p.chromosome(c).geneCount;
    // With a null array the call still checks the population, chromosome and organism numbers,
    // then returns 0 without looking at the capacity.
    if (!genes) return 0;
    // A short array is refused whole and not filled in part: 10 genes with a capacity of 9 copy
    // nothing.
    if (capacity < count) return GX_ERR_TOO_MANY_GENES_PER_CHROMOSOME;
    if (const double* values = p.genes(slot, c)) std::copy_n(values, count, genes);
    return 0;
  });
}

// No length is passed, so the array must hold at least geneCount values. Values go one by one
// through SetGene, the same path that GxGeneSetValue takes. A null array changes nothing and
// returns 0.
GX_API int16_t GxChrSetGenes(GxPopulationHandle pop, int32_t chromosome, int32_t organism, const double* genes) {
  return WithChromosome<int16_t>(pop, chromosome, [&](Population& p, int32_t c) -> int16_t {
    int32_t slot = ExistingSlot(p, organism);
    if (slot < 0) return static_cast<int16_t>(slot);
    for (int32_t g = 0; genes && g < p.chromosome(c).geneCount; ++g) SetGene(p, slot, c, g, genes[g]);
    return 0;
  });
}

GX_API int16_t GxChrEqualGenes(GxPopulationHandle pop, int32_t chromosome, int32_t organism1, int32_t organism2,
                               double tolerance) {
  return WithChromosome<int16_t>(pop, chromosome, [&](Population& p, int32_t c) -> int16_t {
    // Both numbers are resolved before the comparison, and one error code covers either of them.
    // The answers 1 and 0 share the return value with the error codes, so a caller must test for 1
    // and not for non-zero.
    std::optional<int32_t> a = SlotOf(p, organism1);
    std::optional<int32_t> b = SlotOf(p, organism2);
    if (!a || !b) return GX_ERR_BAD_ORGANISM_NUMBER;
    return EqualGenes(p, c, *a, *b, tolerance) ? 1 : 0;
  });
}

GX_API int16_t GxChrSetMutationMode(GxPopulationHandle pop, int32_t chromosome, int16_t mode, double rate) {
  return WithChromosome<int16_t>(pop, chromosome, [&](Population& p, int32_t c) -> int16_t {
    if (mode < 0 || mode > 7) return GX_ERR_BAD_MUTATION_MODE;
    // The permitted rate depends on the mode. A rate of 0 passes for modes 0 and 7 but not for 1
    // to 6, and a rate of 5 passes for modes 1 to 7 but not for 0. NaN fails every comparison and
    // is refused in each mode.
    bool valid = mode == 0   ? rate >= 0 && rate <= 1
                 : mode == 7 ? rate >= 0 && rate <= 1e300
                             : rate >= 1e-300 && rate <= 1e300;
    if (!valid) return GX_ERR_BAD_MUTATION_RATE;
    // Mode and rate are stored together after both checks, so a refused call leaves the earlier
    // pair intact.
    p.chromosome(c).mutationMode = mode;
    p.chromosome(c).mutationRate = rate;
    return 0;
  });
}

GX_API int16_t GxChrGetMutationMode(GxPopulationHandle pop, int32_t chromosome, int16_t* mode, double* rate) {
  return WithChromosome<int16_t>(pop, chromosome, [&](Population& p, int32_t c) {
    // Either output may be null when the caller wants just the other value.
    if (mode) *mode = p.chromosome(c).mutationMode;
    if (rate) *rate = p.chromosome(c).mutationRate;
    return 0;
  });
}

GX_API int16_t GxChrSetCrossoverRate(GxPopulationHandle pop, int32_t chromosome, double rate) {
  return WithChromosome<int16_t>(pop, chromosome, [&](Population& p, int32_t c) -> int16_t {
    // Written as a negated range test so that NaN, for which both comparisons are false, is
    // refused too.
    if (!(rate >= 0 && rate <= 1)) return GX_ERR_BAD_CROSSOVER_RATE;
    p.chromosome(c).crossoverRate = rate;
    return 0;
  });
}

GX_API double GxChrGetCrossoverRate(GxPopulationHandle pop, int32_t chromosome) {
  return WithChromosome<double>(pop, chromosome,
                                [](Population& p, int32_t c) { return p.chromosome(c).crossoverRate; });
}

GX_API int16_t GxChrSetBacktrackRate(GxPopulationHandle pop, int32_t chromosome, double rate) {
  return WithChromosome<int16_t>(pop, chromosome, [&](Population& p, int32_t c) -> int16_t {
    // The bounds match the use in StepTowardsReference, where the rate is the fraction of the
    // distance to cover: 0.5 goes half way and 1 the full distance. The negated form refuses NaN
    // as well.
    if (!(rate >= 0 && rate <= 1)) return GX_ERR_BAD_BACKTRACK_RATE;
    p.chromosome(c).backtrackRate = rate;
    return 0;
  });
}

GX_API double GxChrGetBacktrackRate(GxPopulationHandle pop, int32_t chromosome) {
  return WithChromosome<double>(pop, chromosome,
                                [](Population& p, int32_t c) { return p.chromosome(c).backtrackRate; });
}

GX_API int16_t GxChrOperAdd(GxPopulationHandle pop, int32_t chromosome, int32_t op) {
  return WithOperator(pop, chromosome, op,
                      [](Population& p, int32_t c, int32_t o) { return AddOperatorToChromosome(p, c, o, 1); });
}

GX_API int16_t GxChrOperRemove(GxPopulationHandle pop, int32_t chromosome, int32_t op) {
  return WithOperator(pop, chromosome, op,
                      [](Population& p, int32_t c, int32_t o) { return RemoveOperatorFromChromosome(p, c, o); });
}

GX_API int16_t GxChrOperIsAdded(GxPopulationHandle pop, int32_t chromosome, int32_t op) {
  return WithOperator(pop, chromosome, op, [](Population& p, int32_t c, int32_t o) -> int16_t {
    return p.chromosome(c).operatorsAdded[o] ? 1 : 0;
  });
}

GX_API int16_t GxChrOperIsUsed(GxPopulationHandle pop, int32_t chromosome, int32_t op) {
  // Added and in use are separate arrays, so the answer can differ from GxChrOperIsAdded. The
  // array read here is the one that the generation cycle consults when it credits operators and
  // when it asks whether a chromosome can backtrack.
  return WithOperator(pop, chromosome, op, [](Population& p, int32_t c, int32_t o) -> int16_t {
    return p.chromosome(c).operatorsInUse[o] ? 1 : 0;
  });
}

GX_API int16_t GxChrOperIsCompatible(GxPopulationHandle pop, int32_t chromosome, int32_t op) {
  return WithOperator(pop, chromosome, op, [](Population& p, int32_t c, int32_t o) -> int16_t {
    return OperatorFitsChromosome(p, c, o) ? 1 : 0;
  });
}

// Reports shares of the total and not the raw values: 1, 3 and 0 come out as 0.25, 0.75 and 0. The
// array needs room for every registered operator, including those this chromosome does not use.
GX_API int16_t GxChrOperGetEffectiveness(GxPopulationHandle pop, int32_t chromosome, double* effectiveness) {
  return WithChromosome<int16_t>(pop, chromosome, [&](Population& p, int32_t c) {
    const double* values = p.chromosome(c).operatorEffectiveness;
    double sum = 0;
    for (int32_t o = 0; o < OperatorCount(); ++o) sum += values[o];
    // Before any gain has been credited the sum is 0; dividing by 1 instead gives zeros and not
    // NaN.
    if (sum == 0) sum = 1;
    for (int32_t o = 0; effectiveness && o < OperatorCount(); ++o) effectiveness[o] = values[o] / sum;
    return 0;
  });
}

GX_API int16_t GxGeneSetRange(GxPopulationHandle pop, int32_t chromosome, int32_t gene, double min, double max,
                              int16_t integer) {
  return WithChromosome<int16_t>(pop, chromosome, [&](Population& p, int32_t c) -> int16_t {
    ChromosomeRecord& record = p.chromosome(c);
    if (!IsRanged(record)) return GX_ERR_INVALID_FUNCTION;
    int32_t g = IndexOf(gene, record.geneCount);
    if (g < 0) return GX_ERR_BAD_GENE_NUMBER;
    // Fractional bounds of an integer gene shrink inwards, so the whole numbers between them
    // remain: 0.5 to 3.7 becomes 1 to 3.
    double low = integer ? std::ceil(min) : min;
    double high = integer ? std::floor(max) : max;
    // Tested after the shrinking, which can empty a range: 1.2 to 1.8 becomes 2 to 1 and is
    // refused. NaN bounds fail here as well.
    if (!(low <= high && low >= -kUnbounded && high <= kUnbounded)) return GX_ERR_BAD_GENE_RANGE;
    auto* caller = Lock<GeneRangeRecord>(record.callerRanges);
    auto* effective = Lock<GeneRangeRecord>(record.effectiveRanges);
    // Both blocks are locked before either is written, so the two ranges of a gene cannot drift
    // apart when one lock fails.
    if (!caller || !effective) return GX_ERR_NOT_ENOUGH_MEMORY;
    // The caller's numbers are kept as passed for GxGeneGetRange; the effective ones are what
    // StartCall hands to the solving methods.
    caller[g] = {min, max, integer};
    effective[g] = {low, high, static_cast<int16_t>(integer ? 1 : 0)};
    RaiseChangeCounts(p);
    return 0;
  });
}

GX_API int16_t GxGeneGetRange(GxPopulationHandle pop, int32_t chromosome, int32_t gene, double* min, double* max,
                              int16_t* integer) {
  return WithChromosome<int16_t>(pop, chromosome, [&](Population& p, int32_t c) -> int16_t {
    ChromosomeRecord& record = p.chromosome(c);
    if (!IsRanged(record)) return GX_ERR_INVALID_FUNCTION;
    int32_t g = IndexOf(gene, record.geneCount);
    if (g < 0) return GX_ERR_BAD_GENE_NUMBER;
    // Reads back the range as the caller gave it, so an integer gene set to 0.5 to 3.7 reports
    // those numbers and not 1 to 3.
    const auto* caller = Lock<const GeneRangeRecord>(record.callerRanges);
    if (!caller) return GX_ERR_NOT_ENOUGH_MEMORY;
    if (min) *min = caller[g].min;
    if (max) *max = caller[g].max;
    if (integer) *integer = caller[g].integer;
    return 0;
  });
}

GX_API int16_t GxGeneGetValue(GxPopulationHandle pop, int32_t chromosome, int32_t organism, int32_t gene,
                              double* value) {
  return WithChromosome<int16_t>(pop, chromosome, [&](Population& p, int32_t c) -> int16_t {
    // The organism is checked before the gene, so when both numbers are bad the caller gets the
    // organism's code.
    int32_t slot = ExistingSlot(p, organism);
    if (slot < 0) return static_cast<int16_t>(slot);
    int32_t g = IndexOf(gene, p.chromosome(c).geneCount);
    if (g < 0) return GX_ERR_BAD_GENE_NUMBER;
    const double* genes = p.genes(slot, c);
    // An organism without gene storage leaves the output untouched although the call returns 0.
    if (value && genes) *value = genes[g];
    return 0;
  });
}

GX_API int16_t GxGeneSetValue(GxPopulationHandle pop, int32_t chromosome, int32_t organism, int32_t gene,
                              double value) {
  return WithChromosome<int16_t>(pop, chromosome, [&](Population& p, int32_t c) -> int16_t {
    int32_t slot = ExistingSlot(p, organism);
    if (slot < 0) return static_cast<int16_t>(slot);
    int32_t g = IndexOf(gene, p.chromosome(c).geneCount);
    if (g < 0) return GX_ERR_BAD_GENE_NUMBER;
    SetGene(p, slot, c, g, value);
    return 0;
  });
}

GX_API int16_t GxGeneSetName(GxPopulationHandle pop, int32_t chromosome, int32_t gene, const char* name) {
  return WithGene(pop, chromosome, gene, [&](Population& p, int32_t c, int32_t g) -> int16_t {
    ChromosomeRecord& record = p.chromosome(c);
    // The handle block is made when the first gene is named, so chromosomes without gene names pay
    // nothing. It has one entry per gene and starts zero-filled, which marks the other genes as
    // unnamed.
    if (!record.geneNames)
      record.geneNames = GxMemAlloc(kZeroFilledBlock, static_cast<uint32_t>(record.geneCount * sizeof(GxHeapHandle)));
    auto* names = Lock<GxHeapHandle>(record.geneNames);
    if (!names) return 0;  // a name that cannot be stored is left out
    GxMemFree(names[g]);
    names[g] = NewText(name ? name : "");
    return 0;
  });
}

GX_API int16_t GxGeneGetName(GxPopulationHandle pop, int32_t chromosome, int32_t gene, char* buffer, int16_t size) {
  return WithGene(pop, chromosome, gene, [&](Population& p, int32_t c, int32_t g) {
    // Without a name block the gene reads as an empty name, and that is not an error.
    const auto* names = Lock<const GxHeapHandle>(p.chromosome(c).geneNames);
    return CopyText(names ? TextOf(names[g]) : "", buffer, size);
  });
}
