#include "communication_messages.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>
#include <string>

namespace kestra {

uint32_t RegisterCommunicationMessage(std::string_view name) {
  // Until the suite's message bus carries them across processes, numbers are kept per process.
  static std::mutex guard;
  static std::map<std::string, uint32_t> numbers;
  std::string key(name);
  std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::tolower(c); });
  std::lock_guard lock(guard);
  auto [it, added] = numbers.emplace(key, 0xC000u + static_cast<uint32_t>(numbers.size()));
  return it->second;
}

}  // namespace kestra
