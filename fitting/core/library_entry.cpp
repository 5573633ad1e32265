// Load and unload of TAILRIX.so: the binding of the density library and the engine. The dynamic loader
// cannot be told that a library refuses to load, so after a failed attach the library stays unbound and
// every evaluation that needs the density library fails (see LibrariesBound()).
#include "library_binding.h"

namespace {

__attribute__((constructor)) void ProcessAttach() { tailrix::AttachLibrary(); }

__attribute__((destructor)) void ProcessDetach() { tailrix::UnloadBoundLibraries(); }

}  // namespace
