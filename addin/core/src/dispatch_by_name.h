// Late-bound calls by member name on an automation object, with one argument list for the process (Excel's
// main thread only) and the add-in's error boxes for the failures.
#pragma once

#include <cstdint>
#include <string>

#include <vexa/automation/dispatch.h>

namespace kestra {

// InvokeByName options: 1 clears the argument list after the call, 2 shows no error box.
inline constexpr int kClearArguments = 1;
inline constexpr int kSilent = 2;

// Empties the argument list (and the names of named arguments).
void ClearDispatchArgs();
// Appends a text argument, named when `name` is given. False when the list is full (10 arguments).
bool AddStringArg(const char* name, uint16_t flags, const char* text);
// Calls the member with the argument list (for a property put, the last argument is the new value). The
// result, when asked for, is emptied first. False on failure, after the box unless the options say silent.
bool InvokeByName(vexa::automation::Dispatch& object, const char* member, vexa::automation::Variant* result,
                  vexa::automation::CallKind kind, int options);
// The box for a failed call, captioned "KESTRA.XLL Error", with the text the failure code chooses.
void ShowDispatchError(const char* member, int32_t failure, const std::string& description, int32_t argument);

}  // namespace kestra
