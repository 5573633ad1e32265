// Reads a results file from fuzz data as the results program does and checks what must always hold: a
// file it takes is written again, and that is read once more and written to the same bytes. Shared by the
// fuzzer and the regression test that replays the inputs it found.
#pragma once

#include <cstdlib>
#include <string>
#include <string_view>

#include "results_file.h"
#include "results_program.h"

namespace vxkrslts::fuzz {

inline void Require(bool condition) {
  if (!condition) std::abort();
}

inline void ExerciseResultsFileBytes(std::string_view bytes) {
  ResultsProgram read;
  try {
    ReadResultsBytes(read, bytes, "fuzz.SIM");
  } catch (const ResultsFileError&) {
    return;
  }
  const std::string again = ResultsFileBytes(read);
  ResultsProgram back;
  try {
    ReadResultsBytes(back, again, "again.SIM");
  } catch (const ResultsFileError&) {
    Require(false);
  }
  Require(ResultsFileBytes(back) == again);
}

}  // namespace vxkrslts::fuzz
