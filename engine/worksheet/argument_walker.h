// The walker behind every worksheet form of the engine: it takes the property functions out of the
// arguments, recognises the instance id and call index that the add-in writes into managed formulas,
// converts the parameters by the family's pattern, calls the plain entry point and gives one spreadsheet
// value back.
#pragma once

#include <cstdint>

#include <vexa/xll/xloper.h>

namespace vxk {

// Argument patterns (n number, i integer, A array, T text).
enum class ArgumentPattern : int16_t {
  N = 0,        // Erf, Expon, Geomet, Poisson, Rayleigh
  NN = 1,       // Beta, Normal, Uniform ...
  NNN = 2,      // Loglogistic, Pearson6, Pert, Texpon, Triang
  NNNN = 3,     // BetaGeneral, BetaSubj, Tlognorm, Tnormal, Tpareto2
  A = 4,        // Duniform, Simtable
  I = 5,        // Chisq, Student
  III = 6,      // Hypergeo
  IN = 7,       // Binomial, Erlang, Negbin
  NNA = 8,      // Histogrm
  NNAA = 9,     // Cumul, General
  AA = 10,      // Discrete
  NNNNN = 11,   // Trigen
  T = 12,       // Indep, Indepc
  TN = 13,      // Dep, Depc
  AI = 14,      // Corrmat
  NNNIIT = 15,  // Vary
  NA = 16,      // VaryTable
};

// Parameters of a pattern.
int ParameterCount(ArgumentPattern pattern);

// The property-function tags: element 1 of the 1 x 5 arrays the add-in's property functions return.
inline constexpr double kTagName = 1.5376328460001e306;
inline constexpr double kTagCollect = 1.5376328460002e306;
inline constexpr double kTagShift = 1.5376328460003e306;
inline constexpr double kTagTruncate = 1.5376328460004e306;
inline constexpr double kTagLock = 1.5376328460005e306;
inline constexpr double kTagFit = 1.5376328460006e306;
inline constexpr double kTagStress = 1.5376328460012e306;

// The plain entry point of a family, called with (instance handle, call index, converted parameters); its
// exact type follows from the pattern.
using PlainForm = void (*)();

// Walks `arguments` (parameters + 2, plus 6 when property functions are allowed) and returns the
// process's one result value, valid until the next call.
XLOPER* WalkWorksheetArguments(ArgumentPattern pattern, PlainForm plain, bool allowsProperties, XLOPER** arguments);

}  // namespace vxk
