// Results files: the head block with the run settings, display defaults and the description of the outputs,
// inputs and input functions; the graph definitions; the state of the result windows; the sheet tabs. Saves
// replace the old file only when the new one is complete; a file that cannot be read in full, to its last
// byte, leaves the results on show as they were.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vxkrslts {

struct ResultsProgram;

// The version new files carry. Files of 3800 to 3998 are what-if results files: their graphs and engine
// data are passed over. Older files have the three scenario texts without terminator.
inline constexpr int16_t kResultsFileVersion = 4000;

class ResultsFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A file that is no results file of the version asked for; the text is the user's message.
class ResultsFileVersionError : public ResultsFileError {
 public:
  using ResultsFileError::ResultsFileError;
};

// The bytes of the results file of the results on show.
std::string ResultsFileBytes(const ResultsProgram& program);
// Throws ResultsFileError when the file cannot be written.
void WriteResultsFile(const ResultsProgram& program, const std::filesystem::path& file);
// Throws ResultsFileError when the file cannot be read or is damaged.
void ReadResultsFile(ResultsProgram& program, const std::filesystem::path& file);
// The same for the file's bytes; `name` names the file in the error.
void ReadResultsBytes(ResultsProgram& program, std::string_view bytes, const std::string& name);

// A results file of version 3.5 (3001 to 3999; files of what-if results among them): the head with the
// older field sizes, the graph definitions passed over, the window state up to its older end. Throws
// ResultsFileVersionError for another version, ResultsFileError when it cannot be read or is damaged. When
// the file holds results, `loadEngineData` runs once the file has been read whole, before the program
// takes its content.
void ReadVersion35Bytes(ResultsProgram& program, std::string_view bytes, const std::string& name,
                        const std::function<void()>& loadEngineData);
// The same from a file, the engine's data loaded from its companion file.
void LoadVersion35File(ResultsProgram& program, const std::filesystem::path& file);

// The companion file of the engine's data: the name with its last three characters replaced by "SID".
std::filesystem::path CompanionFileName(const std::filesystem::path& file);

// The name Save As writes to: the chosen name, whose last component takes `extension` (".SIM") unless it
// already ends in it in any case. A name that differs from the chosen one must be confirmed again.
std::filesystem::path WithFileExtension(const std::filesystem::path& chosen, std::string_view extension);

}  // namespace vxkrslts

namespace vxkrslts {

// Save As of the results: written under the chosen name with ".SIM" (WithFileExtension). When that name
// differs from the chosen one and names an existing file, `confirmOverwrite` is asked first; false when it
// declines and nothing was written. Throws ResultsFileError when the file cannot be written.
bool SaveResultsAs(const ResultsProgram& program, const std::filesystem::path& chosen,
                   const std::function<bool(const std::filesystem::path&)>& confirmOverwrite);

}  // namespace vxkrslts
