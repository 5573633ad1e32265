#include "engine_mutexes.h"

#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <utility>

#include <vexa/win/environment.h>

namespace vxk {
namespace {

constexpr std::array<const char*, kEngineMutexCount> kNames = {
    "Vexa Results MMF mutex",
    "VXK_ConvergenceTestState mutex",
    "VXKLIB32.DLL GenerateInputRandomNumbersMutexHandle",
    "VXKLIB32.DLL GetInputRandomNumbersMutexHandle",
    "VXKLIB32.DLL PutInputRandomNumbersMutexHandle",
    "VXKLIB32.DLL FreeInputRandomNumbersMutexHandle",
};

// Owned by the library's load and unload, never by static destruction.
std::array<vexa::win::NamedMutex*, kEngineMutexCount> mutexes{};

// The mutexes that are taken per call stay open once made: opening one afresh on every call costs a
// shared-memory object each time, and the real-time state is read every iteration. Keyed by namespace and
// name; emptied at unload.
std::mutex perCallGuard;
std::map<std::pair<std::string, std::string>, std::unique_ptr<vexa::win::NamedMutex>>* perCallMutexes = nullptr;

vexa::win::NamedMutex& PerCallMutex(std::string_view name) {
  std::lock_guard lock(perCallGuard);
  if (!perCallMutexes)
    perCallMutexes = new std::map<std::pair<std::string, std::string>, std::unique_ptr<vexa::win::NamedMutex>>;
  auto& mutex = (*perCallMutexes)[{vexa::win::namespaceName(), std::string(name)}];
  if (!mutex) mutex = std::make_unique<vexa::win::NamedMutex>(name);
  return *mutex;
}

}  // namespace

bool CreateEngineMutexes() {
  try {
    for (int i = 0; i < kEngineMutexCount; ++i) mutexes[i] = new vexa::win::NamedMutex(kNames[i]);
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
  std::lock_guard lock(perCallGuard);
  delete perCallMutexes;
  perCallMutexes = nullptr;
}

EngineMutexLock::EngineMutexLock(EngineMutex which) : mutex_(mutexes[static_cast<int>(which)]) {
  if (mutex_) mutex_->lock();
}

EngineMutexLock::~EngineMutexLock() {
  if (mutex_) mutex_->unlock();
}

NamedMutexLock::NamedMutexLock(std::string_view name) {
  try {
    mutex_ = &PerCallMutex(name);
    mutex_->lock();
  } catch (const std::exception&) {
    mutex_ = nullptr;
  }
}

NamedMutexLock::~NamedMutexLock() {
  if (mutex_) mutex_->unlock();
}

}  // namespace vxk
