// Results files as far as the frame writes and reads them: the head block with the run settings, the
// scenario texts and the description of the outputs, inputs and input functions. Saves replace the old file
// only when the new one is complete; a file that cannot be read leaves the results on show as they were.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>

namespace vxkrslts {

struct ResultsProgram;

class ResultsFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Throws ResultsFileError when the file cannot be written.
void WriteResultsFile(const ResultsProgram& program, const std::filesystem::path& file);
// Throws ResultsFileError when the file cannot be read or is not a results file.
void ReadResultsFile(ResultsProgram& program, const std::filesystem::path& file);

}  // namespace vxkrslts
