// Test support for every folder that uses the kernel stand-in (library vexa_win_testing).
#pragma once

#include <sys/types.h>

#if defined(__x86_64__)
#include <cpuid.h>
#endif

#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vexa/win/key_state.h"
#include "vexa/win/message_box.h"
#include "vexa/win/threads.h"

namespace vexa::win::testing {

// Gives the test a namespace of its own and a private Windows directory holding a KESTRA.INI whose
// [Directories] System is the build's bin folder (VEXA_BIN_DIR, else the bin folder beside the test
// program's). At the end the variables are restored, and the folder and the namespace's objects removed.
class TestEnvironment {
 public:
  TestEnvironment();
  ~TestEnvironment();
  TestEnvironment(const TestEnvironment&) = delete;
  TestEnvironment& operator=(const TestEnvironment&) = delete;

  const std::string& namespaceName() const { return namespace_; }
  const std::filesystem::path& windowsDirectory() const { return windowsDirectory_; }
  const std::filesystem::path& binDirectory() const { return binDirectory_; }
  std::filesystem::path kestraIni() const { return windowsDirectory_ / "KESTRA.INI"; }

 private:
  std::string namespace_;
  std::filesystem::path windowsDirectory_;
  std::filesystem::path binDirectory_;
  std::optional<std::string> savedNamespace_;
  std::optional<std::string> savedWindowsDirectory_;
};

// Answers message boxes from a script while it lives: records every box and returns the queued answers in
// order, then the default button once the queue is empty.
class ScriptedMessageBoxes {
 public:
  ScriptedMessageBoxes();
  ~ScriptedMessageBoxes();
  ScriptedMessageBoxes(const ScriptedMessageBoxes&) = delete;
  ScriptedMessageBoxes& operator=(const ScriptedMessageBoxes&) = delete;

  void queueAnswer(int answer);
  std::vector<MessageBoxRequest> shown() const;

 private:
  struct State {
    mutable std::mutex guard;
    std::deque<int> answers;
    std::vector<MessageBoxRequest> shown;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
  MessageBoxAnswerer previous_;
};

// Answers input boxes from a script while it lives: records every box and returns the queued texts in order,
// then the default text once the queue is empty.
class ScriptedInputBoxes {
 public:
  ScriptedInputBoxes();
  ~ScriptedInputBoxes();
  ScriptedInputBoxes(const ScriptedInputBoxes&) = delete;
  ScriptedInputBoxes& operator=(const ScriptedInputBoxes&) = delete;

  void queueAnswer(std::string answer);
  std::vector<InputBoxRequest> shown() const;

 private:
  struct State {
    mutable std::mutex guard;
    std::deque<std::string> answers;
    std::vector<InputBoxRequest> shown;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
  InputBoxAnswerer previous_;
};

// Refuses the thread starts whose task `refuse` picks while it lives, as the system does when it has no
// thread to give (see setThreadStartRefusal).
class RefusedThreadStarts {
 public:
  explicit RefusedThreadStarts(ThreadStartRefusal refuse) : previous_(setThreadStartRefusal(std::move(refuse))) {}
  ~RefusedThreadStarts() { setThreadStartRefusal(std::move(previous_)); }
  RefusedThreadStarts(const RefusedThreadStarts&) = delete;
  RefusedThreadStarts& operator=(const RefusedThreadStarts&) = delete;

 private:
  ThreadStartRefusal previous_;
};

// Installs a ManualKeyState while it lives.
class ScopedKeyState {
 public:
  ScopedKeyState();
  ~ScopedKeyState();
  ScopedKeyState(const ScopedKeyState&) = delete;
  ScopedKeyState& operator=(const ScopedKeyState&) = delete;

  ManualKeyState& keys() { return *keys_; }

 private:
  std::shared_ptr<ManualKeyState> keys_ = std::make_shared<ManualKeyState>();
  std::shared_ptr<KeyStateSource> previous_;
};

// A forked child process that runs a function and exits with its result (an escaping exception gives 125).
// Parent and child can signal each other one step at a time. The destructor kills and reaps a child that
// still runs.
class ChildProcess {
 public:
  class Channel {
   public:
    void notifyParent();
    // False when the parent did not notify in time.
    bool awaitParent(std::chrono::milliseconds timeout = std::chrono::seconds(10));

   private:
    friend class ChildProcess;
    int toParent_ = -1;
    int fromParent_ = -1;
  };

  explicit ChildProcess(const std::function<int(Channel&)>& body);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // False when the child did not notify in time (or ended).
  bool awaitChild(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  void notifyChild();
  void kill(int signal);
  // Waits for the end: the exit code, or 128 + the signal that ended the child.
  int wait();
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int fromChild_ = -1;
  int toChild_ = -1;
  std::optional<int> status_;
};

// While it lives, the name of a named object of this namespace ("mem" for shared memory, "mutex") is taken by
// an object that is open to other users: making or opening the object fails.
class ForeignObject {
 public:
  ForeignObject(std::string_view kind, std::string_view name);
  ~ForeignObject();
  ForeignObject(const ForeignObject&) = delete;
  ForeignObject& operator=(const ForeignObject&) = delete;

 private:
  std::filesystem::path path_;
};

// What a program run by runProgram did: its exit status (-1 when it did not exit normally or could not
// start) and everything it wrote.
struct ProgramRun {
  int status = -1;
  std::string out, err;
  bool timedOut = false;  // killed at the deadline
};

// Runs argv[0] with the arguments, without a shell, and collects its exit status and output. A program still
// running at the deadline is killed.
ProgramRun runProgram(std::vector<std::string> argv,
                      std::optional<std::chrono::milliseconds> deadline = std::nullopt);

// What a run or a program's end may leave behind: the engine's results files ("~VXK…") in the user's private
// temp folder, and the named objects of a namespace (its folder and what is in it).
std::vector<std::string> engineFilesLeft();
std::vector<std::string> namedObjectsLeft(const std::string& objectNamespace);

// Whether the upper halves of the YMM registers are in use on this thread (XGETBV with ECX 1 reads the
// processor's state-in-use bits); nullopt where the processor cannot tell. See vexa/win/vector_registers.h.
inline std::optional<bool> upperVectorHalvesInUse() {
#if defined(__x86_64__)
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (!__get_cpuid(1, &a, &b, &c, &d) || !(c & bit_OSXSAVE) || !(c & bit_AVX)) return std::nullopt;
  if (!__get_cpuid_count(0xD, 1, &a, &b, &c, &d) || !(a & (1u << 2))) return std::nullopt;
  unsigned low = 0, high = 0;
  asm volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(1));
  return (low & (1u << 2)) != 0;
#else
  return std::nullopt;
#endif
}

}  // namespace vexa::win::testing
