/*
 * Exports the error and filtered-value checks for double and float, turning each bool into 1 or 0
 * for callers.
 */
#include "vxk/value_markers.h"

VXK_API int32_t VXK4_DoubleIsError(double value) { return vxk::isErrorValue(value) ? 1 : 0; }
VXK_API int32_t VXK4_FloatIsError(float value) { return vxk::isErrorValue(value) ? 1 : 0; }
VXK_API int32_t VXK4_DoubleIsFiltered(double value) { return vxk::isFilteredValue(value) ? 1 : 0; }
VXK_API int32_t VXK4_FloatIsFiltered(float value) { return vxk::isFilteredValue(value) ? 1 : 0; }
