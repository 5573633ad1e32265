#include "gsf_library.h"

#include <dlfcn.h>

#include <string>

#include "vexa/compound/compound_file.h"

namespace vexa::compound::detail {
namespace {

GsfLibrary load() {
  void* handle = dlopen(VEXA_GSF_LIBRARY, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (!handle) throw CompoundError(ErrorKind::Io, std::string("compound files cannot be used: ") + dlerror());
  GsfLibrary library{};
  // dlsym also finds GLib's entries among libgsf's own dependencies.
#define VEXA_GSF_BIND(name)                                                                                    \
  library.name = reinterpret_cast<decltype(library.name)>(dlsym(handle, #name));                              \
  if (!library.name)                                                                                           \
    throw CompoundError(ErrorKind::Io, "compound files cannot be used: " VEXA_GSF_LIBRARY " has no " #name);
  VEXA_GSF_ENTRIES(VEXA_GSF_BIND)
#undef VEXA_GSF_BIND
  library.gsf_init();
  return library;
}

}  // namespace

const GsfLibrary& gsf() {
  static const GsfLibrary library = load();  // a failed load is tried again at the next use
  return library;
}

}  // namespace vexa::compound::detail
