// Preloaded into a program by a test: the program's thread starts (its own and its libraries', Qt's among them)
// fail as on a system out of threads, where a test run as root is never refused one. From the start that
// VEXA_TEST_REFUSED_THREAD numbers (1: the first) on, every start of the process fails with EAGAIN. A process
// that ends normally adds the number of starts it asked for as a line of the file VEXA_TEST_THREAD_STARTS names.
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <string>

namespace {

std::atomic<long> starts{0};

__attribute__((destructor)) void countStarts() {
  const char* file = std::getenv("VEXA_TEST_THREAD_STARTS");
  if (!file) return;
  const int fd = open(file, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return;
  const std::string line = std::to_string(starts.load()) + '\n';
  [[maybe_unused]] const ssize_t written = write(fd, line.data(), line.size());
  close(fd);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int pthread_create(pthread_t* thread, const pthread_attr_t* attributes,
                                                                      void* (*start)(void*), void* argument) {
  using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
  static const auto create = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
  static const long refusedFrom = [] {
    const char* value = std::getenv("VEXA_TEST_REFUSED_THREAD");
    return value ? std::atol(value) : 0L;
  }();
  if (++starts >= refusedFrom && refusedFrom > 0) return EAGAIN;
  return create(thread, attributes, start, argument);
}
