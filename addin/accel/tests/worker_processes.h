// Test worker processes: started with the test's environment (plus changes), waited for with a limit.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace kestra::testing {

class WorkerProcess {
 public:
  // Starts accel_test_worker with `arguments`; `environment` entries "NAME=value" replace the test's own.
  WorkerProcess(const std::vector<std::string>& arguments, const std::vector<std::string>& environment = {});
  ~WorkerProcess();
  WorkerProcess(const WorkerProcess&) = delete;
  WorkerProcess& operator=(const WorkerProcess&) = delete;

  pid_t Id() const { return pid_; }
  void Kill();
  // The exit code once the process has ended within `limit`; none when it is still running.
  std::optional<int> WaitForExit(std::chrono::milliseconds limit);

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
};

}  // namespace kestra::testing
