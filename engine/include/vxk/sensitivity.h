// The engine's sensitivity exports: rank correlation, stepwise regression and significance search.
#pragma once

#include <stdint.h>

#include "vxk/export.h"

// The number of inputs a regression sensitivity uses: max, or [Vexa Defaults] MaxRegressionVars of
// KESTRA.INI (default 200) when max < 0, at most the number of inputs whose samples are kept.
VXK_API int32_t VXK4_SensitivitiesGetNumInputsUsed(int32_t instance, int32_t max);
