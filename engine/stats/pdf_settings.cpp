// Settings of the sampling dispatcher's evaluation modes (curve, density), kept in the instance.
#include "instance_table.h"
#include "stats/stats_status.h"
#include "vxk/series_statistics.h"

using namespace vxk;

// The instance argument goes unread: the settings land in the attached instance's state, and with
// none attached nothing is stored and kStatusParameterError comes back.
int16_t VXK4_SetPdfParms(int32_t, double value1, double value2, int16_t pointCount, int16_t curveKind) {
  EngineInstanceState* state = AttachedInstance();
  if (!state) return stats::kStatusParameterError;
  state->pdfValue1 = value1;
  state->pdfValue2 = value2;
  state->pdfPointCount = pointCount;
  state->pdfCurveKind = curveKind;
  return stats::kStatusOk;
}
int16_t VXK_SetPdfParms(int32_t inst, double value1, double value2, int16_t pointCount, int16_t curveKind) {
  return VXK4_SetPdfParms(inst, value1, value2, pointCount, curveKind);
}

// A negative flag only asks: the stored value comes back unchanged, while zero or more replaces it
// first. Without an attached instance the answer is 0, which a stored 0 gives too.
int16_t VXK4_SetSamplePdfFlag(int32_t, int16_t flag) {
  EngineInstanceState* state = AttachedInstance();
  if (!state) return 0;
  if (flag >= 0) state->samplePdfFlag = flag;
  return state->samplePdfFlag;
}
int16_t VXK_SetSamplePdfFlag(int16_t flag) { return VXK4_SetSamplePdfFlag(0, flag); }
