#define _GNU_SOURCE
/* A small add-in for the tests, in C against the add-in header: registers functions of several type texts
 * and commands at xlAutoOpen (one of them from a second library found by its bare name), follows the
 * host's window events through a hook, and hands the tests its own route to Excel4v. */
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "vexa/xll/xloper.h"

#define EXPORT __attribute__((visibility("default")))

static XLOPER result; /* the value of the last P or R function; static as add-ins keep it */
static char resultText[257];
static XLOPER arrayElements[64];
static double registerIds[32];
static int registerCount;
static void* libraryHandle;
static uintptr_t hook;
static char windowEvents[4096];
static int volatileCalls;
static int autoCloseCalls;
static int autoAddCalls;
static int autoRemoveCalls;
static int freedValues;

static LPXLOPER text(XLOPER* x, char* buffer, const char* value) {
  size_t n = strlen(value);
  if (n > 255) n = 255;
  buffer[0] = (char)n;
  memcpy(buffer + 1, value, n);
  x->val.str = buffer;
  x->xltype = xltypeStr;
  return x;
}

static LPXLOPER resultString(const char* value) { return text(&result, resultText, value); }

/* REGISTER with all 30 arguments: module, procedure, type, name, argument text, macro type, category,
 * shortcut, help topic (missing), function help and 20 argument helps. */
static void registerRow(const char* module, const char* procedure, const char* type, const char* name, int macroType) {
  static char texts[10][257];
  XLOPER opers[30];
  LPXLOPER args[30];
  text(&opers[0], texts[0], module);
  text(&opers[1], texts[1], procedure);
  text(&opers[2], texts[2], type);
  text(&opers[3], texts[3], name);
  text(&opers[4], texts[4], "");
  opers[5].xltype = xltypeInt;
  opers[5].val.w = (int16_t)macroType;
  text(&opers[6], texts[5], "Test");
  text(&opers[7], texts[6], "");
  opers[8].xltype = xltypeMissing;
  text(&opers[9], texts[7], "A function of the test add-in");
  for (int i = 10; i < 30; ++i) text(&opers[i], texts[8], "");
  for (int i = 0; i < 30; ++i) args[i] = &opers[i];
  XLOPER id;
  if (Excel4v(xlfRegister, &id, 30, args) == xlretSuccess && id.xltype == xltypeNum && registerCount < 32)
    registerIds[registerCount++] = id.val.num;
}

/* ---------------------------------------------------------------- worksheet functions */

EXPORT double TestAdd(double a, double b) { return a + b; }

/* I, J, H, A and C arguments, J result: a weighted sum that shows each argument arrived in its place. */
EXPORT int32_t TestMix(int16_t i, int32_t j, uint16_t h, int16_t a, const char* c) {
  return i + 10 * j + 100 * h + 1000 * (a != 0) + 10000 * (int32_t)strlen(c);
}

/* Ten doubles and ten integers, alternating: more than the registers hold, so some go to the stack. */
EXPORT double TestMany(double d1, int32_t j1, double d2, int32_t j2, double d3, int32_t j3, double d4, int32_t j4,
                       double d5, int32_t j5, double d6, int32_t j6, double d7, int32_t j7, double d8, int32_t j8,
                       double d9, int32_t j9, double d10, int32_t j10) {
  double d[] = {d1, d2, d3, d4, d5, d6, d7, d8, d9, d10};
  int32_t j[] = {j1, j2, j3, j4, j5, j6, j7, j8, j9, j10};
  double sum = 0;
  for (int k = 0; k < 10; ++k) sum += (k + 1) * d[k] + (k + 1) * 100.0 * j[k];
  return sum;
}

EXPORT const char* TestConcat(const char* a, const char* b) {
  snprintf(resultText, sizeof resultText, "%s%s", a, b);
  return resultText;
}

/* F: the text changed in place; the length as I. */
EXPORT int16_t TestUpper(char* s) {
  for (char* p = s; *p; ++p)
    if (*p >= 'a' && *p <= 'z') *p = (char)(*p - 'a' + 'A');
  return (int16_t)strlen(s);
}

/* What an XLOPER holds, as text. */
static void describeInto(char* buffer, size_t size, LPXLOPER x) {
  switch (x->xltype & xltypeMask) {
    case xltypeNum: snprintf(buffer, size, "num:%g", x->val.num); break;
    case xltypeStr: snprintf(buffer, size, "str:%.*s", (unsigned char)x->val.str[0], x->val.str + 1); break;
    case xltypeBool: snprintf(buffer, size, "bool:%d", x->val.xbool); break;
    case xltypeErr: snprintf(buffer, size, "err:%d", x->val.err); break;
    case xltypeNil: snprintf(buffer, size, "nil"); break;
    case xltypeMissing: snprintf(buffer, size, "missing"); break;
    case xltypeMulti: {
      int n = snprintf(buffer, size, "multi:%dx%d", x->val.array.rows, x->val.array.columns);
      for (int k = 0; k < x->val.array.rows * x->val.array.columns && n < 250; ++k) {
        XLOPER* e = &x->val.array.lparray[k];
        if ((e->xltype & xltypeMask) == xltypeNum)
          n += snprintf(buffer + n, size - n, ",%g", e->val.num);
        else if ((e->xltype & xltypeMask) == xltypeStr)
          n += snprintf(buffer + n, size - n, ",%.*s", (unsigned char)e->val.str[0], e->val.str + 1);
        else
          n += snprintf(buffer + n, size - n, ",t%d", e->xltype & xltypeMask);
      }
      break;
    }
    case xltypeSRef: {
      XLREF* r = &x->val.sref.ref;
      snprintf(buffer, size, "sref:%d-%d,%d-%d", r->rwFirst, r->rwLast, r->colFirst, r->colLast);
      break;
    }
    case xltypeRef: {
      XLREF* r = &x->val.mref.lpmref->reftbl[0];
      snprintf(buffer, size, "ref:%d:%d-%d,%d-%d", x->val.mref.lpmref->count, r->rwFirst, r->rwLast, r->colFirst,
               r->colLast);
      break;
    }
    default: snprintf(buffer, size, "type:%d", x->xltype); break;
  }
}

/* P: what arrived, as text. */
EXPORT LPXLOPER TestDescribe(LPXLOPER x) {
  char buffer[300];
  describeInto(buffer, sizeof buffer, x);
  return resultString(buffer);
}

/* P, P and P: what each argument holds, as TestDescribe tells it, joined by "|". Then it writes over its
 * numbers, its texts' first characters and its arrays' elements and types, as a careless add-in may: each
 * call must still get what its formula and its cells hold. */
EXPORT LPXLOPER TestDescribeAll(LPXLOPER a, LPXLOPER b, LPXLOPER c) {
  char buffer[3][300];
  LPXLOPER args[3] = {a, b, c};
  char joined[3 * 300 + 3];
  for (int k = 0; k < 3; ++k) describeInto(buffer[k], sizeof buffer[k], args[k]);
  snprintf(joined, sizeof joined, "%s|%s|%s", buffer[0], buffer[1], buffer[2]);
  for (int k = 0; k < 3; ++k) {
    LPXLOPER x = args[k];
    if ((x->xltype & xltypeMask) == xltypeNum) x->val.num = -1;
    if ((x->xltype & xltypeMask) == xltypeStr && x->val.str[0] > 0) x->val.str[1] = '#';
    if ((x->xltype & xltypeMask) != xltypeMulti) continue;
    for (int e = 0; e < x->val.array.rows * x->val.array.columns; ++e) {
      x->val.array.lparray[e].xltype = xltypeNum;
      x->val.array.lparray[e].val.num = -1;
    }
    x->val.array.rows = 1;
    x->xltype = xltypeNil;
  }
  return resultString(joined);
}

/* P: where an array argument's elements lie (0 for anything else), which a call site keeps from call to
 * call. */
EXPORT double TestArrayAddress(LPXLOPER x) {
  return (x->xltype & xltypeMask) == xltypeMulti ? (double)(uintptr_t)x->val.array.lparray : 0;
}

/* P, P and B arguments: a + 10 b + 100 c, b counting 1000 when omitted and 2000 when not a number; #VALUE!
 * unless a is a number. Then it writes over its first argument and over b's type, as a careless add-in may:
 * each call must still get what its cells hold. */
EXPORT LPXLOPER TestWeigh(LPXLOPER a, LPXLOPER b, double c) {
  int bType = b->xltype & xltypeMask;
  if ((a->xltype & xltypeMask) != xltypeNum) {
    result.xltype = xltypeErr;
    result.val.err = xlerrValue;
    return &result;
  }
  result.xltype = xltypeNum;
  result.val.num = a->val.num + 10 * (bType == xltypeNum ? b->val.num : bType == xltypeMissing ? 1000 : 2000) + 100 * c;
  a->val.num = -1;
  b->xltype = xltypeNil;
  return &result;
}

/* J, I, P, H and A: its integers and p's number as text, "-" for a p that is no number. Then it writes over
 * p, so that each call must give p again, a constant of its formula too. */
EXPORT LPXLOPER TestIntegers(int32_t j, int16_t i, LPXLOPER p, uint16_t h, int16_t a) {
  char buffer[128];
  if ((p->xltype & xltypeMask) == xltypeNum)
    snprintf(buffer, sizeof buffer, "%d|%d|%g|%u|%d", (int)j, (int)i, p->val.num, (unsigned)h, (int)a);
  else
    snprintf(buffer, sizeof buffer, "%d|%d|-|%u|%d", (int)j, (int)i, (unsigned)h, (int)a);
  p->val.num = -1;
  return resultString(buffer);
}

/* P: where its argument lies, which a call site keeps from call to call. */
EXPORT double TestArgumentAddress(LPXLOPER x) { return (double)(uintptr_t)x; }

/* R result: the reference it was given, which the cell shows as a value. */
EXPORT LPXLOPER TestSame(LPXLOPER x) {
  result = *x;
  return &result;
}

EXPORT int32_t TestVolatile(void) { return ++volatileCalls; }

/* Drops the registration whose id it is given, from inside a calculation; 1 when it was dropped. */
EXPORT int32_t TestUnregister(double id) {
  XLOPER x, dropped;
  x.xltype = xltypeNum;
  x.val.num = id;
  if (Excel4(xlfUnregister, &dropped, 1, &x) != xlretSuccess) return 0;
  return dropped.xltype == xltypeBool && dropped.val.xbool;
}

/* The calling cell, as REFTEXT gives it. */
EXPORT LPXLOPER TestCaller(void) {
  XLOPER caller, a1, reftext;
  if (Excel4(xlfCaller, &caller, 0) != xlretSuccess) return resultString("no caller");
  a1.xltype = xltypeBool;
  a1.val.xbool = 1;
  Excel4(xlfReftext, &reftext, 2, &caller, &a1);
  Excel4(xlFree, 0, 1, &caller);
  if ((reftext.xltype & xltypeMask) != xltypeStr) return resultString("no text");
  snprintf(resultText + 1, 256, "%.*s", (unsigned char)reftext.val.str[0], reftext.val.str + 1);
  resultText[0] = (char)strlen(resultText + 1);
  Excel4(xlFree, 0, 1, &reftext);
  result.val.str = resultText;
  result.xltype = xltypeStr;
  return &result;
}

/* The calling cell as TestCaller gives it, asked after a nested call of TestCaller through xlUDF. */
EXPORT LPXLOPER TestCallerAfterNested(void) {
  static char name[16];
  XLOPER function, nested;
  if (Excel4(xlUDF, &nested, 1, text(&function, name, "TestCaller")) == xlretSuccess) Excel4(xlFree, 0, 1, &nested);
  return TestCaller();
}

/* 1 + the number in column E of row `row` (from 1) of the calling sheet, read through the host. */
EXPORT LPXLOPER TestPeek(int32_t row) {
  XLOPER cell, type, number;
  cell.xltype = xltypeSRef;
  cell.val.sref.count = 1;
  cell.val.sref.ref.rwFirst = cell.val.sref.ref.rwLast = (uint16_t)(row - 1);
  cell.val.sref.ref.colFirst = cell.val.sref.ref.colLast = 4;
  type.xltype = xltypeInt;
  type.val.w = xltypeNum;
  if (Excel4(xlCoerce, &number, 2, &cell, &type) != xlretSuccess || number.xltype != xltypeNum) {
    result.xltype = xltypeErr;
    result.val.err = xlerrValue;
    return &result;
  }
  result.xltype = xltypeNum;
  result.val.num = number.val.num + 1;
  return &result;
}

/* A rows x columns array of 10 * row + column. */
EXPORT LPXLOPER TestArray(int32_t rows, int32_t columns) {
  if (rows < 1 || columns < 1 || rows * columns > 64) {
    result.xltype = xltypeErr;
    result.val.err = xlerrValue;
    return &result;
  }
  for (int k = 0; k < rows * columns; ++k) {
    arrayElements[k].xltype = xltypeNum;
    arrayElements[k].val.num = 10 * (k / columns) + k % columns;
  }
  result.xltype = xltypeMulti;
  result.val.array.lparray = arrayElements;
  result.val.array.rows = (uint16_t)rows;
  result.val.array.columns = (uint16_t)columns;
  return &result;
}

/* A value the add-in owns and frees through xlAutoFree. */
EXPORT LPXLOPER TestOwned(void) {
  result.xltype = xltypeNum | xlbitDLLFree;
  result.val.num = 7;
  return &result;
}

EXPORT void xlAutoFree(LPXLOPER x) {
  (void)x;
  ++freedValues;
}

static int32_t commandRuns = 0;

/* How often TestCommand ran. */
EXPORT int32_t TestCommandRuns(void) { return commandRuns; }

/* A command: shows its argument in the status bar and gives it back doubled. */
EXPORT int32_t TestCommand(int32_t n) {
  char buffer[257];
  ++commandRuns;
  XLOPER show, message;
  show.xltype = xltypeBool;
  show.val.xbool = 1;
  snprintf(buffer + 1, 256, "command %d", n);
  buffer[0] = (char)strlen(buffer + 1);
  message.xltype = xltypeStr;
  message.val.str = buffer;
  Excel4(xlcMessage, 0, 2, &show, &message);
  return 2 * n;
}

/* ---------------------------------------------------------------- window hook */

static intptr_t followWindows(int code, uintptr_t wParam, intptr_t lParam) {
  (void)code;
  (void)wParam;
  const CWPSTRUCT* m = (const CWPSTRUCT*)lParam;
  size_t used = strlen(windowEvents);
  if (used > sizeof windowEvents - 300) return 0;
  switch (m->message) {
    case WM_CREATE: snprintf(windowEvents + used, sizeof windowEvents - used, "create;"); break;
    case WM_SETTEXT:
      snprintf(windowEvents + used, sizeof windowEvents - used, "title:%s;", (const char*)m->lParam);
      break;
    case WM_DESTROY: snprintf(windowEvents + used, sizeof windowEvents - used, "destroy;"); break;
    default: break;
  }
  return 0;
}

/* ---------------------------------------------------------------- what the tests read */

EXPORT const char* TestWindowEvents(void) { return windowEvents; }
EXPORT void TestClearWindowEvents(void) { windowEvents[0] = 0; }
EXPORT int TestVolatileCalls(void) { return volatileCalls; }
EXPORT int TestAutoCalls(int which) {
  return which == 0 ? autoCloseCalls : which == 1 ? autoAddCalls : which == 2 ? autoRemoveCalls : freedValues;
}
/* A worksheet function that the add-in also takes directly where its arguments are constants: x divided by
 * the divisor; #VALUE! for an x not a number, #DIV/0! for a divisor of 0, a NaN for -1. Calls one after
 * another are taken together, up to a divisor of 0 and at most runLimit of them (all for -1). */
static int directTakes, directRecords, directDeclines, runTakes, runLimit = -1;
static double halved(int32_t divisor, double x) { return divisor == -1 ? 0.0 / 0.0 : x / divisor; }
EXPORT LPXLOPER TestHalve(int32_t divisor, LPXLOPER x) {
  if (x->xltype != xltypeNum) {
    result.xltype = xltypeErr;
    result.val.err = xlerrValue;
  } else if (divisor == 0) {
    result.xltype = xltypeErr;
    result.val.err = xlerrDiv0;
  } else {
    result.xltype = xltypeNum;
    result.val.num = halved(divisor, x->val.num);
  }
  return &result;
}
struct HalveRecord {
  int32_t divisor;
  double x;
};
static int takeHalve(void* record, double* number) {
  const struct HalveRecord* r = record;
  if (directDeclines) return VEXA_DIRECT_DECLINED;
  ++directTakes;
  if (r->divisor == 0) return xlerrDiv0;
  *number = halved(r->divisor, r->x);
  return 0;
}
static int takeHalveRun(void* const* records, int count, double* numbers) {
  int i = 0;
  for (; i < count && i != runLimit && !directDeclines; ++i) {
    const struct HalveRecord* r = records[i];
    if (r->divisor == 0) break;
    numbers[i] = halved(r->divisor, r->x);
  }
  directTakes += i;
  runTakes += i;
  return i;
}
static void releaseHalve(void* record) {
  free(record);
  --directRecords;
}
EXPORT int VexaPrepareDirectCall(const void* procedure, const uint64_t* words, int count, VexaDirectCall* call) {
  if (procedure != (const void*)&TestHalve || count != 2) return 0;
  const XLOPER* x = (const XLOPER*)(uintptr_t)words[1];
  if (x->xltype != xltypeNum) return 0;
  struct HalveRecord* r = malloc(sizeof *r);
  if (!r) return 0;
  ++directRecords;
  r->divisor = (int32_t)words[0];
  r->x = x->val.num;
  call->take = takeHalve;
  call->release = releaseHalve;
  call->record = r;
  call->takeRun = takeHalveRun;
  return 1;
}
/* 0: the direct calls taken so far; 1: the records held; 2 sets whether each direct call declines; 3: those
 * taken together so far; 4 sets the most a run takes. */
EXPORT int TestDirectCalls(int which, int value) {
  if (which == 2) directDeclines = value;
  if (which == 4) runLimit = value;
  return which == 0 ? directTakes : which == 3 ? runTakes : directRecords;
}

/* The add-in's own route to the host. */
EXPORT int TestCallExcel(int xlfn, LPXLOPER res, int count, LPXLOPER* args) { return Excel4v(xlfn, res, count, args); }

/* ---------------------------------------------------------------- callbacks */

EXPORT int xlAutoOpen(void) {
  XLOPER name;
  const char* module = "TESTADDIN.XLL";
  registerRow(module, "TestAdd", "BBB", "TestAdd", 1);
  registerRow(module, "TestHalve", "PJP", "TestHalve", 1);
  registerRow(module, "TestMix", "JIJHAC", "TestMix", 1);
  registerRow(module, "TestMany", "BBJBJBJBJBJBJBJBJBJBJ", "TestMany", 1);
  registerRow(module, "TestConcat", "CCC", "TestConcat", 1);
  registerRow(module, "TestUpper", "IF", "TestUpper", 1);
  registerRow(module, "TestDescribe", "PP", "TestDescribe", 1);
  registerRow(module, "TestDescribe", "PR", "TestDescribeRef", 0);
  registerRow(module, "TestDescribeAll", "PPPP", "TestDescribeAll", 1);
  registerRow(module, "TestArrayAddress", "BP", "TestArrayAddress", 1);
  registerRow(module, "TestSame", "RR", "TestSame", 1);
  registerRow(module, "TestWeigh", "PPPB", "TestWeigh", 1);
  registerRow(module, "TestIntegers", "PJIPHA", "TestIntegers", 1);
  registerRow(module, "TestArgumentAddress", "BP!", "TestArgumentAddress", 1);
  registerRow(module, "TestVolatile", "J!", "TestVolatile", 1);
  registerRow(module, "TestUnregister", "JB", "TestUnregister", 1);
  registerRow(module, "TestCaller", "P", "TestCaller", 1);
  registerRow(module, "TestCallerAfterNested", "P", "TestCallerAfterNested", 1);
  registerRow(module, "TestArray", "PJJ", "TestArray", 1);
  registerRow(module, "TestPeek", "PJ", "TestPeek", 1);
  registerRow(module, "TestOwned", "P", "TestOwned", 1);
  registerRow(module, "TestCommand", "JJ", "Test.Command", 2);
  registerRow(module, "TestCommandRuns", "J!", "TestCommandRuns", 1);
  /* The second library lies beside the add-in; once loaded, REGISTER finds it by its bare name. */
  if (Excel4(xlGetName, &name, 0) == xlretSuccess && (name.xltype & xltypeMask) == xltypeStr) {
    char path[600];
    int n = (unsigned char)name.val.str[0];
    const char* slash = memrchr(name.val.str + 1, '/', n);
    int dir = slash ? (int)(slash - (name.val.str + 1)) : 0;
    snprintf(path, sizeof path, "%.*s/TESTLIB32.so", dir, name.val.str + 1);
    Excel4(xlFree, 0, 1, &name);
    libraryHandle = dlopen(path, RTLD_NOW);
  }
  registerRow("TESTLIB32.DLL", "LibTwice", "BB", "LibTwice", 1);
  hook = VexaSetWindowsHook(WH_CALLWNDPROC, followWindows);
  return 1;
}

EXPORT int xlAutoClose(void) {
  static const char* names[] = {"TestAdd", "TestMix", "TestMany", "TestConcat", "TestUpper", "TestDescribe"};
  char buffer[257];
  XLOPER x;
  for (size_t k = 0; k < sizeof names / sizeof names[0]; ++k) Excel4(xlfSetName, 0, 1, text(&x, buffer, names[k]));
  for (int k = 0; k < registerCount; ++k) {
    x.xltype = xltypeNum;
    x.val.num = registerIds[k];
    Excel4(xlfUnregister, 0, 1, &x);
  }
  registerCount = 0;
  VexaUnhookWindowsHook(hook);
  if (libraryHandle) dlclose(libraryHandle);
  libraryHandle = 0;
  ++autoCloseCalls;
  return 1;
}

EXPORT int xlAutoAdd(void) {
  ++autoAddCalls;
  return 1;
}

EXPORT int xlAutoRemove(void) {
  ++autoRemoveCalls;
  return 1;
}
