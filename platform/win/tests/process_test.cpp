// Programs started detached from this process.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <vexa/win/process.h>

namespace {

// A caller that reads this process's output through a pipe must see its end when this process ends, even
// while a program it started runs on.
TEST(StartProgram, TheProgramDoesNotHoldTheCallersOutputOrError) {
  int pipe[2];
  ASSERT_EQ(::pipe2(pipe, O_CLOEXEC), 0);
  const int savedOut = ::dup(1), savedErr = ::dup(2);
  ::dup2(pipe[1], 1);
  ::dup2(pipe[1], 2);
  const uint32_t started = vexa::win::startProgram("/bin/sleep", {"30"});
  ::dup2(savedOut, 1);
  ::dup2(savedErr, 2);
  ::close(savedOut);
  ::close(savedErr);
  ::close(pipe[1]);
  ASSERT_NE(started, 0u);
  pollfd wait{pipe[0], POLLIN, 0};
  const bool ended = ::poll(&wait, 1, 5000) == 1 && (wait.revents & POLLHUP) != 0;
  ::kill(static_cast<pid_t>(started), SIGKILL);
  ::close(pipe[0]);
  EXPECT_TRUE(ended) << "the started program holds the caller's output";
}

}  // namespace
