/*
 * Gives every AutomationError a text that is not empty, taken from the thrower, from the table of
 * standard texts or, failing both, from the code's number. The constructor runs this choice for
 * both what() and the stored description, so the two agree.
 */
#include "vexa/automation/errors.h"

#include <utility>

namespace vexa::automation {
namespace {

// The thrower's own description wins. With an empty one, a code the table lacks, say 12345, reads
// "Automation error 12345."
std::string withCode(int32_t code, std::string description) {
  if (description.empty()) description = standardErrorText(code);
  if (description.empty()) description = "Automation error " + std::to_string(code) + ".";
  return description;
}

}  // namespace

// The base class is initialized first and must copy the description; only the later member may
// move it away.
AutomationError::AutomationError(int32_t code, std::string description, int32_t argumentIndex)
    : std::runtime_error(withCode(code, description)),
      code_(code),
      description_(withCode(code, std::move(description))),
      argumentIndex_(argumentIndex) {}

std::string standardErrorText(int32_t code) {
  switch (code) {
    case codes::MemberNotFound: return "Member not found.";
    case codes::ParameterNotFound: return "Parameter not found.";
    case codes::TypeMismatch: return "Type mismatch.";
    case codes::UnknownName: return "Unknown name.";
    case codes::NoNamedArguments: return "No named arguments.";
    case codes::Exception: return "Exception occurred.";
    case codes::Overflow: return "Overflow.";
    case codes::BadIndex: return "Invalid index.";
    case codes::BadParameterCount: return "Invalid number of parameters.";
    case codes::ParameterNotOptional: return "Parameter not optional.";
    case codes::CallRejected: return "Call was rejected by callee.";
    case codes::Disconnected: return "The object invoked has disconnected from its clients.";
    case codes::ServerUnavailable: return "The RPC server is unavailable.";
    case codes::ClassNotRegistered: return "Class not registered.";
    case codes::ServerExecFailure: return "Server execution failed.";
    case codes::ObjectUnavailable: return "Operation unavailable.";
    case codes::InvalidArgument: return "The parameter is incorrect.";
    case codes::AccessDenied: return "Access is denied.";
    // The empty text tells withCode that there is no standard one, so a code without a case here
    // still gets a message.
    default: return {};
  }
}

}  // namespace vexa::automation
