#include "job_slave_publication.h"

#include <chrono>
#include <cstring>
#include <system_error>

namespace kestra {

JobSlaveNumbers ReadAddinJobSlaveBlock() {
  JobSlaveNumbers numbers;
  try {
    auto block = vexa::win::SharedMemory::open("Tell KESTRA.XLL Job and Slave numbers",
                                               vexa::win::SharedMemory::Access::ReadOnly);
    if (block && block->size() >= sizeof numbers) std::memcpy(&numbers, block->data(), sizeof numbers);
  } catch (const std::system_error&) {
  }
  return numbers;
}

int16_t EnginePublication::Begin(JobSlaveNumbers numbers) {
  try {
    const bool addin = target_ == PublicationTarget::Addin;
    mutex_.emplace(addin ? "Load KESTRA.XLL mutex" : "Load VXKLIB.DLL mutex");
    vexa::win::WaitResult result;
    do {
      result = mutex_->wait(std::chrono::milliseconds(25));
    } while (result == vexa::win::WaitResult::Timeout);
    if (result == vexa::win::WaitResult::Failed) {
      mutex_.reset();
      return 12;
    }
    owned_ = true;
    block_ = vexa::win::SharedMemory::create(
        addin ? "Tell KESTRA.XLL Job and Slave numbers" : "Tell VXKLIB.DLL Job and Slave numbers", sizeof numbers);
    std::memcpy(block_->data(), &numbers, sizeof numbers);
    return 0;
  } catch (const std::system_error&) {
    // The block could not be made: give the mutex back at once, so that no other spreadsheet waits for
    // it forever.
    End();
    return 12;
  }
}

void EnginePublication::End() {
  block_.reset();
  if (owned_ && mutex_) mutex_->release();
  owned_ = false;
  mutex_.reset();
}

}  // namespace kestra
