#include "job_slave_publication.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <system_error>

#include <vexa/win/threads.h>

namespace kestra {
namespace {

// A published block: the numbers, then a word the library sets once it has read them (readers of the 8-byte
// block of old read the numbers alone).
struct PublishedBlock {
  JobSlaveNumbers numbers;
  uint32_t read = 0;
};

std::atomic_ref<uint32_t> ReadMark(vexa::win::SharedMemory& block) {
  return std::atomic_ref<uint32_t>(static_cast<PublishedBlock*>(block.data())->read);
}

constexpr std::chrono::milliseconds kReadCheck{1};
constexpr char kAddinBlock[] = "Tell KESTRA.XLL Job and Slave numbers";
constexpr char kEngineBlock[] = "Tell VXKLIB.DLL Job and Slave numbers";

std::atomic<bool> engineLoadPublished{false};

}  // namespace

std::string AddinJobSlaveBlockName(pid_t reader) {
  return std::string(kAddinBlock) + " of process " + std::to_string(reader);
}

std::string EngineJobSlaveBlockName(pid_t reader) {
  return std::string(kEngineBlock) + " of process " + std::to_string(reader);
}

JobSlaveNumbers ReadAddinJobSlaveBlock() {
  JobSlaveNumbers numbers;
  // This process's own block first: a worker host's numbers published for it alone.
  for (const std::string& name : {AddinJobSlaveBlockName(getpid()), std::string(kAddinBlock)}) {
    try {
      auto block = vexa::win::SharedMemory::open(name, vexa::win::SharedMemory::Access::ReadWrite);
      if (!block) continue;
      if (block->size() >= sizeof numbers) std::memcpy(&numbers, block->data(), sizeof numbers);
      if (block->size() >= sizeof(PublishedBlock)) ReadMark(*block).store(1);
      return numbers;
    } catch (const std::system_error&) {
    }
  }
  return numbers;
}

int16_t EnginePublication::Begin(JobSlaveNumbers numbers, pid_t reader) {
  try {
    const bool addin = target_ == PublicationTarget::Addin;
    // A worker host's add-in that has a block of its own waits for no other load; the engine's loads in the
    // namespace follow one another.
    if (!addin || reader <= 0) {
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
    }
    const std::string name = reader <= 0 ? std::string(addin ? kAddinBlock : kEngineBlock)
                             : addin     ? AddinJobSlaveBlockName(reader)
                                         : EngineJobSlaveBlockName(reader);
    block_ = vexa::win::SharedMemory::create(name, sizeof(PublishedBlock));
    const PublishedBlock written{numbers, 0};
    std::memcpy(block_->data(), &written, sizeof written);
    return 0;
  } catch (const std::system_error&) {
    // The block could not be made: give the mutex back at once, so that no other spreadsheet waits for
    // it forever.
    End();
    return 12;
  }
}

bool EnginePublication::Read() const {
  return block_ && block_->size() >= sizeof(PublishedBlock) &&
         ReadMark(const_cast<vexa::win::SharedMemory&>(*block_)).load() != 0;
}

void EnginePublication::End() {
  block_.reset();
  if (owned_ && mutex_) mutex_->release();
  owned_ = false;
  mutex_.reset();
}

int16_t LoadPublication::Begin(JobSlaveNumbers numbers) {
  if (target_ == PublicationTarget::Engine) {
    // The add-in loads the engine into its own process: the numbers are this process's alone; the load
    // still holds the engine's load mutex, which the other loads of the namespace wait for.
    own_.emplace(target_);
    const int16_t status = own_->Begin(numbers, getpid());
    if (status == 0) engineLoadPublished = true;
    return status;
  }
  holder_ = vexa::win::startThread("the thread that holds the engine's load numbers", [this, numbers] {
    // The mutex is the thread's: it is taken and given back here.
    EnginePublication publication(target_);
    const int16_t status = publication.Begin(numbers);
    std::unique_lock guard(lock_);
    status_ = status;
    changed_.notify_all();
    while (status == 0 && !ended_ && !publication.Read()) changed_.wait_for(guard, kReadCheck);
  });
  std::unique_lock guard(lock_);
  changed_.wait(guard, [this] { return status_.has_value(); });
  if (*status_ == 0 && target_ == PublicationTarget::Engine) engineLoadPublished = true;
  return *status_;
}

void LoadPublication::End() {
  if (own_) {
    own_.reset();
    engineLoadPublished = false;
  }
  if (!holder_.joinable()) return;
  {
    std::lock_guard guard(lock_);
    ended_ = true;
    changed_.notify_all();
  }
  holder_.join();
}

bool EngineLoadPublished() { return engineLoadPublished; }

}  // namespace kestra
