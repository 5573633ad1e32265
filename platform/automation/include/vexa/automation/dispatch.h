// Late-bound calls by member name. An object offers its members through `Dispatch::invoke`; the caller
// names the member (found without regard to case), the kind of call and the arguments, each passed by value
// or by reference. A by-reference argument that the member changes comes back changed to the caller, also
// when the object lives in another process.
#pragma once

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>

#include "vexa/automation/export.h"
#include "vexa/automation/variant.h"

namespace vexa::automation {

// The kinds of call, numbered as automation numbers them. A plain `obj.Member` of a script is both a
// method call and a property get: objects treat Method and PropertyGet alike.
enum class CallKind : int32_t { Method = 1, PropertyGet = 2, PropertyPut = 4, PropertyPutRef = 8 };

// One argument as the member sees it: its value, which the member may change, and whether the caller
// passed it by reference (only then does a change reach the caller).
struct Argument {
  Variant value;
  bool byRef = false;
};

class VEXA_AUTOMATION_API Dispatch : public std::enable_shared_from_this<Dispatch> {
 public:
  virtual ~Dispatch();

  // Calls `member`. For PropertyPut and PropertyPutRef the new value is the last argument. Failures raise
  // AutomationError: MemberNotFound, BadParameterCount, TypeMismatch, or the member's own code.
  virtual Variant invoke(std::string_view member, CallKind kind, std::span<Argument> args) = 0;
};

class CallArgument;

// Passes `variable` by reference: after the call it holds what the member left in it.
VEXA_AUTOMATION_API CallArgument byRef(Variant& variable);

// The caller's side of a call: invokes and writes the by-reference arguments back.
VEXA_AUTOMATION_API Variant invokeMember(Dispatch& object, std::string_view member, CallKind kind,
                                         std::initializer_list<CallArgument> args);

// What a caller passes: a value, or by reference a variable of the caller's that the call may change.
class CallArgument {
 public:
  template <class T>
  requires(std::constructible_from<Variant, T> && !std::same_as<std::remove_cvref_t<T>, CallArgument>)
      CallArgument(T&& value)
      : value_(std::forward<T>(value)) {}

  const Variant& value() const { return value_; }

 private:
  friend CallArgument byRef(Variant& variable);
  friend Variant invokeMember(Dispatch&, std::string_view, CallKind, std::initializer_list<CallArgument>);
  CallArgument() = default;

  Variant value_;
  Variant* variable_ = nullptr;
};

inline Variant call(Dispatch& object, std::string_view member, std::initializer_list<CallArgument> args = {}) {
  return invokeMember(object, member, CallKind::Method, args);
}
inline Variant get(Dispatch& object, std::string_view member, std::initializer_list<CallArgument> args = {}) {
  return invokeMember(object, member, CallKind::PropertyGet, args);
}
// Sets a property; `indexes` come first for an indexed property.
VEXA_AUTOMATION_API void put(Dispatch& object, std::string_view member, Variant value,
                             std::initializer_list<CallArgument> indexes = {});

// The same object: equal pointers, or references to one object of another process.
VEXA_AUTOMATION_API bool sameObject(const std::shared_ptr<Dispatch>& a, const std::shared_ptr<Dispatch>& b);

}  // namespace vexa::automation
