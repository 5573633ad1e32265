// Serving a C++ class by member name: one static table per class maps member names (without regard to case)
// to methods and to property getters and setters; `invoke` of the class hands the call to its table.
//
//   class Server : public Dispatch {
//    public:
//     Variant invoke(std::string_view member, CallKind kind, std::span<Argument> args) override {
//       static const auto table = MemberTable<Server>()
//           .method("Ping", [](Server&, Arguments& a) { return Variant(int16_t(a.int16(0) + 1)); })
//           .property("Name", [](Server& s, Arguments&) { return Variant(s.name); },
//                     [](Server& s, Arguments&, const Variant& v) { s.name = v.toString(); });
//       return table.invoke(*this, member, kind, args);
//     }
//   };
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "vexa/automation/dispatch.h"
#include "vexa/automation/errors.h"
#include "vexa/automation/export.h"
#include "vexa/automation/variant.h"

namespace vexa::automation {

// The arguments of one call as a member reads them. The typed readers convert and, when that fails, raise
// the error with the argument's index; a required argument that is absent or missing raises
// ParameterNotOptional.
class VEXA_AUTOMATION_API Arguments {
 public:
  explicit Arguments(std::span<Argument> args) : args_(args) {}

  std::size_t count() const { return args_.size(); }
  // BadParameterCount unless min <= count() <= max.
  void expectCount(std::size_t min, std::size_t max) const;
  void expectCount(std::size_t exactly) const { expectCount(exactly, exactly); }
  // Present and not missing.
  bool has(std::size_t index) const;

  const Variant& required(std::size_t index) const;
  int16_t int16(std::size_t index) const;
  int32_t int32(std::size_t index) const;
  double number(std::size_t index) const;
  bool boolean(std::size_t index) const;
  std::string text(std::size_t index) const;
  std::shared_ptr<Dispatch> object(std::size_t index) const;

  // The argument's variable: what the member stores there reaches a caller that passed it by reference.
  // BadParameterCount when the caller gave fewer arguments.
  Variant& out(std::size_t index);

 private:
  std::span<Argument> args_;
};

namespace detail {
VEXA_AUTOMATION_API std::string memberKey(std::string_view name);
[[noreturn]] VEXA_AUTOMATION_API void memberNotFound(std::string_view name);
}  // namespace detail

template <class T>
class MemberTable {
 public:
  using Method = std::function<Variant(T&, Arguments&)>;
  using Setter = std::function<void(T&, Arguments& indexes, const Variant& value)>;

  MemberTable&& method(std::string_view name, Method call) && {
    members_[detail::memberKey(name)].call = std::move(call);
    return std::move(*this);
  }
  // A property: its getter (called also for a method call of the name) and, when it can be set, its setter.
  MemberTable&& property(std::string_view name, Method get, Setter put = {}) && {
    Member& member = members_[detail::memberKey(name)];
    member.call = std::move(get);
    member.put = std::move(put);
    return std::move(*this);
  }

  Variant invoke(T& self, std::string_view name, CallKind kind, std::span<Argument> args) const {
    const auto found = members_.find(detail::memberKey(name));
    if (found == members_.end()) detail::memberNotFound(name);
    const Member& member = found->second;
    if (kind == CallKind::Method || kind == CallKind::PropertyGet) {
      if (!member.call) detail::memberNotFound(name);
      Arguments arguments(args);
      return member.call(self, arguments);
    }
    if (!member.put || args.empty()) detail::memberNotFound(name);
    Arguments indexes(args.first(args.size() - 1));
    member.put(self, indexes, args.back().value);
    return {};
  }

 private:
  struct Member {
    Method call;
    Setter put;
  };
  std::unordered_map<std::string, Member> members_;
};

}  // namespace vexa::automation
