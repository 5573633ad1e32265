// The calculation chain's prepared calls (NumericOp::CallPrepared and CallInner): the road from the chain's
// code to a function's prepared call site and back with its result. A call that is a whole formula stores
// a plain number straight into the cell; only another result goes through a value.
#include <exception>

#include "host_core.h"

namespace vexa::host {

// Flattened: callPrepared's road is made here, in the hook, the one call out being the site's.
[[gnu::flatten]] bool HostCore::nativeCallPrepared(NativeContext* context, uint32_t step, const double* args) {
  HostCore& core = *static_cast<HostCore*>(context->owner);
  ChainRun& chain = *static_cast<ChainRun*>(context->run);
  chain.step = step;
  ++context->prepared;
  try {
    core.callPrepared(chain, args);
  } catch (...) {
    // Unwinding cannot pass through the machine code: the caller throws it again.
    context->failure = std::current_exception();
    return true;
  }
  context->numbers = core.numbers_.data();
  return chain.anyEarly;
}

void HostCore::callPrepared(ChainRun& chain, const double* args) {
  // As a step of the general code: the function may ask for cells of the chain that are still to come.
  runningStep_ = chain.step;
  const ChainStep& step = chain.packed.steps[chain.step];
  double number;
  Value result;
  PreparedCall::Made made;
  try {
    made = step.call->callForNumber(args, step.caller, number, result);
  } catch (const std::exception&) {
    made = PreparedCall::Made::Value;  // a failing function gives an error value, as its general call does
    result = Value(ErrorCode::Value);
  }
  settlePrepared(chain, made, number, result);
}

void HostCore::settlePrepared(ChainRun& chain, PreparedCall::Made made, double number, Value& result) {
  ++evaluations;
  const ChainStep& step = chain.packed.steps[chain.step];
  // The same store as storeResult's for a number (a formula with a prepared call is never an array
  // formula); the function may have made slots, so numbers_ is read after the call.
  if (made == PreparedCall::Made::Number && number == number)
    numbers_[step.slot] = number;
  else if (made == PreparedCall::Made::Nothing)
    evaluateGeneral(step.formula);
  else
    storeResult(step.formula, made == PreparedCall::Made::Number ? Value(number) : std::move(result));
  chain.anyEarly = earlyIds_.size() > chain.outerEarly;
}

bool HostCore::nativeSettlePrepared(NativeContext* context, uint32_t step, uint64_t made, double number) {
  HostCore& core = *static_cast<HostCore*>(context->owner);
  ChainRun& chain = *static_cast<ChainRun*>(context->run);
  chain.step = step;
  ++context->prepared;
  try {
    core.settlePrepared(chain, PreparedCall::Made(made), number, core.preparedResult_);
  } catch (...) {
    context->failure = std::current_exception();
    return true;
  }
  context->numbers = core.numbers_.data();
  return chain.anyEarly;
}

NativeHooks HostCore::nativeHooks(const PackedChain& packed, std::vector<DirectCall>& direct) const {
  NativeHooks hooks{&nativeCallInner, &nativeCallPrepared};
  direct.assign(packed.steps.size(), {});
  bool any = false;
  for (size_t s = 0; s < packed.steps.size(); ++s) {
    const ChainStep& step = packed.steps[s];
    PreparedCall::NumberEntry entry = step.call ? step.call->numberEntry() : nullptr;
    if (!entry) continue;
    direct[s] = {entry, step.call, &step.caller, step.slot, step.call->directTake()};
    any = true;
  }
  if (!any) return hooks;
  hooks.direct = direct.data();
  // The machine code runs only while this core calculates, when these are its own to change.
  auto& core = const_cast<HostCore&>(*this);
  hooks.runningStep = &core.runningStep_;
  hooks.result = &core.preparedResult_;
  hooks.substitute = &core.substitute_;
  hooks.settlePrepared = &nativeSettlePrepared;
  return hooks;
}

bool HostCore::callSite(ChainRun& chain, const double* args, Value& result) {
  runningStep_ = chain.step;
  const ChainStep& step = chain.packed.steps[chain.step];
  bool called;
  try {
    called = step.call->call(args, step.caller, result);
  } catch (const std::exception&) {
    called = true;
    result = Value(ErrorCode::Value);
  }
  chain.anyEarly = earlyIds_.size() > chain.outerEarly;
  return called;
}

}  // namespace vexa::host
