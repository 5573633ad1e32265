// Process-shared robust pthread mutexes as they sit in shared memory.
#pragma once

#include <pthread.h>

namespace vexa::win::detail {

// Initialises a process-shared robust mutex in zeroed shared memory; `recursive` lets its owner re-enter.
void initialiseRobustMutex(pthread_mutex_t& mutex, bool recursive);

// Holds a robust mutex of a shared table for its lifetime. When the previous owner died, its half-done
// change may remain; the tables keep their records small so that this does no harm beyond that record.
class RobustLock {
 public:
  explicit RobustLock(pthread_mutex_t& mutex);
  ~RobustLock();
  RobustLock(const RobustLock&) = delete;
  RobustLock& operator=(const RobustLock&) = delete;

 private:
  pthread_mutex_t& mutex_;
  bool owned_ = false;
};

}  // namespace vexa::win::detail
