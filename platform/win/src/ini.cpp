#include "vexa/win/ini.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

#include "text.h"
#include "vexa/win/environment.h"
#include "vexa/win/replacing_file.h"

namespace vexa::win {
namespace {

using detail::equalsIgnoreCase;
using detail::trimBlanks;

// One line of the file without its line end; `end` is "\n", "\r\n" or "" for a last line without one.
struct Line {
  std::string text;
  std::string end;
};

// A file name without a folder names a file in the Windows directory.
std::filesystem::path inWindowsDirectory(const std::filesystem::path& file) {
  return file.has_parent_path() ? file : windowsDirectory() / file;
}

std::string readContent(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Calls `each(text, end)` for the lines of `content` in turn (as a Line's parts) until it returns false.
template <typename Each>
void forEachLine(std::string_view content, Each each) {
  std::size_t start = 0;
  while (start < content.size()) {
    const std::size_t newline = content.find('\n', start);
    if (newline == std::string_view::npos) {
      each(content.substr(start), std::string_view());
      return;
    }
    std::size_t textEnd = newline;
    if (textEnd > start && content[textEnd - 1] == '\r') --textEnd;
    if (!each(content.substr(start, textEnd - start), content.substr(textEnd, newline + 1 - textEnd))) return;
    start = newline + 1;
  }
}

std::vector<Line> readLines(const std::filesystem::path& path) {
  std::vector<Line> lines;
  forEachLine(readContent(path), [&lines](std::string_view text, std::string_view end) {
    lines.push_back({std::string(text), std::string(end)});
    return true;
  });
  return lines;
}

// The content of a profile file as last read, kept while the file is the same one, unchanged: a simulation
// reads its settings from KESTRA.INI about a hundred times. A write replaces the file (a new inode), and an
// edit in place changes its modification time.
class ContentCache {
 public:
  // Well above the file times' step (the kernel's clock tick).
  static constexpr std::chrono::milliseconds kSettled{100};

  // The content of the profile file `file` names (as profilePath finds it; its one look at the file's status
  // in the common case, where the name is exact).
  std::shared_ptr<const std::string> read(const std::filesystem::path& file) {
    std::filesystem::path path = inWindowsDirectory(file);
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
      path = profilePath(file);
      if (::stat(path.c_str(), &status) != 0) return std::make_shared<const std::string>();
    }
    const Stamp stamp{status.st_dev, status.st_ino, status.st_size, status.st_mtim.tv_sec, status.st_mtim.tv_nsec,
                      status.st_ctim.tv_sec, status.st_ctim.tv_nsec};
    std::lock_guard lock(mutex_);
    Entry& entry = entries_[path.native()];
    if (!entry.content || !(entry.stamp == stamp)) {
      entry.content = std::make_shared<const std::string>(readContent(path));
      // File times are coarse: a file changed in the last moments may change again, in place, without a new
      // time. Such a file is read again next time.
      timespec now{};
      clock_gettime(CLOCK_REALTIME, &now);
      auto age = [&](const timespec& time) {
        return std::chrono::seconds(now.tv_sec - time.tv_sec) + std::chrono::nanoseconds(now.tv_nsec - time.tv_nsec);
      };
      const bool settled = age(status.st_mtim) > kSettled && age(status.st_ctim) > kSettled;
      entry.stamp = settled ? stamp : Stamp{};
    }
    return entry.content;
  }

 private:
  struct Stamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = -1;
    time_t modified = 0;
    long modifiedNanoseconds = 0;
    time_t changed = 0;
    long changedNanoseconds = 0;
    bool operator==(const Stamp&) const = default;
  };
  struct Entry {
    Stamp stamp;
    std::shared_ptr<const std::string> content;
  };
  std::mutex mutex_;
  std::unordered_map<std::string, Entry> entries_;
};

ContentCache& contentCache() {
  static ContentCache* cache = new ContentCache();  // used by late destructors too
  return *cache;
}

// The name of a section header line, or nullopt for any other line.
std::optional<std::string_view> sectionName(std::string_view line) {
  line = trimBlanks(line);
  if (line.empty() || line.front() != '[') return std::nullopt;
  const auto close = line.find(']');
  return trimBlanks(line.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
}

struct KeyLine {
  std::string_view key;
  std::string_view value;
};

KeyLine splitKey(std::string_view line) {
  const auto equals = line.find('=');
  if (equals == std::string_view::npos) return {trimBlanks(line), {}};
  return {trimBlanks(line.substr(0, equals)), trimBlanks(line.substr(equals + 1))};
}

// Where a section and a key sit among the lines.
struct Position {
  std::optional<std::size_t> section;  // header line of the first matching section
  std::size_t sectionEnd = 0;          // one past its last non-blank line
  std::optional<std::size_t> keyLine;  // first matching key in it
};

Position locate(const std::vector<Line>& lines, std::string_view section, std::string_view key) {
  Position position;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (const auto name = sectionName(lines[i].text)) {
      if (position.section) break;
      if (equalsIgnoreCase(*name, section)) {
        position.section = i;
        position.sectionEnd = i + 1;
      }
      continue;
    }
    if (!position.section) continue;
    if (!trimBlanks(lines[i].text).empty()) position.sectionEnd = i + 1;
    if (!position.keyLine && equalsIgnoreCase(splitKey(lines[i].text).key, key)) position.keyLine = i;
  }
  return position;
}

std::string_view withoutQuotes(std::string_view value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
    return value.substr(1, value.size() - 2);
  return value;
}

// The value of the first `key` of the first `section`, read from the lines in place.
std::optional<std::string> findValue(std::string_view section, std::string_view key,
                                     const std::filesystem::path& file) {
  const std::shared_ptr<const std::string> content = contentCache().read(file);
  bool inSection = false;
  std::optional<std::string> value;
  forEachLine(*content, [&](std::string_view line, std::string_view) {
    if (const auto name = sectionName(line)) {
      if (inSection) return false;
      inSection = equalsIgnoreCase(*name, section);
      return true;
    }
    if (!inSection) return true;
    const KeyLine keyLine = splitKey(line);
    if (!equalsIgnoreCase(keyLine.key, key)) return true;
    value = std::string(withoutQuotes(keyLine.value));
    return false;
  });
  return value;
}

// Holds an exclusive lock on a folder, so that writers of its profile files take turns.
class FolderLock {
 public:
  explicit FolderLock(const std::filesystem::path& folder)
      : fd_(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (fd_ >= 0) {
      while (flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
      }
    }
  }
  ~FolderLock() {
    if (fd_ >= 0) close(fd_);
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  int fd_;
};

}  // namespace

std::filesystem::path profilePath(const std::filesystem::path& file) {
  const std::filesystem::path full = inWindowsDirectory(file);
  std::error_code error;
  if (std::filesystem::exists(full, error)) return full;
  const std::string wanted = full.filename().string();
  for (const auto& entry : std::filesystem::directory_iterator(full.parent_path(), error)) {
    if (equalsIgnoreCase(entry.path().filename().string(), wanted)) return entry.path();
  }
  return full;
}

std::string getProfileString(std::string_view section, std::string_view key, std::string_view defaultValue,
                             const std::filesystem::path& file) {
  if (auto value = findValue(section, key, file)) return *std::move(value);
  while (!defaultValue.empty() && (defaultValue.back() == ' ' || defaultValue.back() == '\t'))
    defaultValue.remove_suffix(1);
  return std::string(defaultValue);
}

int32_t getProfileInt(std::string_view section, std::string_view key, int32_t defaultValue,
                      const std::filesystem::path& file) {
  const auto value = findValue(section, key, file);
  if (!value || value->empty()) return defaultValue;
  return parseWindowsInteger(*value);
}

int32_t parseWindowsInteger(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && static_cast<unsigned char>(text[i]) <= ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  unsigned base = 10;
  if (i + 1 < text.size() && text[i] == '0') {
    const char prefix = detail::asciiLower(text[i + 1]);
    base = prefix == 'x' ? 16 : prefix == 'o' ? 8 : prefix == 'b' ? 2 : 10;
    if (base != 10) i += 2;
  }
  uint32_t value = 0;
  for (; i < text.size(); ++i) {
    const char c = detail::asciiLower(text[i]);
    const unsigned digit = (c >= '0' && c <= '9')   ? unsigned(c - '0')
                           : (c >= 'a' && c <= 'z') ? unsigned(c - 'a' + 10)
                                                    : 99;
    if (digit >= base) break;
    value = value * base + digit;
  }
  return static_cast<int32_t>(negative ? 0u - value : value);
}

bool writeProfileString(std::string_view section, std::string_view key, std::string_view value,
                        const std::filesystem::path& file) {
  if (!file.has_parent_path()) {
    // The default Windows directory may not exist yet; made for the user alone, like everything of the suite.
    std::error_code error;
    if (std::filesystem::create_directories(windowsDirectory(), error))
      std::filesystem::permissions(windowsDirectory(), std::filesystem::perms::owner_all, error);
  }
  FolderLock lock(profilePath(file).parent_path());
  const std::filesystem::path path = profilePath(file);  // again under the lock: another writer may have made it
  std::vector<Line> lines = readLines(path);
  // New lines follow the file's own line ends.
  const std::string newline = (!lines.empty() && lines.front().end == "\r\n") ? "\r\n" : "\n";
  const Position position = locate(lines, section, key);
  if (position.keyLine) {
    Line& line = lines[*position.keyLine];
    line.text = std::string(splitKey(line.text).key) + "=" + std::string(value);
  } else {
    const Line keyLine{std::string(key) + "=" + std::string(value), newline};
    if (position.section) {
      if (lines[position.sectionEnd - 1].end.empty()) lines[position.sectionEnd - 1].end = newline;
      lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(position.sectionEnd), keyLine);
    } else {
      if (!lines.empty()) {
        if (lines.back().end.empty()) lines.back().end = newline;
        if (!trimBlanks(lines.back().text).empty()) lines.push_back({"", newline});
      }
      lines.push_back({"[" + std::string(section) + "]", newline});
      lines.push_back(keyLine);
    }
  }
  std::string content;
  for (const Line& line : lines) content += line.text + line.end;
  return replaceFileContent(path, content, ReplacingFile::Permissions::OfReplacedFile);
}

}  // namespace vexa::win
