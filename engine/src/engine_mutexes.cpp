#include "engine_mutexes.h"

#include <array>
#include <system_error>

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
}

EngineMutexLock::EngineMutexLock(EngineMutex which) : mutex_(mutexes[static_cast<int>(which)]) {
  if (mutex_) mutex_->lock();
}

EngineMutexLock::~EngineMutexLock() {
  if (mutex_) mutex_->unlock();
}

NamedMutexLock::NamedMutexLock(std::string_view name) {
  try {
    mutex_.emplace(name);
    mutex_->lock();
  } catch (const std::exception&) {
    mutex_.reset();
  }
}

NamedMutexLock::~NamedMutexLock() {
  if (mutex_) mutex_->unlock();
}

}  // namespace vxk
