// CorvMem: guarded memory blocks reached by 32-bit handles. A shared block (flag CORVMEM_SHARED) lives in
// the shared sub-heap and its handle can be locked and freed in every process of the user that loads the
// library; a private block lives in the calling process only.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
#define CORVMEM_API extern "C" __attribute__((visibility("default")))
#else
#define CORVMEM_API __attribute__((visibility("default")))
#endif

typedef uint32_t CorvMemHandle;

// Flags of the global-memory style: only these two have an effect, the others are ignored.
#define CORVMEM_SHARED 0x2000u
#define CORVMEM_ZEROINIT 0x40u

CORVMEM_API CorvMemHandle CorvMemAlloc(uint32_t flags, uint32_t size);
CORVMEM_API CorvMemHandle CorvMemReAlloc(CorvMemHandle handle, uint32_t size, uint32_t flags);
CORVMEM_API CorvMemHandle CorvMemFree(CorvMemHandle handle);
CORVMEM_API void* CorvMemLock(CorvMemHandle handle);
CORVMEM_API int32_t CorvMemUnlock(CorvMemHandle handle);
CORVMEM_API uint32_t CorvMemSize(CorvMemHandle handle);
CORVMEM_API int32_t CorvMemDisplayMessages(int32_t on);
CORVMEM_API int32_t CorvMemCheckGuardBytes(int32_t on);
CORVMEM_API int32_t CorvMemLogCalls(int32_t on);
