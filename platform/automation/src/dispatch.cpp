/*
 * Turns argument lists written in C++ into Dispatch::invoke calls and carries by-reference results
 * back to the caller's variables.
 */
#include "vexa/automation/dispatch.h"

#include <vector>

namespace vexa::automation {

Dispatch::~Dispatch() = default;

// The argument holds a copy of the value and the variable's address, so the variable must outlive
// the call.
CallArgument byRef(Variant& variable) {
  CallArgument argument;
  argument.value_ = variable;
  argument.variable_ = &variable;
  return argument;
}

Variant invokeMember(Dispatch& object, std::string_view member, CallKind kind,
                     std::initializer_list<CallArgument> args) {
  std::vector<Argument> values;
  values.reserve(args.size());
  for (const CallArgument& arg : args) values.push_back({arg.value_, arg.variable_ != nullptr});
  Variant result = object.invoke(member, kind, values);
  std::size_t i = 0;
  for (const CallArgument& arg : args) {
    // Reached only when invoke has returned: if it throws, the caller's variables keep their old
    // values.
    if (arg.variable_) *arg.variable_ = std::move(values[i].value);
    ++i;
  }
  return result;
}

void put(Dispatch& object, std::string_view member, Variant value, std::initializer_list<CallArgument> indexes) {
  std::vector<Argument> values;
  values.reserve(indexes.size() + 1);
  for (const CallArgument& index : indexes) values.push_back({index.value(), false});
  // The new value goes last, after the indexes: indexes 1 and 2 with value v arrive as 1, 2, v.
  values.push_back({std::move(value), false});
  object.invoke(member, CallKind::PropertyPut, values);
}

}  // namespace vexa::automation
