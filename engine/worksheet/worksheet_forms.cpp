// The worksheet forms: what the spreadsheet calls from a cell. Each hands its arguments to the walker with
// its family's pattern and plain entry point.
#include <vexa/xll/xloper.h>

#include "argument_walker.h"
#include "vxk/correlation.h"
#include "vxk/distributions.h"
#include "vxk/export.h"

namespace {

using vxk::ArgumentPattern;

// Erases the function's type so that families with different signatures fit the walker's one
// parameter. From here on the pattern is the only record of the signature, and the compiler cannot
// check that the two agree.
template <typename Function>
vxk::PlainForm Plain(Function* function) {
  // A function pointer cast this way must be cast back to the function's own type before the call;
  // calling it through another type is undefined.
  return reinterpret_cast<vxk::PlainForm>(function);
}

}  // namespace

// ARGSn declares the parameters and LISTn names them in the same order, so the two must grow
// together. WORKSHEET_FORM pastes its count onto both names, which is why the count has to be a
// literal number with a pair defined here.
#define ARGS9 XLOPER *a0, XLOPER *a1, XLOPER *a2, XLOPER *a3, XLOPER *a4, XLOPER *a5, XLOPER *a6, XLOPER *a7, XLOPER *a8
#define LIST9 a0, a1, a2, a3, a4, a5, a6, a7, a8
#define ARGS10 ARGS9, XLOPER* a9
#define LIST10 LIST9, a9
#define ARGS11 ARGS10, XLOPER* a10
#define LIST11 LIST10, a10
#define ARGS12 ARGS11, XLOPER* a11
#define LIST12 LIST11, a11
#define ARGS13 ARGS12, XLOPER* a12
#define LIST13 LIST12, a12
// A second chain for the forms without property functions, which take their parameters + 2: T
// needs 1 + 2 = 3, TN, AI and NA need 2 + 2 = 4, and NNNIIT needs 6 + 2 = 8.
#define ARGS3 XLOPER *a0, XLOPER *a1, XLOPER *a2
#define LIST3 a0, a1, a2
#define ARGS4 ARGS3, XLOPER* a3
#define LIST4 LIST3, a3
#define ARGS8 ARGS4, XLOPER *a4, XLOPER *a5, XLOPER *a6, XLOPER *a7
#define LIST8 LIST4, a4, a5, a6, a7

// A worksheet form with `n` arguments (instance id, call index, parameters and, for the distributions,
// six property functions).
#define WORKSHEET_FORM(name, plain, pattern, properties, n)                                            \
  VXK_API XLOPER* name##_3(ARGS##n) {                                                                  \
    XLOPER* arguments[] = {LIST##n};                                                                   \
    return vxk::WalkWorksheetArguments(ArgumentPattern::pattern, Plain(plain), properties, arguments); \
  }

// The suffix is the number of parameters and the last number is that + 2 + 6, so 1 gives 9 and 5
// gives 13. The walker receives the array without its length, so this count must match what the
// pattern and the properties flag imply.
#define DISTRIBUTION_1(name, pattern) WORKSHEET_FORM(name, &::name, pattern, true, 9)
#define DISTRIBUTION_2(name, pattern) WORKSHEET_FORM(name, &::name, pattern, true, 10)
#define DISTRIBUTION_3(name, pattern) WORKSHEET_FORM(name, &::name, pattern, true, 11)
#define DISTRIBUTION_4(name, pattern) WORKSHEET_FORM(name, &::name, pattern, true, 12)
#define DISTRIBUTION_5(name, pattern) WORKSHEET_FORM(name, &::name, pattern, true, 13)

// The suffix must equal the number of letters in the pattern, where an array counts as one
// parameter: Histogrm with NNA takes 3, Discrete with AA takes 2.
DISTRIBUTION_1(Erf, N)
DISTRIBUTION_1(Expon, N)
DISTRIBUTION_1(Geomet, N)
DISTRIBUTION_1(Poisson, N)
DISTRIBUTION_1(Rayleigh, N)
DISTRIBUTION_2(Beta, NN)
DISTRIBUTION_2(Extvalue, NN)
DISTRIBUTION_2(Gamma, NN)
DISTRIBUTION_2(IntUniform, NN)
DISTRIBUTION_2(Invgauss, NN)
DISTRIBUTION_2(Logistic, NN)
DISTRIBUTION_2(Lognorm, NN)
DISTRIBUTION_2(Lognorm2, NN)
DISTRIBUTION_2(Normal, NN)
DISTRIBUTION_2(Pareto, NN)
DISTRIBUTION_2(Pareto2, NN)
DISTRIBUTION_2(Pearson5, NN)
DISTRIBUTION_2(Uniform, NN)
DISTRIBUTION_2(Weibull, NN)
DISTRIBUTION_3(Loglogistic, NNN)
DISTRIBUTION_3(Pearson6, NNN)
DISTRIBUTION_3(Pert, NNN)
DISTRIBUTION_3(Texpon, NNN)
DISTRIBUTION_3(Triang, NNN)
DISTRIBUTION_4(BetaGeneral, NNNN)
DISTRIBUTION_4(BetaSubj, NNNN)
DISTRIBUTION_4(Tlognorm, NNNN)
DISTRIBUTION_4(Tnormal, NNNN)
DISTRIBUTION_4(Tpareto2, NNNN)
DISTRIBUTION_1(Duniform, A)
DISTRIBUTION_1(Simtable, A)
DISTRIBUTION_1(Chisq, I)
DISTRIBUTION_1(Student, I)
DISTRIBUTION_3(Hypergeo, III)
DISTRIBUTION_2(Binomial, IN)
DISTRIBUTION_2(Erlang, IN)
DISTRIBUTION_2(Negbin, IN)
DISTRIBUTION_3(Histogrm, NNA)
DISTRIBUTION_4(Cumul, NNAA)
DISTRIBUTION_4(General, NNAA)
DISTRIBUTION_2(Discrete, AA)
DISTRIBUTION_5(Trigen, NNNNN)

WORKSHEET_FORM(Indep, Indep, T, false, 3)
WORKSHEET_FORM(Indepc, Indepc, T, false, 3)
WORKSHEET_FORM(Dep, Dep, TN, false, 4)
WORKSHEET_FORM(Depc, Depc, TN, false, 4)
WORKSHEET_FORM(Corrmat, Corrmat, AI, false, 4)
WORKSHEET_FORM(Vary, &::Vary, NNNIIT, false, 8)
WORKSHEET_FORM(VaryTable, &::VaryTable, NA, false, 4)
