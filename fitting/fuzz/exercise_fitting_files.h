// Reads one of the fitting library's files from fuzz data as the library does and checks what must always
// hold: a record read back is written again and read once more to the same bytes. Shared by the fuzzer and
// the regression test that replays the inputs it found.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "binary_file.h"
#include "dist_object.h"
#include "fit_result.h"
#include "input_file.h"

namespace tailrix::fuzz {

inline void Require(bool condition) {
  if (!condition) std::abort();
}

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// An open file reading `bytes` (an empty one reads nothing).
inline File ReadingFile(std::string_view bytes) {
  static const char nothing = 0;
  return File(fmemopen(const_cast<char*>(bytes.empty() ? &nothing : bytes.data()), bytes.size(), "rb"));
}

// What `write` puts in a file.
inline std::string Written(const std::function<void(BinaryWriter&)>& write) {
  char* buffer = nullptr;
  std::size_t size = 0;
  std::FILE* file = open_memstream(&buffer, &size);
  Require(file != nullptr);
  BinaryWriter out(file);
  write(out);
  Require(!out.failed());
  std::fclose(file);
  std::string bytes(buffer, size);
  std::free(buffer);
  return bytes;
}

inline void ExerciseInputDataFile(std::string_view bytes) {
  File file = ReadingFile(bytes);
  InputDataSet* read = nullptr;
  if (ReadInputData(file.get(), read) != 0) return Require(read == nullptr);
  std::unique_ptr<InputDataSet> set(read);
  const std::string again = Written([&](BinaryWriter& out) { WriteInputData(out, *set); });
  File second = ReadingFile(again);
  InputDataSet* reread = nullptr;
  Require(ReadInputData(second.get(), reread) == 0);
  std::unique_ptr<InputDataSet> back(reread);
  Require(Written([&](BinaryWriter& out) { WriteInputData(out, *back); }) == again);
}

inline void ExerciseDistributionRecord(std::string_view bytes) {
  File file = ReadingFile(bytes);
  BinaryReader in(file.get());
  DistObject d;
  if (d.ReadRecord(in) != 0) return;
  for (const auto& table : d.tables) Require(table.size() <= static_cast<std::size_t>(kMaxTableCount));
  const std::string again = Written([&](BinaryWriter& out) { Require(d.WriteRecord(out) == 0); });
  File second = ReadingFile(again);
  BinaryReader backIn(second.get());
  DistObject back;
  Require(back.ReadRecord(backIn) == 0);
  Require(Written([&](BinaryWriter& out) { back.WriteRecord(out); }) == again);
}

inline void ExerciseFitResultFile(std::string_view bytes) {
  File file = ReadingFile(bytes);
  FitResultRecord* read = nullptr;
  if (ReadFitResult(file.get(), read) != 0) return Require(read == nullptr);
  std::unique_ptr<FitResultRecord> result(read);
  for (const GofTestRecord& test : result->tests) Require(test.bins.size() <= static_cast<std::size_t>(INT16_MAX));
  const std::string again = Written([&](BinaryWriter& out) { result->Write(out); });
  File second = ReadingFile(again);
  FitResultRecord* reread = nullptr;
  Require(ReadFitResult(second.get(), reread) == 0);
  std::unique_ptr<FitResultRecord> back(reread);
  Require(Written([&](BinaryWriter& out) { back->Write(out); }) == again);
}

// The first byte picks the file: 0 an input data file, 1 a distribution record, 2 a fit result file.
inline void ExerciseFittingFileBytes(std::string_view data) {
  if (data.empty()) return;
  const int kind = static_cast<unsigned char>(data[0]) % 3;
  data.remove_prefix(1);
  switch (kind) {
    case 0: return ExerciseInputDataFile(data);
    case 1: return ExerciseDistributionRecord(data);
    default: return ExerciseFitResultFile(data);
  }
}

}  // namespace tailrix::fuzz
