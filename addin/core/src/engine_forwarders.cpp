// Worksheet functions of the add-in that hand their arguments to the engine's worksheet forms: the Multi
// twins of the distribution functions.
#include "addin_state.h"
#include "call_excel.h"
#include "engine_binding.h"
#include "exports.h"
#include "vxk/vary_tables.h"

namespace {

// The result points at the add-in's one shared constant; the cast only fits the return type, so
// callers must not write through it.
XLOPER* NotBound() { return const_cast<XLOPER*>(&kestra::Constants().notAvailable); }

template <typename... Arguments>
XLOPER* Forward(kestra::EngineEntry entry, bool multi, Arguments... arguments) {
  // Slots keep their old addresses after an unload, so this test must come before both slot calls
  // below.
  if (!kestra::EngineBound()) return NotBound();
  if (multi) ENGINE(VXK4_IsMultiFunc)(kestra::Addin().engineHandle, 1);
  // The pointer type is built from the arguments passed, so the compiler cannot check their number
  // against the engine's function.
  auto form = reinterpret_cast<XLOPER* (*)(Arguments...)>(kestra::EngineSlot(entry));
  return form(arguments...);
}

}  // namespace

// Pn declares a0 to a(n-1) and Ln passes them on, each pair extending the one before; TWIN pastes
// its number onto P and L, so it must be a literal from 9 to 13.
#define P9 XLOPER *a0, XLOPER *a1, XLOPER *a2, XLOPER *a3, XLOPER *a4, XLOPER *a5, XLOPER *a6, XLOPER *a7, XLOPER *a8
#define L9 a0, a1, a2, a3, a4, a5, a6, a7, a8
#define P10 P9, XLOPER* a9
#define L10 L9, a9
#define P11 P10, XLOPER* a10
#define L11 L10, a10
#define P12 P11, XLOPER* a11
#define L12 L11, a11
#define P13 P12, XLOPER* a12
#define L13 L12, a12

// NormalMulti and the others: the multi-function flag, then the engine's worksheet form.
#define TWIN(name, n) \
  KESTRA_API XLOPER* name##Multi(P##n) { return Forward(kestra::EngineEntry::name##_3, true, L##n); }

// This makes BetaMulti, with a0 to a9, call the Beta_3 slot with ten pointers.
TWIN(Beta, 10)
TWIN(BetaGeneral, 12)
TWIN(BetaSubj, 12)
TWIN(Binomial, 10)
TWIN(Chisq, 9)
TWIN(Cumul, 12)
TWIN(Discrete, 10)
TWIN(Duniform, 9)
TWIN(Erf, 9)
TWIN(Erlang, 10)
TWIN(Expon, 9)
TWIN(Extvalue, 10)
TWIN(Gamma, 10)
TWIN(General, 12)
TWIN(Geomet, 9)
TWIN(Histogrm, 11)
TWIN(Hypergeo, 11)
TWIN(IntUniform, 10)
TWIN(Invgauss, 10)
TWIN(Logistic, 10)
TWIN(Loglogistic, 11)
TWIN(Lognorm, 10)
TWIN(Lognorm2, 10)
TWIN(Negbin, 10)
TWIN(Normal, 10)
TWIN(Pareto, 10)
TWIN(Pareto2, 10)
TWIN(Pearson5, 10)
TWIN(Pearson6, 11)
TWIN(Pert, 11)
TWIN(Poisson, 9)
TWIN(Rayleigh, 9)
TWIN(Student, 9)
TWIN(Texpon, 11)
TWIN(Tlognorm, 12)
TWIN(Tnormal, 12)
TWIN(Tpareto2, 12)
TWIN(Triang, 11)
TWIN(Trigen, 13)
TWIN(Uniform, 10)
TWIN(Weibull, 10)
