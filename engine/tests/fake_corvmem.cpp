// An allocator for the engine's failure paths: the real CorvMem.so, except that it refuses blocks of fewer
// than 16 bytes (the instance's small shared tables), so that attaching fails after the record is made.
#include <dlfcn.h>

#include <corvmem/corvmem.h>

namespace {

void* RealLibrary() {
  static void* library = dlopen(REAL_CORVMEM, RTLD_NOW | RTLD_LOCAL);
  return library;
}

template <typename Function>
Function* Real(const char* name) {
  return reinterpret_cast<Function*>(dlsym(RealLibrary(), name));
}

}  // namespace

CorvMemHandle CorvMemAlloc(uint32_t flags, uint32_t size) {
  return size < 16 ? 0 : Real<decltype(::CorvMemAlloc)>("CorvMemAlloc")(flags, size);
}
CorvMemHandle CorvMemReAlloc(CorvMemHandle handle, uint32_t size, uint32_t flags) {
  return Real<decltype(::CorvMemReAlloc)>("CorvMemReAlloc")(handle, size, flags);
}
CorvMemHandle CorvMemFree(CorvMemHandle handle) { return Real<decltype(::CorvMemFree)>("CorvMemFree")(handle); }
void* CorvMemLock(CorvMemHandle handle) { return Real<decltype(::CorvMemLock)>("CorvMemLock")(handle); }
int32_t CorvMemUnlock(CorvMemHandle handle) { return Real<decltype(::CorvMemUnlock)>("CorvMemUnlock")(handle); }
uint32_t CorvMemSize(CorvMemHandle handle) { return Real<decltype(::CorvMemSize)>("CorvMemSize")(handle); }
int32_t CorvMemDisplayMessages(int32_t on) {
  return Real<decltype(::CorvMemDisplayMessages)>("CorvMemDisplayMessages")(on);
}
int32_t CorvMemCheckGuardBytes(int32_t on) {
  return Real<decltype(::CorvMemCheckGuardBytes)>("CorvMemCheckGuardBytes")(on);
}
int32_t CorvMemLogCalls(int32_t on) { return Real<decltype(::CorvMemLogCalls)>("CorvMemLogCalls")(on); }
