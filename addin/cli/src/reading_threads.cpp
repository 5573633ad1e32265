#include "reading_threads.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include "vexa/win/process.h"
#include "vexa/win/threads.h"

namespace vexa::cli {

ReadingThreads::ReadingThreads(std::size_t count) {
  const std::size_t n = std::max<std::size_t>(count == 0 ? vexa::win::usableProcessors() : count, 1);
  threads_.reserve(n);
  try {
    for (std::size_t i = 0; i < n; ++i)
      threads_.push_back(vexa::win::startThread("the thread that reads the run's results", [this, i] { serve(i); }));
  } catch (const std::system_error&) {
    close();  // the threads started so far
    throw;
  }
}

ReadingThreads::~ReadingThreads() { close(); }

void ReadingThreads::close() {
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
  }
  work_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

void ReadingThreads::forEach(std::size_t n, const std::function<void(std::size_t)>& task, std::size_t most) {
  if (n == 0) return;
  std::unique_lock lock(mutex_);
  task_ = &task;
  most_ = most == 0 ? threads_.size() : most;
  count_ = n;
  next_ = 0;
  failure_ = nullptr;
  work_.notify_all();
  done_.wait(lock, [this] { return next_ == count_ && running_ == 0; });
  task_ = nullptr;
  count_ = next_ = 0;
  if (std::exception_ptr failure = std::exchange(failure_, nullptr)) std::rethrow_exception(failure);
}

void ReadingThreads::serve(std::size_t index) {
  std::unique_lock lock(mutex_);
  for (;;) {
    // Calls bounded to fewer than all run on the first threads only: each thread's heap keeps the memory its
    // calls freed for its next call, so threads taking turns would each keep a call's memory.
    work_.wait(lock, [this, index] { return closing_ || (next_ < count_ && index < most_); });
    if (closing_) return;
    const std::size_t call = next_++;
    const std::function<void(std::size_t)>& task = *task_;
    ++running_;
    lock.unlock();
    std::exception_ptr failure;
    try {
      task(call);
    } catch (...) {
      failure = std::current_exception();
    }
    lock.lock();
    --running_;
    if (failure && (!failure_ || call < failedAt_)) {
      failure_ = failure;
      failedAt_ = call;
    }
    if (next_ == count_ && running_ == 0) done_.notify_one();
  }
}

}  // namespace vexa::cli
