#include "engine_mutexes.h"

#include <array>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include <vexa/win/environment.h>
#include <vexa/win/named_event.h>

#include "vxk/handshake_event.h"
#include "vxk/instance_mutex_names.h"

namespace vxk {
namespace {

constexpr std::array<std::string_view, kEngineMutexCount> kNames = {
    kResultsMutexName,
    "VXK_ConvergenceTestState mutex",
    "VXKLIB32.DLL GenerateInputRandomNumbersMutexHandle",
    "VXKLIB32.DLL GetInputRandomNumbersMutexHandle",
    kPutInputNumbersMutexName,
    kFreeInputNumbersMutexName,
};

// Owned by the library's load and unload, never by static destruction.
std::array<vexa::win::NamedMutex*, kEngineMutexCount> mutexes{};
// This process's accelerator job and slave (job 0 outside a worker), for the names of its instance mutexes.
uint32_t workerJob = 0;
uint32_t workerSlave = 0;

// The mutexes that are taken per call stay open once made: opening one afresh on every call costs a
// shared-memory object each time, and the real-time state is read every iteration. Kept by namespace and
// name; emptied at unload. The namespace's name is made only when VEXA_NAMESPACE changes (tests change it
// inside one process), so a lock costs a read of the variable and a look-up, with no text built.
using MutexesByName = std::map<std::string, std::unique_ptr<vexa::win::NamedMutex>, std::less<>>;
struct PerCallMutexes {
  std::map<std::string, MutexesByName> byNamespace;
  MutexesByName* current = nullptr;     // the set of the namespace that `variable` names
  std::optional<std::string> variable;  // VEXA_NAMESPACE when `current` was chosen
};
std::mutex perCallGuard;
PerCallMutexes* perCallMutexes = nullptr;
// The handshake event of each namespace this process used, kept open like the per-call mutexes.
std::map<std::string, std::unique_ptr<vexa::win::NamedEvent>>* handshakeEvents = nullptr;

vexa::win::NamedMutex& PerCallMutex(std::string_view name) {
  std::lock_guard lock(perCallGuard);
  if (!perCallMutexes) perCallMutexes = new PerCallMutexes;
  PerCallMutexes& all = *perCallMutexes;
  const char* variable = std::getenv("VEXA_NAMESPACE");
  if (!all.current || all.variable.has_value() != (variable != nullptr) || (variable && *all.variable != variable)) {
    all.current = &all.byNamespace[vexa::win::namespaceName()];
    all.variable = variable ? std::optional<std::string>(variable) : std::nullopt;
  }
  if (auto found = all.current->find(name); found != all.current->end()) return *found->second;
  auto made = std::make_unique<vexa::win::NamedMutex>(name);
  return *all.current->emplace(std::string(name), std::move(made)).first->second;
}

}  // namespace

bool CreateEngineMutexes(uint32_t jobId, uint32_t slaveNumber) {
  workerJob = jobId;
  workerSlave = slaveNumber;
  try {
    for (int i = 0; i < kEngineMutexCount; ++i)
      mutexes[i] = new vexa::win::NamedMutex(InstanceMutexName(kNames[i], jobId, slaveNumber));
    return true;
  } catch (const std::system_error&) {
    CloseEngineMutexes();
    return false;
  }
}

void CloseEngineMutexes() {
  for (auto*& mutex : mutexes) {
    delete mutex;
    mutex = nullptr;
  }
  workerJob = workerSlave = 0;
  std::lock_guard lock(perCallGuard);
  delete perCallMutexes;
  perCallMutexes = nullptr;
  delete handshakeEvents;
  handshakeEvents = nullptr;
}

void SignalHandshakeChange() {
  try {
    std::lock_guard lock(perCallGuard);
    if (!handshakeEvents) handshakeEvents = new std::map<std::string, std::unique_ptr<vexa::win::NamedEvent>>;
    auto& event = (*handshakeEvents)[vexa::win::namespaceName()];
    if (!event)
      event = std::make_unique<vexa::win::NamedEvent>(InstanceMutexName(kHandshakeEventName, workerJob, workerSlave));
    event->signal();
  } catch (const std::exception&) {
    // Without the event the waiter finds the change at its next look.
  }
}

EngineMutexLock::EngineMutexLock(EngineMutex which) : mutex_(mutexes[static_cast<int>(which)]) {
  if (mutex_) mutex_->lock();
}

EngineMutexLock::~EngineMutexLock() {
  if (mutex_) mutex_->unlock();
}

NamedMutexLock::NamedMutexLock(std::string_view name, MutexScope scope) {
  try {
    // Outside a worker no name is built: some of these locks are taken every iteration.
    mutex_ = scope == MutexScope::Instance && workerJob != 0
                 ? &PerCallMutex(InstanceMutexName(name, workerJob, workerSlave))
                 : &PerCallMutex(name);
    mutex_->lock();
  } catch (const std::exception&) {
    mutex_ = nullptr;
  }
}

NamedMutexLock::~NamedMutexLock() {
  if (mutex_) mutex_->unlock();
}

}  // namespace vxk
