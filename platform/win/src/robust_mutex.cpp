/*
 * Sets up mutexes in memory shared between processes and locks them so that an owner's death hands
 * the lock on instead of blocking everyone after it.
 */
#include "robust_mutex.h"

#include <cerrno>
#include <system_error>

namespace vexa::win::detail {

void initialiseRobustMutex(pthread_mutex_t& mutex, bool recursive) {
  pthread_mutexattr_t attributes;
  pthread_mutexattr_init(&attributes);
  pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
  pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST);
  // A normal mutex blocks for ever when its owner locks it again.
  pthread_mutexattr_settype(&attributes, recursive ? PTHREAD_MUTEX_RECURSIVE : PTHREAD_MUTEX_NORMAL);
  const int rc = pthread_mutex_init(&mutex, &attributes);
  pthread_mutexattr_destroy(&attributes);
  if (rc != 0) throw std::system_error(rc, std::generic_category(), "shared mutex");
}

RobustLock::RobustLock(pthread_mutex_t& mutex) : mutex_(mutex) {
  int rc = pthread_mutex_lock(&mutex_);
  // EOWNERDEAD still grants the lock; unlocked without being marked consistent, the mutex would
  // fail every later lock with ENOTRECOVERABLE.
  if (rc == EOWNERDEAD) rc = pthread_mutex_consistent(&mutex_);
  if (rc != 0) throw std::system_error(rc, std::generic_category(), "shared table lock");
  owned_ = true;
}

RobustLock::~RobustLock() {
  if (owned_) pthread_mutex_unlock(&mutex_);
}

}  // namespace vexa::win::detail
