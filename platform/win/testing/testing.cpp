/*
 * Gives tests throwaway surroundings: a namespace and Windows folder of their own, scripted boxes
 * and keys, forked children that trade single bytes with the parent, spawned programs with
 * captured output, and lists of what was left behind. The scoped types change process-wide
 * settings in their constructor and put the previous ones back in their destructor, so nested
 * instances must end in reverse order. The callbacks that answer boxes share a mutex-guarded state
 * with the object that installed them, so a box may be shown on another thread than the one that
 * queues answers.
 */
#include "vexa/win/testing.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <random>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "object_names.h"
#include "vexa/win/environment.h"
#include "vexa/win/temp_files.h"

namespace vexa::win::testing {
namespace {

// An unset variable gives nullopt and an empty one an empty string, so restore() can tell the two
// apart.
std::optional<std::string> environmentValue(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::optional<std::string>(value) : std::nullopt;
}

void restore(const char* name, const std::optional<std::string>& value) {
  if (value) {
    setenv(name, value->c_str(), 1);
  } else {
    unsetenv(name);
  }
}

std::filesystem::path buildBinDirectory() {
  if (auto bin = environmentValue("VEXA_BIN_DIR"); bin && !bin->empty()) return *bin;
  // Falls back to the sibling of the running program's folder: /build/tests/win_tests gives
  // /build/bin.
  return std::filesystem::canonical("/proc/self/exe").parent_path().parent_path() / "bin";
}

std::string uniqueNamespace() {
  static std::atomic<unsigned> counter{0};
  std::random_device random;
  // The process id separates test programs running at once, the counter separates environments
  // within one process, and the random part makes a clash with leftovers of an earlier process of
  // the same id unlikely. Process 812 might get test-812-0-40417.
  return "test-" + std::to_string(getpid()) + "-" + std::to_string(counter++) + "-" + std::to_string(random() % 100000);
}

}  // namespace

TestEnvironment::TestEnvironment()
    : namespace_(uniqueNamespace()),
      windowsDirectory_(createPrivateFolder(tempDirectory(), "vexa-windir-")),
      binDirectory_(buildBinDirectory()),
      savedNamespace_(environmentValue("VEXA_NAMESPACE")),
      savedWindowsDirectory_(environmentValue("VEXA_WINDIR")) {
  // The old values were saved by the initializers above, which must stay ahead of these calls.
  setenv("VEXA_NAMESPACE", namespace_.c_str(), 1);
  setenv("VEXA_WINDIR", windowsDirectory_.c_str(), 1);
  std::ofstream(kestraIni()) << "[Directories]\nSystem=" << binDirectory_.string() << "\n";
}

TestEnvironment::~TestEnvironment() {
  removeNamespaceObjects(namespace_);
  // A destructor must not throw, so failures go into this code and are dropped. A folder that
  // cannot be opened gives an end iterator and the loop does nothing; a failing step of the
  // iteration still throws, which the catch takes.
  std::error_code error;
  // Namespaces a test makes from its own with a suffix (workers of other machines) go with it.
  try {
    const std::string derived = detail::namespaceFolder(namespace_ + "-");
    // Collected first and removed afterwards, because it is unspecified whether a running
    // directory iterator notices removed entries.
    std::vector<std::filesystem::path> folders;
    for (const auto& entry : std::filesystem::directory_iterator(namedObjectDirectory(), error))
      if (entry.path().filename().string().starts_with(derived)) folders.push_back(entry.path());
    for (const auto& folder : folders) std::filesystem::remove_all(folder, error);
  } catch (const std::system_error&) {
  }
  std::filesystem::remove_all(windowsDirectory_, error);
  try {
    std::filesystem::remove_all(privateTempDirectory(), error);  // the namespace's temp files
  } catch (const std::system_error&) {
  }
  restore("VEXA_NAMESPACE", savedNamespace_);
  restore("VEXA_WINDIR", savedWindowsDirectory_);
}

// The callback copies the state_ pointer instead of capturing this, so state_ has to be
// initialized before previous_, and hence declared before it.
ScriptedMessageBoxes::ScriptedMessageBoxes()
    : previous_(setMessageBoxAnswerer([state = state_](const MessageBoxRequest& request) {
        std::lock_guard lock(state->guard);
        state->shown.push_back(request);
        if (state->answers.empty()) return defaultButton(request.flags);
        const int answer = state->answers.front();
        state->answers.pop_front();
        return answer;
      })) {}

ScriptedMessageBoxes::~ScriptedMessageBoxes() { setMessageBoxAnswerer(std::move(previous_)); }

void ScriptedMessageBoxes::queueAnswer(int answer) {
  std::lock_guard lock(state_->guard);
  state_->answers.push_back(answer);
}

std::vector<MessageBoxRequest> ScriptedMessageBoxes::shown() const {
  std::lock_guard lock(state_->guard);
  return state_->shown;
}

ScriptedInputBoxes::ScriptedInputBoxes()
    : previous_(setInputBoxAnswerer([state = state_](const InputBoxRequest& request) {
        std::lock_guard lock(state->guard);
        state->shown.push_back(request);
        if (state->answers.empty()) return request.defaultText;
        std::string answer = std::move(state->answers.front());
        state->answers.pop_front();
        return answer;
      })) {}

ScriptedInputBoxes::~ScriptedInputBoxes() { setInputBoxAnswerer(std::move(previous_)); }

void ScriptedInputBoxes::queueAnswer(std::string answer) {
  std::lock_guard lock(state_->guard);
  state_->answers.push_back(std::move(answer));
}

std::vector<InputBoxRequest> ScriptedInputBoxes::shown() const {
  std::lock_guard lock(state_->guard);
  return state_->shown;
}

ScopedKeyState::ScopedKeyState() : previous_(setKeyStateSource(keys_)) {}

ScopedKeyState::~ScopedKeyState() { setKeyStateSource(std::move(previous_)); }

namespace {

// Waits for one byte and consumes it; a timeout or a failed poll gives false.
bool awaitByte(int fd, std::chrono::milliseconds timeout) {
  pollfd request{fd, POLLIN, 0};
  int ready;
  while ((ready = poll(&request, 1, static_cast<int>(timeout.count()))) < 0 && errno == EINTR) {
  }
  char byte;
  // When the other end is closed, poll reports ready and read returns 0, so a dead peer gives
  // false without waiting out the timeout.
  return ready == 1 && read(fd, &byte, 1) == 1;
}

void sendByte(int fd) {
  // The value carries no meaning. A byte sent before the other side waits stays in the pipe, so an
  // early notification is not lost.
  const char byte = 1;
  while (write(fd, &byte, 1) < 0 && errno == EINTR) {
  }
}

}  // namespace

void ChildProcess::Channel::notifyParent() { sendByte(toParent_); }

bool ChildProcess::Channel::awaitParent(std::chrono::milliseconds timeout) { return awaitByte(fromParent_, timeout); }

ChildProcess::ChildProcess(const std::function<int(Channel&)>& body) {
  // Bytes go from child to parent through up and from parent to child through down; index 0 is the
  // read end.
  int up[2];
  int down[2];
  if (pipe2(up, O_CLOEXEC) != 0 || pipe2(down, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  // Only the calling thread exists in the child, so a body must not need a lock that another
  // thread of the parent held at this moment.
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork");
  if (pid_ == 0) {
    close(up[0]);
    close(down[1]);
    Channel channel;
    channel.toParent_ = up[1];
    channel.fromParent_ = down[0];
    // Reported when the body throws; a body that returns 125 itself cannot be told apart from
    // that.
    int code = 125;
    try {
      code = body(channel);
    } catch (...) {
    }
    // Ends the child without unwinding the stack, so the copied TestEnvironment of the parent is
    // not destroyed here and its folders survive.
    _exit(code);
  }
  // The parent has to drop its copy of the child's write end, or awaitChild() would see no end of
  // file when the child dies.
  close(up[1]);
  close(down[0]);
  fromChild_ = up[0];
  toChild_ = down[1];
}

ChildProcess::~ChildProcess() {
  if (!status_) {
    kill(SIGKILL);
    wait();
  }
  close(fromChild_);
  close(toChild_);
}

bool ChildProcess::awaitChild(std::chrono::milliseconds timeout) { return awaitByte(fromChild_, timeout); }

void ChildProcess::notifyChild() { sendByte(toChild_); }

void ChildProcess::kill(int signal) {
  // Once wait() has reaped the child, the system may give its id to another process, so no signal
  // is sent then.
  if (!status_) ::kill(pid_, signal);
}

int ChildProcess::wait() {
  if (!status_) {
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    // A child ended by a signal gives 128 plus the signal number: SIGKILL, which is 9, gives 137.
    // The result is kept because a child can be reaped only once.
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  return *status_;
}

namespace {

// Reads until no process holds the write end open, so the caller must close its own copy first.
// Takes over fd and closes it.
std::string readAll(int fd) {
  std::string text;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, size_t(n));
  ::close(fd);
  return text;
}

}  // namespace

// The first argument must be a path, since posix_spawn does not search PATH. An empty list, a
// failed pipe or a failed spawn returns the untouched default result.
ProgramRun runProgram(std::vector<std::string> args, std::optional<std::chrono::milliseconds> deadline) {
  ProgramRun run;
  if (args.empty()) return run;
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int out[2], err[2];
  if (::pipe(out) != 0) return run;
  if (::pipe(err) != 0) {
    ::close(out[0]);
    ::close(out[1]);
    return run;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addclose(&actions, err[0]);
  pid_t pid;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  ::close(err[1]);
  if (spawned != 0) {
    ::close(out[0]);
    ::close(err[0]);
    return run;
  }
  std::mutex guard;
  std::condition_variable ended;
  bool done = false;
  // Without a deadline this thread ends at once. Otherwise it sleeps until done is set or the time
  // is up; the kill then closes the program's pipe ends, which lets the blocked reads finish.
  std::thread watch([&] {
    if (!deadline) return;
    std::unique_lock lock(guard);
    if (ended.wait_for(lock, *deadline, [&] { return done; })) return;
    run.timedOut = true;
    ::kill(pid, SIGKILL);
  });
  // Both pipes are drained at once so that a program filling one of them never blocks.
  std::thread errReader([&] { run.err = readAll(err[0]); });
  run.out = readAll(out[0]);
  errReader.join();
  // Reaped only once the watch is over, so that its kill never reaches another process of that id.
  siginfo_t info;
  // WNOWAIT waits for the end but leaves the process unreaped, so its id stays taken until the
  // waitpid below.
  while (::waitid(P_PID, id_t(pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
  }
  {
    std::lock_guard lock(guard);
    done = true;
  }
  ended.notify_one();
  watch.join();
  int status;
  ::waitpid(pid, &status, 0);
  // Any end by a signal, the deadline's kill included, gives -1, unlike ChildProcess::wait().
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

ForeignObject::ForeignObject(std::string_view kind, std::string_view name)
    : path_(namedObjectDirectory() / detail::objectName(namespaceName(), kind, name).substr(1)) {
  makePrivateFolder(path_.parent_path());
  // O_EXCL makes a taken name an error, so the destructor removes a file that this object made.
  const int fd = ::open(path_.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0644);
  // The umask may have cut bits from the mode given to open(); fchmod sets exactly 0644.
  if (fd < 0 || fchmod(fd, 0644) != 0) throw std::runtime_error("cannot make the foreign object " + path_.string());
  ::close(fd);
}

ForeignObject::~ForeignObject() {
  std::error_code error;
  std::filesystem::remove(path_, error);
}

std::vector<std::string> engineFilesLeft() {
  std::vector<std::string> left;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(privateTempDirectory(), error))
    if (entry.path().filename().string().starts_with("~VXK")) left.push_back(entry.path().filename().string());
  return left;
}

// The folder's own path comes first if it exists, then the names in it, so an empty result means
// that even the folder is gone.
std::vector<std::string> namedObjectsLeft(const std::string& objectNamespace) {
  std::vector<std::string> left;
  const std::filesystem::path folder = namespaceObjectFolder(objectNamespace);
  std::error_code error;
  if (std::filesystem::exists(folder, error)) left.push_back(folder.string());
  for (const auto& entry : std::filesystem::directory_iterator(folder, error))
    left.push_back(entry.path().filename().string());
  return left;
}

}  // namespace vexa::win::testing
