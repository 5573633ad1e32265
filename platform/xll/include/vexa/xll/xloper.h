/* The host's XLL interface, as add-ins see it: the XLOPER value record, the value types, the return codes of
 * Excel4/Excel4v, the numbers of the special functions, macro functions and commands the host answers, and the
 * window hooks through which an add-in follows the host's workbook windows.
 *
 * C-compatible; an add-in includes this header and links libvexa_xll.so, which forwards every call to the host
 * that loaded it. Layout: natural alignment, pointers pointer-sized (an XLOPER is 24 bytes on a 64-bit
 * build); use sizeof, never a fixed size. */
#ifndef VEXA_XLL_XLOPER_H
#define VEXA_XLL_XLOPER_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define VEXA_XLL_API __attribute__((visibility("default")))

/* ------------------------------------------------------------------ values */

/* One rectangle of a sheet: rows 0..65535, columns 0..255, both inclusive. */
typedef struct xlref {
  uint16_t rwFirst;
  uint16_t rwLast;
  uint8_t colFirst;
  uint8_t colLast;
} XLREF;

/* A list of rectangles; `count` entries follow (reftbl is declared with one). */
typedef struct xlmref {
  uint16_t count;
  XLREF reftbl[1];
} XLMREF;

typedef struct xloper XLOPER;
typedef XLOPER* LPXLOPER;

struct xloper {
  union {
    double num;       /* xltypeNum */
    char* str;        /* xltypeStr: str[0] is the length (0..255), the bytes follow, no NUL;
                         xltypeLongStr: a 4-byte little-endian length, the bytes follow, no NUL */
    uint16_t xbool;   /* xltypeBool: 0 or 1 */
    uint16_t err;     /* xltypeErr: xlerrNull ... xlerrNA */
    int16_t w;        /* xltypeInt */
    struct {          /* xltypeSRef: one rectangle of the current sheet */
      uint16_t count; /* always 1 */
      XLREF ref;
    } sref;
    struct { /* xltypeRef: rectangles of the sheet idSheet */
      XLMREF* lpmref;
      uint32_t idSheet;
    } mref;
    struct { /* xltypeMulti: rows x columns values, row by row */
      XLOPER* lparray;
      uint16_t rows;
      uint16_t columns;
    } array;
    struct { /* xltypeFlow: what a command asks of the macro that ran it */
      union {
        int16_t level;
        int16_t tbctrl;
        uint32_t idSheet;
      } valflow;
      uint16_t rw;
      uint8_t col;
      uint8_t xlflow; /* xlflowHalt ... */
    } flow;
  } val;
  uint16_t xltype;
};

/* Value types (xltype, low 12 bits). */
#define xltypeNum 0x0001
#define xltypeStr 0x0002
#define xltypeBool 0x0004
#define xltypeRef 0x0008
#define xltypeErr 0x0010
#define xltypeFlow 0x0020
#define xltypeMulti 0x0040
#define xltypeMissing 0x0080
#define xltypeNil 0x0100
/* A text longer than a counted one holds (a formula runs to 8,192 characters). The host answers it wherever
 * a text of more than 255 bytes would otherwise be cut, and takes it wherever it takes a text; a counted text
 * is never cut short. */
#define xltypeLongStr 0x0200
#define xltypeSRef 0x0400
#define xltypeInt 0x0800
#define xltypeMask 0x0FFF
/* Ownership bits of a value a registered function returns: xlbitXLFree = memory the host gave the add-in
 * (the host frees it once it has read the value); xlbitDLLFree = the add-in's memory (the host hands the
 * value to the add-in's xlAutoFree once it has read it). */
#define xlbitXLFree 0x1000
#define xlbitDLLFree 0x4000

/* Error codes (val.err). */
#define xlerrNull 0
#define xlerrDiv0 7
#define xlerrValue 15
#define xlerrRef 23
#define xlerrName 29
#define xlerrNum 36
#define xlerrNA 42

/* Flow codes (val.flow.xlflow). */
#define xlflowHalt 1
#define xlflowGoto 2
#define xlflowRestart 8
#define xlflowPause 16
#define xlflowResume 64

/* Return codes of Excel4/Excel4v. */
#define xlretSuccess 0
#define xlretAbort 1     /* the user broke off a command (Esc) */
#define xlretInvXlfn 2   /* no such function number */
#define xlretInvCount 4  /* wrong number of arguments */
#define xlretInvXloper 8 /* an argument of the wrong type */
#define xlretStackOvfl 16
#define xlretFailed 32   /* the function failed, or Excel4 was called from another thread than the host's */
#define xlretUncalced 64 /* the value of a cell not yet calculated in this recalculation */

/* ------------------------------------------------------------------ function numbers */

#define xlCommand 0x8000 /* bit of a command's number */
#define xlSpecial 0x4000 /* bit of a special function's number */

/* Special functions. */
#define xlFree (0 | xlSpecial) /* (values ...) frees what the host allocated for results */
#define xlStack (1 | xlSpecial)
#define xlCoerce (2 | xlSpecial)  /* (value [, type mask]) */
#define xlSet (3 | xlSpecial)     /* (reference [, value]) constant values into cells; no value clears */
#define xlSheetId (4 | xlSpecial) /* ([sheet name]) reference carrying the sheet id; none = active sheet */
#define xlSheetNm (5 | xlSpecial) /* (reference) "[Book]Sheet" */
#define xlAbort (6 | xlSpecial)   /* ([retain]) TRUE when Esc is pending; FALSE as argument clears it */
#define xlGetInst (7 | xlSpecial) /* the host's process id */
#define xlGetHwnd (8 | xlSpecial) /* low 16 bits of the main window's handle, as an integer */
#define xlGetName (9 | xlSpecial) /* the calling add-in's file */
#define xlEnableXLMsgs (10 | xlSpecial)
#define xlDisableXLMsgs (11 | xlSpecial)
#define xlUDF 255 /* (macro name or reference, arguments ...) runs a macro or function */

/* Worksheet and macro-sheet functions. */
#define xlfEcho 87    /* ([on]) screen updating; same as xlcEcho */
#define xlfSetName 88 /* (name [, value]) no value deletes the name */
#define xlfCaller 89
#define xlfDocuments 93 /* (type [, match]) 1 workbooks without add-ins, 2 add-ins, 3 all */
#define xlfActiveCell 94
#define xlfGetName 107 /* (name text) the definition, "=Sheet1!$A$1" */
#define xlfNames 122   /* ([document] [, type [, match]]) */
#define xlfIstext 127
#define xlfReftext 146 /* (reference [, a1]) */
#define xlfTextref 147 /* (text [, a1]) a1 missing or FALSE reads R1C1 */
#define xlfRegister 149
#define xlfCancelKey 170      /* ([enable] [, macro]) */
#define xlfGetCell 185        /* (type, [reference]) */
#define xlfGetWorkspace 186   /* (type) */
#define xlfGetWindow 187      /* (type [, window]) */
#define xlfGetDocument 188    /* (type [, name]) */
#define xlfUnregister 201     /* (register id) */
#define xlfFormulaConvert 241 /* (formula, from A1, to A1 [, to reference type [, relative to]]) */
#define xlfEvaluate 257       /* (formula text) */
#define xlfGetWorkbook 268    /* (type [, name]) */

/* Commands. */
#define xlcOpen (1 | xlCommand) /* (file, update links, read only, ...) 10 or 14 arguments */
#define xlcNewWindow (11 | xlCommand)
#define xlcClose (16 | xlCommand) /* closes the active window (the workbook with its last window) */
#define xlcRun (17 | xlCommand)   /* (macro reference or name, arguments ...) */
#define xlcCalculateNow (31 | xlCommand)
#define xlcCalculation (32 | xlCommand) /* (mode) 1 automatic, 2 automatic except tables, 3 manual */
#define xlcFormulaGoto (63 | xlCommand) /* (reference) */
#define xlcFormulaFind (64 | xlCommand) /* (text, in, at, by [, direction [, match case]]) */
#define xlcWorkspace (95 | xlCommand)   /* (.., .., R1C1 [, ...]) */
#define xlcActivate (103 | xlCommand)   /* (window text [, pane]); a sheet name activates that sheet */
#define xlcSelect (109 | xlCommand)     /* (selection [, active cell]) */
#define xlcAppActivate (118 | xlCommand)
#define xlcMessage (122 | xlCommand) /* (show [, text]) the status bar */
#define xlcFormula (133 | xlCommand) /* (formula [, reference]) */
#define xlcEcho (141 | xlCommand)
#define xlcError (165 | xlCommand) /* (mode) macro error checking */
#define xlcAppMinimize (200 | xlCommand)
#define xlcAppMaximize (201 | xlCommand)
#define xlcAppRestore (202 | xlCommand)
#define xlcWorkbookInsert (354 | xlCommand) /* (type) 1 inserts a worksheet into the active workbook */
#define xlcWorkbookHide (383 | xlCommand)   /* (sheet [, very hidden]) */
#define xlcWorkbookDelete (385 | xlCommand) /* (sheet) */
#define xlcWorkbookName (386 | xlCommand)   /* (old sheet name, new sheet name) */

/* ------------------------------------------------------------------ calls into the host */

/* Calls a function of the host: `result` receives its value (may be null), the arguments follow `count`.
 * Values the host allocates in `result` (texts, arrays, references) are given back with xlFree. Only the
 * host's calculation thread may call; from any other thread, and when no host runs, xlretFailed. */
VEXA_XLL_API int Excel4(int xlfn, LPXLOPER result, int count, ...);
VEXA_XLL_API int Excel4v(int xlfn, LPXLOPER result, int count, LPXLOPER args[]);

/* ------------------------------------------------------------------ window hooks */

/* Window messages the host delivers to hooks. */
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_SETFOCUS 0x0007
#define WM_KILLFOCUS 0x0008
#define WM_SETTEXT 0x000C
#define WM_LBUTTONDOWN 0x0201
#define WM_LBUTTONUP 0x0202
#define WM_MOUSEMOVE 0x0200
#define MK_LBUTTON 0x0001
/* The point of a mouse message: x in the low 16 bits, y in the high 16 bits, each signed. */
#define MAKELPARAM(x, y) ((intptr_t)(uint32_t)(((uint32_t)(uint16_t)(x)) | (((uint32_t)(uint16_t)(y)) << 16)))

/* Hook kinds. */
#define WH_GETMESSAGE 3
#define WH_CALLWNDPROC 4

/* A message about to be delivered to a window (WH_CALLWNDPROC). Windows are the window registry's handles
 * (vexa::win). For WM_SETTEXT, lParam points at the new title (NUL-terminated); the window still carries its
 * old title while the hook runs. */
typedef struct {
  intptr_t lParam;
  uintptr_t wParam;
  uint32_t message;
  uint32_t hwnd;
} CWPSTRUCT;

/* A message taken from the host's queue (WH_GETMESSAGE). */
typedef struct {
  uint32_t hwnd;
  uint32_t message;
  uintptr_t wParam;
  intptr_t lParam;
  uint32_t time;
  struct {
    int32_t x;
    int32_t y;
  } pt;
} MSG;

/* A hook procedure: code 0 (HC_ACTION), then for WH_CALLWNDPROC wParam non-zero when the message was sent
 * by this thread and lParam a CWPSTRUCT*, for WH_GETMESSAGE lParam a MSG*. */
typedef intptr_t (*HOOKPROC)(int code, uintptr_t wParam, intptr_t lParam);

/* Installs a hook on the host's calculation thread (the thread of its windows); 0 when no host runs or the
 * kind is unknown. Hooks run newest first, each once per message. */
VEXA_XLL_API uintptr_t VexaSetWindowsHook(int kind, HOOKPROC procedure);
/* Removes a hook; 0 when it was not installed. */
VEXA_XLL_API int VexaUnhookWindowsHook(uintptr_t hook);
/* Posts a message to a window of the host, as PostMessage does. The host takes it off its queue before the
 * call returns: mouse-button messages pass the get-message hooks. 0 when no host runs on this thread or the
 * window is not the host's. */
VEXA_XLL_API int VexaPostMessage(uint32_t hwnd, uint32_t message, uintptr_t wParam, intptr_t lParam);

/* ------------------------------------------------------------------ add-in callbacks */

/* What an add-in exports (C linkage, by these names); all but xlAutoOpen are optional:
 *   int xlAutoOpen(void);        after loading; registers functions
 *   int xlAutoClose(void);       before unloading
 *   int xlAutoAdd(void);         when the add-in joins the host's add-in list
 *   int xlAutoRemove(void);      when it leaves the list
 *   void xlAutoFree(LPXLOPER);   frees a value it returned with xlbitDLLFree */

/* ------------------------------------------------------------------ direct calls

 * A library whose procedures the host calls may also export
 *   int VexaPrepareDirectCall(const void* procedure, const uint64_t* words, int count, VexaDirectCall* call);
 * The host asks it when it prepares a formula's call of `procedure` (the library's registered entry) whose
 * every argument is the formula's own constant and goes by word: `words` holds the `count` arguments as the
 * procedure would receive them (an integer's value, an XLOPER's address), valid during this call only.
 * Non-zero, with `call` filled, when the library can give that call's result without the procedure: the
 * host then calls call->take(call->record, &number) in its place, which gives the very result the
 * procedure would give for those arguments at that moment, and never calls into the host. It answers
 * VEXA_DIRECT_DECLINED where it cannot (the host then calls the procedure as usual), 0 for the number in
 * `number`, or an error code (xlerrValue ...). The host calls call->release(call->record) once, when the
 * formula's call is no longer prepared and the library is still loaded.
 * `takeRun`, when given, takes the calls of `count` records of direct calls with this very takeRun made
 * one after another with nothing between them: in their order, as take(records[i], &numbers[i]) would one
 * by one, stopping before any it leaves to `take`; it returns how many it took, each of which `take` would
 * have answered with 0. The host calls `take` for those after them as usual. */
#define VEXA_DIRECT_DECLINED (-1)
typedef struct VexaDirectCall {
  int (*take)(void* record, double* number);
  void (*release)(void* record);
  void* record;
  int (*takeRun)(void* const* records, int count, double* numbers);
} VexaDirectCall;
typedef int (*VexaPrepareDirectCallProc)(const void* procedure, const uint64_t* words, int count,
                                         VexaDirectCall* call);

#ifdef __cplusplus
}
#endif

#endif /* VEXA_XLL_XLOPER_H */
