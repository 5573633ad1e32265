/*
 * Gives the implementation of a member checked, typed access to the arguments of a call. The typed
 * getters go through required() and converted(), so a missing or unsuitable argument ends in an
 * AutomationError that carries its index.
 */
#include "vexa/automation/member_table.h"

namespace vexa::automation {
namespace {

// Rethrows with the same code and an empty description, so the error gets the standard text and
// whatever wording the conversion gave is dropped. Exceptions of other types pass unchanged.
template <class F>
auto converted(std::size_t index, F&& convert) {
  try {
    return convert();
  } catch (const AutomationError& error) {
    throw AutomationError(error.code(), {}, int32_t(index));
  }
}

}  // namespace

void Arguments::expectCount(std::size_t min, std::size_t max) const {
  if (args_.size() < min || args_.size() > max) throw AutomationError(codes::BadParameterCount);
}

// An argument beyond the end and one passed as missing count alike as absent.
bool Arguments::has(std::size_t index) const { return index < args_.size() && !args_[index].value.isMissing(); }

const Variant& Arguments::required(std::size_t index) const {
  if (!has(index)) throw AutomationError(codes::ParameterNotOptional, {}, int32_t(index));
  return args_[index].value;
}

int16_t Arguments::int16(std::size_t index) const {
  return converted(index, [&] { return required(index).toInt16(); });
}

int32_t Arguments::int32(std::size_t index) const {
  return converted(index, [&] { return required(index).toInt32(); });
}

double Arguments::number(std::size_t index) const {
  return converted(index, [&] { return required(index).toDouble(); });
}

bool Arguments::boolean(std::size_t index) const {
  return converted(index, [&] { return required(index).toBool(); });
}

std::string Arguments::text(std::size_t index) const {
  return converted(index, [&] { return required(index).toString(); });
}

std::shared_ptr<Dispatch> Arguments::object(std::size_t index) const {
  return converted(index, [&] { return required(index).toObject(); });
}

// Checks the index alone, not has(), so an argument passed as missing can still be written to.
Variant& Arguments::out(std::size_t index) {
  if (index >= args_.size()) throw AutomationError(codes::BadParameterCount);
  return args_[index].value;
}

namespace detail {

// Lowers ASCII letters only, whatever the locale: "Open" becomes "open", and bytes of other
// characters stay as they are.
std::string memberKey(std::string_view name) {
  std::string key(name);
  for (char& c : key) {
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  }
  return key;
}

void memberNotFound(std::string_view name) {
  throw AutomationError(codes::MemberNotFound, std::string(name) + ": method or property not found.");
}

}  // namespace detail
}  // namespace vexa::automation
