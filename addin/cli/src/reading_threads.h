// Threads that read a finished run's statistics side by side, one series each at a time. They are made before
// the run whose statistics they read: a run spread over worker hosts lowers the priority of the thread that runs it
// for the run's length (an unprivileged thread cannot raise it again), and a thread inherits the priority of
// the thread that makes it, so threads made after a run would read at the lowered priority too.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace vexa::cli {

class ReadingThreads {
 public:
  // `count` threads, at least one; 0: one for each processor this process may run on. std::system_error when one
  // cannot be started (those started before it end).
  explicit ReadingThreads(std::size_t count = 0);
  ~ReadingThreads();
  ReadingThreads(const ReadingThreads&) = delete;
  ReadingThreads& operator=(const ReadingThreads&) = delete;

  std::size_t size() const { return threads_.size(); }

  // Calls task(0) ... task(n - 1), each once, on the threads, several at once: at most `most` (0: as many as
  // there are threads), and then always on the same threads. Returns when every call has returned. When calls
  // throw, the exception of the lowest index is thrown here, after all of them. One caller at a time.
  void forEach(std::size_t n, const std::function<void(std::size_t)>& task, std::size_t most = 0);

 private:
  void serve(std::size_t index);  // the thread's place among threads_
  void close();                   // ends the threads

  std::mutex mutex_;
  std::condition_variable work_, done_;
  const std::function<void(std::size_t)>* task_ = nullptr;
  std::size_t count_ = 0;    // the calls of the current forEach
  std::size_t next_ = 0;     // the next call to make
  std::size_t running_ = 0;  // calls made and not yet returned
  std::size_t most_ = 0;     // the threads that take calls: the first most_
  std::size_t failedAt_ = 0;
  std::exception_ptr failure_;
  bool closing_ = false;
  std::vector<std::thread> threads_;  // last: they start with the members above in place
};

}  // namespace vexa::cli
