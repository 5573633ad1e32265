// One-line services for the add-in workbooks and the suite's programs: starting a program of the suite, the
// engine's kept string, the spreadsheet's priority.
#include <sys/resource.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <vexa/win/ini.h>
#include <vexa/win/process.h>

#include "addin_state.h"
#include "engine_binding.h"
#include "exports.h"
#include "vxk/lifecycle.h"

namespace kestra {
namespace {

// What VexaExec answers, as the spreadsheet's program start does: above 31 when the program started.
constexpr int16_t kProgramStarted = 33;
constexpr int16_t kFileNotFound = 2;
constexpr int16_t kAccessDenied = 5;
constexpr int16_t kBadFormat = 11;

// The words of a command line: blanks separate them, double quotes keep blanks inside one.
std::vector<std::string> SplitCommandLine(const std::string& line) {
  std::vector<std::string> words;
  std::string word;
  bool quoted = false;
  bool inWord = false;
  for (const char c : line) {
    if (c == '"') {
      quoted = !quoted;
      inWord = true;
    } else if ((c == ' ' || c == '\t') && !quoted) {
      if (inWord) words.push_back(word);
      word.clear();
      inWord = false;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (inWord) words.push_back(word);
  return words;
}

// The suite's program that the name means: a file directly in the folder KESTRA.INI [Directories] System
// names. Nothing for any other program.
std::optional<std::filesystem::path> SuiteProgram(const std::string& name) {
  const std::string folder = vexa::win::getProfileString("Directories", "System", "", "KESTRA.INI");
  if (folder.empty() || name.empty()) return std::nullopt;
  std::error_code error;
  const std::filesystem::path directory = std::filesystem::canonical(folder, error);
  if (error) return std::nullopt;
  const std::filesystem::path given(name);
  const std::filesystem::path program =
      std::filesystem::weakly_canonical(given.is_absolute() ? given : directory / given, error);
  if (error || program.parent_path() != directory) return std::nullopt;
  return program;
}

}  // namespace
}  // namespace kestra

// Macro sheets hand this any text: only the suite's own programs start, without a shell, the rest of the
// line given to them as arguments.
int16_t VexaExec(const char* commandLine) {
  std::vector<std::string> words = kestra::SplitCommandLine(commandLine ? commandLine : "");
  if (words.empty()) return kestra::kFileNotFound;
  const auto program = kestra::SuiteProgram(words.front());
  if (!program) return kestra::kAccessDenied;
  std::error_code error;
  if (!std::filesystem::is_regular_file(*program, error)) return kestra::kFileNotFound;
  words.erase(words.begin());
  if (vexa::win::startProgram(*program, words) == 0) {
    return errno == ENOENT ? kestra::kFileNotFound : kestra::kBadFormat;
  }
  return kestra::kProgramStarted;
}

const char* VexaGetString() {
  static char text[4098];
  text[0] = '\0';
  // The engine's kept string is bounded by its own store; the buffer end is kept whatever comes.
  ENGINE(VXK4_SaveString)(kestra::Addin().engineHandle, 0, text);
  text[sizeof text - 1] = '\0';
  return text;
}

int16_t SetProcessPriority(int16_t normal) {
  // Idle priority for a worker spreadsheet; back to normal where the system lets a process raise itself.
  setpriority(PRIO_PROCESS, 0, normal != 0 ? 0 : 19);
  return 0;
}
