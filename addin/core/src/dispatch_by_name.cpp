/*
 * Calls a member of an automation object by its name, with text arguments gathered beforehand.
 * AddStringArg appends to one list shared by all callers, InvokeByName passes that list to the
 * object, and a failure goes to ShowDispatchError unless the caller asked for silence. The list
 * survives a call unless kClearArguments is given, so a caller must clear it or the next call
 * receives the old arguments as well.
 */
#include "dispatch_by_name.h"

#include <cstdio>
#include <vector>

#include <vexa/automation/errors.h>
#include <vexa/win/message_box.h>

namespace kestra {
namespace {

using vexa::automation::AutomationError;
namespace codes = vexa::automation::codes;

constexpr std::size_t kMaxArguments = 10;

struct DispatchArgList {
  std::vector<vexa::automation::Variant> arguments;
  std::vector<uint16_t> flags;
  std::vector<std::string> names;
};

DispatchArgList argumentList;

}  // namespace

void ClearDispatchArgs() {
  argumentList.arguments.clear();
  argumentList.flags.clear();
  argumentList.names.clear();
}

// Refuses a null text and an eleventh argument, leaving the list as it was; a caller that ignores
// the answer would make its call with an argument too few.
bool AddStringArg(const char* name, uint16_t flags, const char* text) {
  if (argumentList.arguments.size() == kMaxArguments || text == nullptr) return false;
  argumentList.arguments.emplace_back(std::string(text));
  argumentList.flags.push_back(flags);
  if (name) argumentList.names.emplace_back(name);
  return true;
}

bool InvokeByName(vexa::automation::Dispatch& object, const char* member, vexa::automation::Variant* result,
                  vexa::automation::CallKind kind, int options) {
  if (result) *result = vexa::automation::Variant();
  std::vector<vexa::automation::Argument> arguments;
  for (const auto& value : argumentList.arguments) arguments.push_back({value, false});
  // Cleared after the copy and before the call, so the arguments are gone even if the member
  // fails, and code that runs during the call starts with an empty list.
  if (options & kClearArguments) ClearDispatchArgs();
  try {
    vexa::automation::Variant answer = object.invoke(member, kind, arguments);
    const bool put =
        kind == vexa::automation::CallKind::PropertyPut || kind == vexa::automation::CallKind::PropertyPutRef;
    // For a property put the result stays the empty value set at the start.
    if (result && !put) *result = std::move(answer);
    return true;
  } catch (const AutomationError& error) {
    // Automation errors alone become a false answer; other exceptions pass through to the caller.
    if (!(options & kSilent)) ShowDispatchError(member, error.code(), error.description(), error.argumentIndex());
    return false;
  }
}

void ShowDispatchError(const char* member, int32_t failure, const std::string& description, int32_t argument) {
  char text[1024];
  switch (failure) {
    case codes::MemberNotFound: std::snprintf(text, sizeof text, "%s: method or property not found.", member); break;
    case codes::ParameterNotFound:
      std::snprintf(text, sizeof text, "%s: Argument not found, argument %d.", member, argument);
      break;
    case codes::TypeMismatch:
      std::snprintf(text, sizeof text, "%s: Type mismatch, argument %d.", member, argument);
      break;
    case codes::UnknownName: std::snprintf(text, sizeof text, "%s: Unknown name or named argument.", member); break;
    case codes::NoNamedArguments:
      std::snprintf(text, sizeof text, "%s: Object implementation does not support named arguments.", member);
      break;
    case codes::Overflow:
      std::snprintf(text, sizeof text, "%s: Overflow while coercing argument values.", member);
      break;
    case codes::BadParameterCount:
      std::snprintf(text, sizeof text, "%s: Incorrect number of arguments.", member);
      break;
    case codes::ParameterNotOptional:
      std::snprintf(text, sizeof text, "%s: Missing a required parameter.", member);
      break;
    default:
      // Errors the spreadsheet's members raise (run-time errors 0x800A....) are exceptions with a description.
      if (failure == codes::Exception || (uint32_t(failure) & 0xFFFF0000u) == 0x800A0000u) {
        // The test keeps the upper 16 bits: 0x800A03EC becomes 0x800A0000 and lands here, printed
        // as the signed number -2146827284. A long description is cut to the size of the text
        // buffer.
        std::snprintf(text, sizeof text, "%s: Error %d: %s", member, failure,
                      description.empty() ? "<<No Description>>" : description.c_str());
      } else {
        std::snprintf(text, sizeof text, "%s: Unknown error occured.", member);
      }
      break;
  }
  vexa::win::messageBox(text, "KESTRA.XLL Error", vexa::win::MB_OK | vexa::win::MB_ICONSTOP);
}

}  // namespace kestra
