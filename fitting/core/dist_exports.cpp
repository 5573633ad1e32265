// The exports of distribution objects.
#include <new>

#include "dist_object.h"
#include "handles.h"

using namespace tailrix;

namespace {

// Getters that return a double have no separate status, so a handle that resolves to nothing makes
// them return the invalid-pointer code, -3042, as the value.
constexpr double kNullHandleValue = TAILRIX_INVALID_POINTER;

DistObject* Dist(int32_t handle) { return DistributionOfHandle(handle); }

}  // namespace

// Sets the caller's handle to 0 before anything can fail, so after a failed allocation or
// registration it holds 0 and no object is left behind.
int16_t DistNew(int32_t* handle) {
  if (handle == nullptr) return TAILRIX_INVALID_POINTER;
  *handle = 0;
  auto* object = new (std::nothrow) DistObject;
  if (object == nullptr) return TAILRIX_UNKNOWN_ERROR;
  *handle = RegisterObject(ObjectKind::Distribution, object, object);
  // Without a handle nothing else could reach the object, so it is destroyed here.
  if (*handle == 0) {
    delete object;
    return TAILRIX_UNKNOWN_ERROR;
  }
  return 0;
}

int16_t DistFree(int32_t handle) {
  // The lookup names the kind because the cast to DistObject is right only for an object
  // registered as a Distribution, as DistNew does.
  auto* object = static_cast<DistObject*>(ObjectOfHandle(handle, ObjectKind::Distribution));
  if (object == nullptr) return TAILRIX_INVALID_POINTER;
  // The handle is withdrawn before the object is destroyed, so it does not stay registered for
  // freed memory.
  ReleaseHandle(handle);
  delete object;
  return 0;
}

int16_t DistCopy(int32_t destination, int32_t source) {
  DistObject* to = Dist(destination);
  DistObject* from = Dist(source);
  // Both handles are resolved before anything is written, so a bad source leaves the destination
  // as it was.
  if (to == nullptr || from == nullptr) return TAILRIX_INVALID_POINTER;
  to->Assign(*from);
  return 0;
}

int16_t DistDefault(int32_t handle, int32_t id) {
  DistObject* object = Dist(handle);
  if (object == nullptr) return TAILRIX_INVALID_POINTER;
  // The range is tested on the full 32-bit id, since narrowing can produce a valid one: 65537
  // becomes 1. The object is reset even when the id is refused, and the caller still gets the
  // error.
  if (id < kFirstDistributionId || id > kLastDistributionId) {
    object->SetDefaults(static_cast<int16_t>(id));
    return TAILRIX_INVALID_DISTRIBUTION_TYPE;
  }
  return object->SetDefaults(static_cast<int16_t>(id));
}

// Changes the id alone: arguments, limits and tables keep their values, and an id outside 1..37 is
// accepted here and reported once the density library is needed.
int16_t DistSetID(int32_t handle, int16_t id) {
  DistObject* object = Dist(handle);
  if (object == nullptr) return TAILRIX_INVALID_POINTER;
  object->id = id;
  return 0;
}

int16_t DistGetID(int32_t handle) {
  DistObject* object = Dist(handle);
  // 0 lies outside the ids 1..37 and so stands for a bad handle here, though a new object also has
  // id 0 until one is set.
  return object ? object->id : 0;
}

// Three answers are possible: 1, 0 or the negative invalid-pointer code, so a caller must compare
// with 1 rather than test for nonzero.
int16_t DistIsDiscrete(int32_t handle) {
  DistObject* object = Dist(handle);
  if (object == nullptr) return TAILRIX_INVALID_POINTER;
  return object->IdIsDiscrete() ? 1 : 0;
}

int16_t PDFDistIsDiscrete(int16_t id) { return PDFIdIsDiscrete(id) ? 1 : 0; }

double DistGetArg(int32_t handle, int16_t index) {
  DistObject* object = Dist(handle);
  if (object == nullptr) return kNullHandleValue;
  if (index < 0 || index > 4) return NotAvailableValue;
  return object->arguments[index];
}

int16_t DistSetArg(int32_t handle, int16_t index, double value) {
  DistObject* object = Dist(handle);
  if (object == nullptr) return TAILRIX_INVALID_POINTER;
  if (index < 0 || index > 4) return TAILRIX_INVALID_ARGUMENT_INDEX;
  object->arguments[index] = value;
  return 0;
}

int16_t DistGetArgs(int32_t handle, double* arguments5) {
  DistObject* object = Dist(handle);
  if (object == nullptr || arguments5 == nullptr) return TAILRIX_INVALID_POINTER;
  for (int i = 0; i < 5; ++i) arguments5[i] = object->arguments[i];
  return 0;
}

int16_t DistSetArgs(int32_t handle, const double* arguments5) {
  DistObject* object = Dist(handle);
  if (object == nullptr || arguments5 == nullptr) return TAILRIX_INVALID_POINTER;
  for (int i = 0; i < 5; ++i) object->arguments[i] = arguments5[i];
  return 0;
}

double DistGetShiftFactor(int32_t handle) {
  DistObject* object = Dist(handle);
  return object ? object->shift : kNullHandleValue;
}

int16_t DistSetShiftFactor(int32_t handle, double shift) {
  DistObject* object = Dist(handle);
  if (object == nullptr) return TAILRIX_INVALID_POINTER;
  object->shift = shift;
  return 0;
}

int16_t DistGetTruncationMin(int32_t handle, double* minimum) {
  DistObject* object = Dist(handle);
  if (object == nullptr || minimum == nullptr) return TAILRIX_INVALID_POINTER;
  *minimum = object->truncationMin;
  return 0;
}

int16_t DistGetTruncationMax(int32_t handle, double* maximum) {
  DistObject* object = Dist(handle);
  if (object == nullptr || maximum == nullptr) return TAILRIX_INVALID_POINTER;
  *maximum = object->truncationMax;
  return 0;
}

int16_t DistSetTruncationMin(int32_t handle, double minimum) {
  DistObject* object = Dist(handle);
  if (object == nullptr) return TAILRIX_INVALID_POINTER;
  object->truncationMin = minimum;
  return 0;
}

int16_t DistSetTruncationMax(int32_t handle, double maximum) {
  DistObject* object = Dist(handle);
  if (object == nullptr) return TAILRIX_INVALID_POINTER;
  object->truncationMax = maximum;
  return 0;
}

int16_t DistGetTableSize(int32_t handle, int16_t which, int16_t* count) {
  DistObject* object = Dist(handle);
  if (object == nullptr || count == nullptr) return TAILRIX_INVALID_POINTER;
  *count = static_cast<int16_t>(object->tables[which == 0 ? 0 : 1].size());
  return 0;
}

int16_t DistGetTable(int32_t handle, int16_t which, double* out) {
  DistObject* object = Dist(handle);
  if (object == nullptr) return TAILRIX_INVALID_POINTER;
  const auto& table = object->tables[which == 0 ? 0 : 1];
  // The caller provides room for as many values as DistGetTableSize reports; a null buffer is
  // accepted only when there is nothing to copy.
  if (!table.empty() && out == nullptr) return TAILRIX_INVALID_POINTER;
  for (std::size_t i = 0; i < table.size(); ++i) out[i] = table[i];
  return 0;
}

int16_t DistSetTable(int32_t handle, int32_t which, int16_t count, const double* values) {
  DistObject* object = Dist(handle);
  if (object == nullptr) return TAILRIX_INVALID_POINTER;
  // A count below 1 or null values empties the table and still returns 0.
  return object->ReplaceTable(which == 0 ? 0 : 1, count, values);
}

int16_t DistCheckArgs(int32_t handle, double x) {
  DistObject* object = Dist(handle);
  if (object == nullptr) return TAILRIX_INVALID_POINTER;
  // Passing the not-available marker as x skips the trial evaluations at x.
  return object->Check(x);
}

int16_t DistGetStats(int32_t handle, DistStatsRecord* record) {
  DistObject* object = Dist(handle);
  if (object == nullptr || record == nullptr) return TAILRIX_INVALID_POINTER;
  return object->Stats(*record);
}

double DistXToY(int32_t handle, double x) {
  DistObject* object = Dist(handle);
  return object ? object->Density(x) : kNullHandleValue;
}

double DistXToP(int32_t handle, double x) {
  DistObject* object = Dist(handle);
  return object ? object->Cumulative(x) : kNullHandleValue;
}

double DistPToX(int32_t handle, double p) {
  DistObject* object = Dist(handle);
  return object ? object->Inverse(p) : kNullHandleValue;
}

int16_t DistGenerate(int32_t handle, int16_t kind, int16_t counted, int32_t count, int32_t seed, double* out,
                     int32_t* outCount) {
  DistObject* object = Dist(handle);
  if (object == nullptr) return TAILRIX_INVALID_POINTER;
  return object->GenerateValues(kind, counted, count, seed, out, outCount);
}
