// The engine's function list and function-string substitution: the add-in's workbook scan records every call
// of the system's distribution and correlation functions, then rewrites the formulas for a run by inserting
// (and afterwards removing) leading arguments that tell each call which input it is. Also the collector of
// clipboard text.
//
// The instance argument selects nothing: the fields are those of the instance the process is attached to.
// Texts are single-byte and zero-terminated. The VXK_ forms are the older names.
#pragma once

#include <stdint.h>

#include "vxk/export.h"

enum {
  // Bytes a VXK4_GetFuncStr buffer must hold. VXK4_FuncList refuses a formula whose entries could not be
  // returned in it.
  FunctionStringSize = 32768,
  // Bytes of the substitution buffer: a rewritten formula has at most SubstitutionBufferSize - 1
  // characters, and the buffer given to VXK4_ChangeStringVB must hold this many bytes.
  SubstitutionBufferSize = 2056,
  // Characters kept of each substitution prefix.
  FunctionPrefixLength = 19
};

// Modes of VXK4_FuncList.
enum { FuncListFree = 0, FuncListStart = 1, FuncListAdd = 2, FuncListComplete = 3 };

// Modes of VXK4_ChangeString: insert the input number; remove one leading argument; insert the given number
// and the input number; remove two leading arguments. Any other mode only changes the prefix.
enum { ChangeInsertInput = 1, ChangeRemoveOne = 2, ChangeInsertNumberAndInput = 3, ChangeRemoveTwo = 4 };

// The function list. Mode 1 starts a new list, mode 2 (any mode but 0, 1, 3) adds the calls of one formula
// found after `prefix`, mode 3 declares the list complete, mode 0 frees it. 0, 1 when a text is too long
// for FunctionStringSize, 12 when memory cannot be had.
VXK_API int16_t VXK4_FuncList(int32_t instance, int16_t mode, const char* prefix, const char* formula, const char* cell,
                              const char* label);
VXK_API int16_t VXK_FuncList(int16_t mode, const char* prefix, const char* formula, const char* cell,
                             const char* label);
// The entry `index`, Collect inputs first: "call|cell|formula|label|" then "Y" for the one entry of each
// formula that represents it, else "N". The buffer holds FunctionStringSize bytes. 0; -1 index outside the
// list; -2 list not complete; -3 no list; -4 no list although declared complete.
VXK_API int16_t VXK4_GetFuncStr(int32_t instance, int32_t index, char* buffer);
VXK_API int16_t VXK_GetFuncStr(int32_t index, char* buffer);
// Entries of the list that are Collect inputs.
VXK_API int32_t VXK4_GetNumVexaCollect(int32_t instance);
VXK_API int32_t VXK_GetNumVexaCollect(void);

// A substitution run: VXK4_InitChangeString, VXK4_ChangeString or VXK4_ChangeStringVB per formula,
// VXK4_EndChangeString. One run at a time per process.
VXK_API int16_t VXK4_InitChangeString(int32_t instance, const char* oldPrefix, const char* newPrefix);
VXK_API int16_t VXK_InitChangeString(int32_t instance, const char* oldPrefix, const char* newPrefix);
// The rewritten formula, in this process's substitution buffer (valid until the next call); the error word
// (VXK4_GetStringError) tells whether it is usable.
VXK_API const char* VXK4_ChangeString(int32_t number, const char* formula, int16_t mode);
VXK_API const char* VXK_ChangeString(int32_t number, const char* formula, int16_t mode);
// The same in place: the error word; when 0 the rewritten text replaces the formula in the buffer, which
// holds SubstitutionBufferSize bytes.
VXK_API int16_t VXK4_ChangeStringVB(int32_t number, char* formula, int16_t mode);
VXK_API int16_t VXK_ChangeStringVB(int32_t number, char* formula, int16_t mode);
VXK_API int16_t VXK4_GetStringError(int32_t instance);
VXK_API int16_t VXK_GetStringError(int32_t instance);
// Checks the correlation pairs the run registered: 0, 3, 17 or 20.
VXK_API int16_t VXK4_EndChangeString(int32_t instance);
VXK_API int16_t VXK_EndChangeString(int32_t instance);
// The distribution calls numbered by the run (the VXK_ form caps it at 32767); returns 0.
VXK_API int16_t VXK4_GetNumSubstitutedFunctions(int32_t instance, int32_t* count);
VXK_API int16_t VXK_GetNumSubstitutedFunctions(int32_t instance, int16_t* count);
VXK_API int32_t VXK4_HaveCorrelationFunctions(int32_t instance);
VXK_API int32_t VXK_HaveCorrelationFunctions(void);
// Registers the input of the formula's first VexaCorrmat call with its matrix group: -1 when there is none,
// else the registration's status.
VXK_API int16_t VXK4_RegisterCorrmat(int32_t instance, const char* formula);
VXK_API int16_t VXK_RegisterCorrmat(int32_t instance, const char* formula);

// Clipboard text: mode 0 appends the text, mode 1 hands everything collected to the clipboard as plain text
// for the owner window. 0; 12 when the collection cannot grow; 1 when the clipboard cannot be opened (the
// collection is then discarded).
VXK_API int16_t VXK4_SaveStringsForClipboard(int32_t instance, int16_t mode, const char* text, int32_t window);
VXK_API int16_t VXK_SaveStringsForClipboard(int16_t mode, const char* text, int32_t window);
// The clipboard of mode 1 belongs to the program that loaded the engine, which the engine's own processes may
// not have: a program with a clipboard installs the writer that puts `length` bytes of plain text on it for
// the owner window and answers non-zero when it did. A null writer removes it; without one mode 1 answers 1.
typedef int32_t (*VXK_ClipboardWriterProc)(int32_t ownerWindow, const char* text, int32_t length);
VXK_API void VXK_SetClipboardWriter(VXK_ClipboardWriterProc writer);
