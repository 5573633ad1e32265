/*
 * Holds the one table of library entry points that Tailrix() hands out, filled and cleared as a
 * whole.
 */
#include "fitting_library.h"

#include <vexa/win/library.h>

namespace vxkmodel {
namespace {

FittingLibrary& Binding() {
  static FittingLibrary binding;
  return binding;
}

}  // namespace

const FittingLibrary& Tailrix() { return Binding(); }

void BindFittingLibrary(const vexa::win::Library& library) {
  // Filled aside and copied over last, so a throw on a missing entry leaves the shared table as it
  // was.
  FittingLibrary bound;
#define VXKMODEL_FITTING_BIND(name) bound.name = library.bind<std::remove_pointer_t<decltype(bound.name)>>(#name);
  VXKMODEL_FITTING_ENTRIES(VXKMODEL_FITTING_BIND)
#undef VXKMODEL_FITTING_BIND
  bound.bound = true;
  Binding() = bound;
}

void UnbindFittingLibrary() { Binding() = FittingLibrary{}; }

}  // namespace vxkmodel
