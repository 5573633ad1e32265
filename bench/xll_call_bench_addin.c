/* The add-in of the registered-function benchmark: volatile functions shaped like the engine's distribution
 * entry points (XLOPER arguments and result), with double arguments, and one that asks for its caller. */
#include <stdint.h>

#include "vexa/xll/xloper.h"

#define EXPORT __attribute__((visibility("default")))

/* Both XLOPER functions return a pointer to this one object, so a result holds only until the next
   call of either. */
static XLOPER result;
/* The seed must not be 0: the shifts and xors in next() would then give 0 for ever. */
static uint64_t state = 88172645463325252ull;

/* Steps the state by three xor-shifts, then scales its top 53 bits by 2^53, which gives a double
   in [0, 1). */
static double next(void) {
  state ^= state << 13;
  state ^= state >> 7;
  state ^= state << 17;
  return (double)(state >> 11) / 9007199254740992.0;
}

/* The draw is centred on the mean: for (10, 2) it lies from 9 up to, but not including, 11. */
EXPORT double BenchDouble(double mean, double spread) { return mean + spread * (next() - 0.5); }

EXPORT LPXLOPER BenchOper(LPXLOPER mean, LPXLOPER spread) {
  result.xltype = xltypeNum;
  result.val.num = mean->val.num + spread->val.num * (next() - 0.5);
  return &result;
}

EXPORT LPXLOPER BenchCaller(LPXLOPER mean) {
  XLOPER caller;
  Excel4(xlfCaller, &caller, 0);
  result.xltype = xltypeNum;
  result.val.num =
      mean->val.num + ((caller.xltype & xltypeMask) == xltypeRef ? caller.val.mref.lpmref->reftbl[0].rwFirst : 0);
  /* The reference inside caller belongs to the host, so it is released only after rwFirst has been
     read from it. */
  Excel4(xlFree, 0, 1, &caller);
  return &result;
}

/* Registers a function under its own procedure name. The strings are counted, not terminated:
   "PPP!" becomes the byte 4 followed by its four characters, so a 64-byte buffer holds at most 63. */
static void registerOne(const char* procedure, const char* type) {
  XLOPER module, proc, text, name;
  char buffers[4][64];
  const char* values[4] = {"XLLBENCH.XLL", procedure, type, procedure};
  XLOPER* opers[4] = {&module, &proc, &text, &name};
  for (int i = 0; i < 4; ++i) {
    int n = 0;
    while (values[i][n]) {
      buffers[i][n + 1] = values[i][n];
      ++n;
    }
    buffers[i][0] = (char)n;
    opers[i]->xltype = xltypeStr;
    opers[i]->val.str = buffers[i];
  }
  XLOPER id;
  Excel4(xlfRegister, &id, 4, &module, &proc, &text, &name);
}

EXPORT int xlAutoOpen(void) {
  /* In the type text the first letter is the result and the rest are the arguments: B a double, P
     an XLOPER, and "!" marks the function volatile. */
  registerOne("BenchDouble", "BBB!");
  registerOne("BenchOper", "PPP!");
  registerOne("BenchCaller", "PP!");
  return 1;
}
