// The 32-bit handles the exports hand out: numbers into a per-process table of live objects, never
// addresses. A handle names one object until it is released; 0 is never a handle.
#pragma once

#include <cstdint>

namespace tailrix {

struct DistObject;
struct InputDataSet;

enum class ObjectKind { Distribution, InputData, FitResult };

// `distribution` is the object's distribution view: the object itself for a distribution, the
// distribution a fit result begins with. 0 when the table is full.
int32_t RegisterObject(ObjectKind kind, void* object, DistObject* distribution);
// Forgets the handle; the caller frees the object.
void ReleaseHandle(int32_t handle);

// The object of a handle of that kind, or null.
void* ObjectOfHandle(int32_t handle, ObjectKind kind);
// The distribution of a distribution or fit-result handle, or null.
DistObject* DistributionOfHandle(int32_t handle);
InputDataSet* InputOfHandle(int32_t handle);

}  // namespace tailrix
