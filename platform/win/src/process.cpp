#include "vexa/win/process.h"

#include <dlfcn.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "process_identity.h"

namespace vexa::win {

uint32_t processId() { return static_cast<uint32_t>(detail::currentProcessId()); }

uint32_t threadId() { return static_cast<uint32_t>(detail::currentThreadId()); }

std::string commandLine() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  while (!raw.empty() && raw.back() == '\0') raw.pop_back();
  for (char& c : raw) {
    if (c == '\0') c = ' ';
  }
  return raw;
}

std::filesystem::path moduleDirectory(const void* address) {
  Dl_info info{};
  if (dladdr(address, &info) == 0 || info.dli_fname == nullptr) return {};
  std::error_code error;
  const auto file = std::filesystem::canonical(info.dli_fname, error);
  return error ? std::filesystem::path(info.dli_fname).parent_path() : file.parent_path();
}

namespace detail {
namespace {

std::atomic<pid_t> cachedProcessId{0};
thread_local pid_t cachedThreadId = 0;

// A forked child runs on as the one thread that forked, with new ids.
void forgetIds() {
  cachedProcessId = 0;
  cachedThreadId = 0;
}
[[maybe_unused]] const int forkHandlerInstalled = pthread_atfork(nullptr, nullptr, forgetIds);

}  // namespace

pid_t currentProcessId() {
  pid_t id = cachedProcessId.load(std::memory_order_relaxed);
  if (id == 0) cachedProcessId.store(id = getpid(), std::memory_order_relaxed);
  return id;
}

pid_t currentThreadId() {
  if (cachedThreadId == 0) cachedThreadId = gettid();
  return cachedThreadId;
}

std::optional<uint64_t> processStartTime(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The name (field 2) may hold blanks and parentheses: count fields after its closing parenthesis.
  const auto close = stat.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream fields(stat.substr(close + 1));
  std::string field;
  for (int i = 3; i < 22 && fields >> field; ++i) {
  }
  uint64_t start = 0;
  if (!(fields >> start)) return std::nullopt;
  // A zombie has ended: its windows and holds are gone.
  if (stat.size() > close + 2 && stat[close + 2] == 'Z') return std::nullopt;
  return start;
}

}  // namespace detail
}  // namespace vexa::win
