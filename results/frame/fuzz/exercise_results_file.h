// Reads a results file from fuzz data as the results program does, in the current layout and in that of
// version 3.5, and checks what must always hold: a file it takes is written again, and that is read once
// more and written to the same bytes. Shared by the fuzzer and the regression test that replays the inputs
// it found.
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

// The results read are written again; that is read once more and written to the same bytes.
inline void RequireWrittenAgainAlike(const ResultsProgram& read) {
  const std::string again = ResultsFileBytes(read);
  ResultsProgram back;
  try {
    ReadResultsBytes(back, again, "again.SIM");
  } catch (const ResultsFileError&) {
    Require(false);
  }
  Require(ResultsFileBytes(back) == again);
}

// A version-3.5 file that is taken saves as a current file, which reads back and saves alike from there.
inline void ExerciseVersion35Bytes(std::string_view bytes) {
  ResultsProgram read;
  try {
    ReadVersion35Bytes(read, bytes, "fuzz35.SIM", {});
  } catch (const ResultsFileError&) {
    return;
  }
  ResultsProgram converted;
  try {
    ReadResultsBytes(converted, ResultsFileBytes(read), "converted.SIM");
  } catch (const ResultsFileError&) {
    Require(false);
  }
  RequireWrittenAgainAlike(converted);
}

inline void ExerciseResultsFileBytes(std::string_view bytes) {
  ExerciseVersion35Bytes(bytes);
  ResultsProgram read;
  try {
    ReadResultsBytes(read, bytes, "fuzz.SIM");
  } catch (const ResultsFileError&) {
    return;
  }
  RequireWrittenAgainAlike(read);
}

}  // namespace vxkrslts::fuzz
