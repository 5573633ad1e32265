// What-if vary tables of the engine: the vary count list (where each input's one-way steps lie among the
// recalculations), the defaults of the vary function, the multi-way table of inputs stepped together with
// its combination generator, and the multi-function flag. The VXK_ forms act like the VXK4_ forms without
// the instance argument; where they take or give 16-bit counts and indices, values are capped at 32,767.
#pragma once

#include <stdint.h>

#include "vxk/export.h"

#pragma pack(push, 1)
struct VaryMultiPair {
  int32_t inputNumber;
  int32_t steps;
};
#pragma pack(pop)

// The most pairs the multi-way table holds; a longer table is refused (status 1).
#define VXK_VARY_MULTI_CAPACITY 1000
// The longest default distribution text (without its zero).
#define VXK_VARY_TEXT_MAX 35

// Count list of n + 1 entries: input i is stepped in recalculations entry[i] to entry[i + 1] - 1.
// Make: 1 when the list exists (an older list is replaced), 0 when it cannot be made. Set: 0, or 1 for an
// index outside 0..n or no list. Get: the entry, -1 for an index outside the list or no list.
VXK_API int32_t VXK4_MakeVaryCountList(int32_t instance, int32_t n);
VXK_API int32_t VXK_MakeVaryCountList(int32_t n);
VXK_API int16_t VXK4_SetVaryCountListEntry(int32_t instance, int32_t index, int32_t value);
VXK_API int16_t VXK_SetVaryCountListEntry(int32_t index, int32_t value);
VXK_API int32_t VXK4_GetVaryCountListEntry(int32_t instance, int32_t index);
VXK_API int32_t VXK_GetVaryCountListEntry(int32_t index);
// counts[i] = steps of input i for i < n (0 beyond the list or without one).
VXK_API void VXK4_GetVaryCountList(int32_t instance, int16_t* counts, int16_t n);
VXK_API void VXK_GetVaryCountList(int16_t* counts, int16_t n);

// Defaults of the vary function. Set: a null text keeps the text; a text over 35 characters is refused
// (status 1, nothing stored). Get: every pointer may be null; text needs 36 bytes.
VXK_API int16_t VXK4_SetVaryDefaults(int32_t instance, double low, double high, int16_t type, int16_t steps,
                                     int16_t option, const char* text);
VXK_API int16_t VXK_SetVaryDefaults(double low, double high, int16_t type, int16_t steps, int16_t option,
                                    const char* text);
VXK_API void VXK4_GetVaryDefaults(int32_t instance, double* low, double* high, int16_t* type, int16_t* steps,
                                  int16_t* option, char* text);
VXK_API void VXK_GetVaryDefaults(double* low, double* high, int16_t* type, int16_t* steps, int16_t* option, char* text);

// The multi-way table. Set: 0, or 1 for a count outside 0..1000 (nothing stored). Get: entries (may be
// null) receives count pairs.
VXK_API int16_t VXK4_SetVaryMultis(int32_t instance, const struct VaryMultiPair* entries, int32_t count, int32_t first,
                                   int32_t extra);
VXK_API int16_t VXK_SetVaryMultis(const struct VaryMultiPair* entries, int16_t count, int32_t first, int32_t extra);
VXK_API void VXK4_GetVaryMultis(int32_t instance, struct VaryMultiPair* entries, int32_t* count, int32_t* first,
                                int32_t* extra);
VXK_API void VXK_GetVaryMultis(struct VaryMultiPair* entries, int16_t* count, int32_t* first, int32_t* extra);
// Stores size unless it is -32767; returns the stored size.
VXK_API int32_t VXK4_VaryMultiGroupSize(int32_t instance, int32_t size);
VXK_API int16_t VXK_VaryMultiGroupSize(int16_t size);
// Restarts the combinations.
VXK_API void VXK4_InitVaryMultiTable(int32_t instance);
VXK_API void VXK_InitVaryMultiTable(void);
// The next k-combination of the table's entries in lexicographic order into chosen (k entry indices):
// the number of step combinations it spans, or -1 when there is none.
VXK_API int32_t VXK4_IncVaryMultiTable(int32_t instance, int32_t* chosen);
VXK_API int16_t VXK_IncVaryMultiTable(int16_t* chosen);
// The input numbers varied together in recalculation recalc of the given table (groupSize of them), or -1s
// when recalc lies before firstRecalc or beyond the last combination. The instance's table is not touched.
VXK_API void VXK4_GetUsedVaryMultis(int32_t instance, int32_t recalc, int32_t firstRecalc,
                                    const struct VaryMultiPair* entries, int32_t count, int32_t groupSize,
                                    int32_t* inputs);
VXK_API void VXK_GetUsedVaryMultis(int32_t recalc, int32_t firstRecalc, const struct VaryMultiPair* entries,
                                   int16_t count, int16_t groupSize, int16_t* inputs);
// Stores value unless it is 2; returns the flag (1 while a call of a "Multi" function is dispatched).
VXK_API int16_t VXK4_IsMultiFunc(int32_t instance, int16_t value);
VXK_API int16_t VXK_IsMultiFunc(int16_t value);
