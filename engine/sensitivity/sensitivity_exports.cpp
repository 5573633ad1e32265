// Sensitivity exports that need no stored values.
#include "vxk/sensitivity.h"

#include "export_forms.h"
#include "instance_table.h"

int32_t VXK4_SensitivitiesGetNumInputsUsed(int32_t, int32_t max) {
  const vxk::EngineInstanceState* state = vxk::AttachedInstance();
  return state ? vxk::sensitivity::sensitivitiesGetNumInputsUsed(max, state->savedInputCount) : 0;
}
