// The plain forms of the correlation worksheet functions and their small exports.
#include "correlation_functions.h"
#include "instance_table.h"
#include "sampling/result_record.h"
#include "vxk/correlation.h"

using namespace vxk;
using namespace vxk::correlation;

namespace {

// Packs a status into the process's one shared result record as two rows by one column, the status
// above a 0. The next call overwrites it, so a result must be used before another function
// answers.
SampleResultArray* Answer(int16_t status) {
  SampleResultArray& record = ProcessResultRecord();
  SetResultShape(record, 2, 1);
  record.values[0] = status;
  record.values[1] = 0;
  return &record;
}

}  // namespace

// The first argument is ignored here and in the other functions of this group; the evaluations
// find their instance through the attached one.
SampleResultArray* Indep(int32_t, int16_t inputNumber, const char* name) {
  return Answer(IndepEvaluate(inputNumber, name));
}
SampleResultArray* Dep(int32_t, int16_t inputNumber, const char* name, double coefficient) {
  return Answer(DepEvaluate(inputNumber, name, coefficient));
}
// position stays counted from 1 here; CorrmatEvaluate checks it against the matrix and converts
// it.
SampleResultArray* Corrmat(int32_t, int16_t inputNumber, const FloatingPointArray* matrix, int16_t position) {
  return Answer(CorrmatEvaluate(inputNumber, matrix, position));
}
SampleResultArray* Indepc(int32_t, int16_t inputNumber, const char* name) {
  return Answer(IndepcEvaluate(inputNumber, name));
}
SampleResultArray* Depc(int32_t, int16_t inputNumber, const char* name, double coefficient) {
  return Answer(DepcEvaluate(inputNumber, name, coefficient));
}

void VXK4_SetRangeHasBlanks(int32_t, int16_t flag) {
  // With no instance attached the flag is dropped silently.
  if (EngineInstanceState* state = AttachedInstance()) state->rangeHasBlanks = flag;
}
// The form without an instance argument passes 0 for it, which the longer form ignores.
void VXK_SetRangeHasBlanks(int16_t flag) { VXK4_SetRangeHasBlanks(0, flag); }

void VXK4_FreeDepcMemory(int32_t, int16_t keep) { FreeDepcMemory(keep); }
void VXK_FreeDepcMemory(int16_t keep) { VXK4_FreeDepcMemory(0, keep); }
