// A reference to an object of another process: calls travel over the bus, and the reference is given back
// to the owner when the last copy here goes.
#pragma once

#include "runtime.h"
#include "vexa/automation/dispatch.h"

namespace vexa::automation {

class RemoteObject final : public Dispatch {
 public:
  explicit RemoteObject(ObjectAddress address) : address_(std::move(address)) {}
  ~RemoteObject() override;

  Variant invoke(std::string_view member, CallKind kind, std::span<Argument> args) override;
  const ObjectAddress& address() const { return address_; }

 private:
  ObjectAddress address_;
};

}  // namespace vexa::automation
