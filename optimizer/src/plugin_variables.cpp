// The per-chromosome variables of solving methods and operators (GxVar*), kept in the shared heap.
#include <gxlib/gxlib32.h>

#include <cstring>

#include "dispatch.h"
#include "plugin_variables.h"
#include "population.h"

namespace gx {
namespace {

constexpr int32_t kSlots = 20;

// Kind 0 selects the solving methods' records; any other kind selects the operators'.
PluginVariableRecord* RecordsOf(const ChromosomeRecord& chromosome, int16_t kind) {
  return Lock<PluginVariableRecord>(kind == 0 ? chromosome.solvingMethodVariables : chromosome.operatorVariables);
}

// An owning slot stores a heap handle in its 32-bit number. Clearing the flag after the release
// keeps a later set or clear from freeing the same block twice.
void FreeOwnedBlock(PluginVariableRecord& record, int32_t slot) {
  if (record.longOwnsBlock[slot]) GxMemFree(static_cast<GxHeapHandle>(record.longs[slot]));
  record.longOwnsBlock[slot] = 0;
}

// Resolves the owner's record and the slot, in the caller's base, then runs `body` (record, slot).
template <typename Body>
int16_t AccessPluginVariable(GxPopulationHandle handle, int32_t chromosome, int16_t kind, int32_t owner, int16_t slot,
                             Body body) {
  return WithPopulation<int16_t>(handle, [&](Population& pop) -> int16_t {
    int32_t c = IndexOf(chromosome, pop.chromosomeCount());
    if (c < 0) return GX_ERR_BAD_CHROMOSOME_NUMBER;
    int16_t badOwner = kind == 0 ? GX_ERR_BAD_SOLVING_METHOD_NUMBER : GX_ERR_BAD_OPERATOR_NUMBER;
    // Computed in 64 bits so that subtracting the base from an extreme owner number cannot
    // overflow.
    int64_t index = int64_t{owner} - Process().baseIndex;
    // An owner one below the caller's base means the method or operator currently running: 0 with
    // base 1, or -1 with base 0. The range test below also covers the case where that lookup
    // yields no usable index.
    if (index == -1) index = kind == 0 ? CurrentSolvingMethod() : CurrentOperator();
    int32_t count = kind == 0 ? SolvingMethodCount() : OperatorCount();
    if (index < 0 || index >= count) return badOwner;
    int32_t s = slot - Process().baseIndex;
    if (s < 0 || s >= kSlots) return GX_ERR_BAD_VARIABLE_NUMBER;
    PluginVariableRecord* records = RecordsOf(pop.chromosome(c), kind);
    if (!records) return GX_ERR_CHROMOSOME_NOT_DEFINED;
    return body(pop, records[index], s);
  });
}

// Change counts are raised only when the body returns 0, so a refused or failed change leaves them
// alone.
template <typename Body>
int16_t ChangePluginVariable(GxPopulationHandle handle, int32_t chromosome, int16_t kind, int32_t owner, int16_t slot,
                             Body body) {
  return AccessPluginVariable(handle, chromosome, kind, owner, slot,
                              [&](Population& pop, PluginVariableRecord& record, int32_t s) -> int16_t {
                                int16_t code = body(record, s);
                                if (code == 0) RaiseChangeCounts(pop);
                                return code;
                              });
}

void SetLong(PluginVariableRecord& record, int32_t s, int32_t value, bool owned) {
  // Must come before the new value is stored, because the old number may be the only handle to an
  // owned block.
  FreeOwnedBlock(record, s);
  record.longs[s] = value;
  record.longAssigned[s] = 1;
  record.longOwnsBlock[s] = owned;
}

}  // namespace

// Releases owned blocks and marks the long variables unassigned, for both kinds; the doubles keep
// their values. The walk covers the full registry limit and not just the registered owners, so the
// record arrays must be that long.
void ClearPluginLongs(const ChromosomeRecord& chromosome) {
  for (int16_t kind : {0, 1})
    if (PluginVariableRecord* records = RecordsOf(chromosome, kind))
      for (int owner = 0; owner < kRegistryLimit; ++owner)
        for (int32_t s = 0; s < kSlots; ++s) {
          FreeOwnedBlock(records[owner], s);
          records[owner].longAssigned[s] = 0;
        }
}

}  // namespace gx

using namespace gx;

GX_API int16_t GxVarSetDouble(GxPopulationHandle pop, int32_t chromosome, int16_t kind, int32_t owner, int16_t slot,
                              double value) {
  return ChangePluginVariable(pop, chromosome, kind, owner, slot,
                              [&](PluginVariableRecord& record, int32_t s) -> int16_t {
                                record.doubles[s] = value;
                                record.doubleAssigned[s] = 1;
                                return 0;
                              });
}

// Fails for a slot never set or since cleared, without touching the output. With a null output
// pointer the call serves as a test for assignment.
GX_API int16_t GxVarGetDouble(GxPopulationHandle pop, int32_t chromosome, int16_t kind, int32_t owner, int16_t slot,
                              double* value) {
  return AccessPluginVariable(pop, chromosome, kind, owner, slot,
                              [&](Population&, PluginVariableRecord& record, int32_t s) -> int16_t {
                                if (!record.doubleAssigned[s]) return GX_ERR_VARIABLE_NOT_ASSIGNED;
                                if (value) *value = record.doubles[s];
                                return 0;
                              });
}

GX_API int16_t GxVarClearDouble(GxPopulationHandle pop, int32_t chromosome, int16_t kind, int32_t owner, int16_t slot) {
  return ChangePluginVariable(pop, chromosome, kind, owner, slot,
                              [](PluginVariableRecord& record, int32_t s) -> int16_t {
                                // Only the flag is reset, which is enough because reads check it
                                // first. Clearing an unassigned slot also succeeds and counts as a
                                // change.
                                record.doubleAssigned[s] = 0;
                                return 0;
                              });
}

GX_API int16_t GxVarSetLong(GxPopulationHandle pop, int32_t chromosome, int16_t kind, int32_t owner, int16_t slot,
                            int32_t value) {
  return ChangePluginVariable(pop, chromosome, kind, owner, slot,
                              [&](PluginVariableRecord& record, int32_t s) -> int16_t {
                                // The number is stored as not owned: if it happens to be a handle,
                                // releasing it remains the caller's task. A block the slot owned
                                // before is freed.
                                SetLong(record, s, value, false);
                                return 0;
                              });
}

GX_API int16_t GxVarGetLong(GxPopulationHandle pop, int32_t chromosome, int16_t kind, int32_t owner, int16_t slot,
                            int32_t* value) {
  return AccessPluginVariable(pop, chromosome, kind, owner, slot,
                              [&](Population&, PluginVariableRecord& record, int32_t s) -> int16_t {
                                if (!record.longAssigned[s]) return GX_ERR_VARIABLE_NOT_ASSIGNED;
                                // After GxVarCopyDataToLong this number is the handle of the
                                // copied block. The variable still owns it, so it must not be
                                // freed by the reader and stops being valid once the slot is set
                                // or cleared.
                                if (value) *value = record.longs[s];
                                return 0;
                              });
}

GX_API int16_t GxVarClearLong(GxPopulationHandle pop, int32_t chromosome, int16_t kind, int32_t owner, int16_t slot) {
  return ChangePluginVariable(pop, chromosome, kind, owner, slot,
                              [](PluginVariableRecord& record, int32_t s) -> int16_t {
                                // Frees the block behind the slot if it came from
                                // GxVarCopyDataToLong; a plain number is simply forgotten.
                                FreeOwnedBlock(record, s);
                                record.longAssigned[s] = 0;
                                return 0;
                              });
}

GX_API int16_t GxVarCopyDataToLong(GxPopulationHandle pop, int32_t chromosome, int16_t kind, int32_t owner,
                                   int16_t slot, uint32_t size, const void* data) {
  return ChangePluginVariable(pop, chromosome, kind, owner, slot,
                              [&](PluginVariableRecord& record, int32_t s) -> int16_t {
                                // The new block is allocated and filled before SetLong frees the
                                // old one. A failure therefore leaves the previous value in place,
                                // and the source data may lie inside the block being replaced.
                                GxHeapHandle block = GxMemAlloc(kPlainBlock, size);
                                void* into = GxMemLock(block);
                                if (!into) {
                                  GxMemFree(block);
                                  return GX_ERR_NOT_ENOUGH_MEMORY;
                                }
                                // With null data the block is still created and stored, but
                                // nothing is written into it, so its contents must be filled in
                                // before they are read.
                                if (data && size) std::memcpy(into, data, size);
                                // Ownership passes to the slot here; the next set or clear of this
                                // variable, or ClearPluginLongs, releases the block.
                                SetLong(record, s, static_cast<int32_t>(block), true);
                                return 0;
                              });
}
