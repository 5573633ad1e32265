// Automation errors: a numeric code (an HRESULT, as callers test it) with a description. A server raises
// one from a member; it reaches the caller, in this process or across the bus, with code and text intact.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "vexa/automation/export.h"

namespace vexa::automation {

namespace codes {
inline constexpr int32_t MemberNotFound = int32_t(0x80020003);     // no member of that name or kind
inline constexpr int32_t ParameterNotFound = int32_t(0x80020004);  // also the value of a missing argument
inline constexpr int32_t TypeMismatch = int32_t(0x80020005);
inline constexpr int32_t UnknownName = int32_t(0x80020006);
inline constexpr int32_t NoNamedArguments = int32_t(0x80020007);
inline constexpr int32_t Exception = int32_t(0x80020009);
inline constexpr int32_t Overflow = int32_t(0x8002000A);
inline constexpr int32_t BadIndex = int32_t(0x8002000B);
inline constexpr int32_t BadParameterCount = int32_t(0x8002000E);
inline constexpr int32_t ParameterNotOptional = int32_t(0x8002000F);
inline constexpr int32_t CallRejected = int32_t(0x80010001);  // the caller's time-out passed before the answer
inline constexpr int32_t Disconnected = int32_t(0x80010108);  // the object's process has gone
inline constexpr int32_t ServerUnavailable = int32_t(0x800706BA);
inline constexpr int32_t ClassNotRegistered = int32_t(0x80040154);
inline constexpr int32_t ServerExecFailure = int32_t(0x80080005);
inline constexpr int32_t ObjectUnavailable = int32_t(0x800401E3);  // no running instance for GetObject
inline constexpr int32_t InvalidArgument = int32_t(0x80070057);
inline constexpr int32_t AccessDenied = int32_t(0x80070005);
// Application-defined errors are numbered from here (a program's own code c travels as ObjectErrorBase + |c|).
inline constexpr int32_t ObjectErrorBase = int32_t(0x80040000);
}  // namespace codes

// The code under which a program's own (negative or positive) error number travels.
inline constexpr int32_t objectErrorCode(int32_t programCode) {
  return codes::ObjectErrorBase + (programCode < 0 ? -programCode : programCode);
}

class VEXA_AUTOMATION_API AutomationError : public std::runtime_error {
 public:
  // An empty description is replaced by the standard text of the code, when it has one.
  AutomationError(int32_t code, std::string description = {}, int32_t argumentIndex = -1);

  int32_t code() const { return code_; }
  const std::string& description() const { return description_; }
  // The 0-based argument that the callee blamed (type mismatch, missing argument), or -1.
  int32_t argumentIndex() const { return argumentIndex_; }

 private:
  int32_t code_;
  std::string description_;
  int32_t argumentIndex_;
};

// The standard text of a code ("Type mismatch."), or an empty text.
VEXA_AUTOMATION_API std::string standardErrorText(int32_t code);

}  // namespace vexa::automation
