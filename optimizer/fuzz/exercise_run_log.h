// Reads a run log made from fuzz data through the library's log readers and checks what must always hold:
// each answers with a value or a code, and copies no more than its caller's buffers take. Shared by the
// fuzzer and the regression test that replays the inputs it found.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace gx::fuzz {

inline void Require(bool condition) {
  if (!condition) std::abort();
}

inline void WriteFile(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The first two bytes (little-endian) give the length of the header file; the rest after it is the records
// file. Both are written into `folder` and read by every log reader, called through `gx` (the library's
// entries, bound or linked).
template <typename Api>
void ExerciseRunLogBytes(const Api& gx, std::string_view data, const std::filesystem::path& folder) {
  if (data.size() < 2) return;
  const std::size_t headerLength = static_cast<unsigned char>(data[0]) | static_cast<unsigned char>(data[1]) << 8;
  data.remove_prefix(2);
  const std::string_view header = data.substr(0, headerLength);
  const std::string_view records = data.substr(header.size());
  const std::string name = (folder / "fuzz.log").string();
  WriteFile(name, header);
  WriteFile(name + ".Records", records);

  gx.GxLogGetStatus(name.c_str());
  double results = 0, newBests = 0;
  gx.GxLogGetRecordCounts(name.c_str(), &results, &newBests);
  int32_t chromosomes = 0, genes = 0, constraints = 0, extraSize = 0;
  const bool haveHeader = gx.GxLogGetHeaderData(name.c_str(), &chromosomes, &genes, &constraints, &extraSize) == 0;

  constexpr int16_t kBufferSize = 64;
  for (int32_t number = 0; number < 3; ++number) {
    char buffer[kBufferSize + 1];
    buffer[kBufferSize] = '\x7f';
    int16_t parameter = 0;
    Require(gx.GxLogGetConstraintInfo(name.c_str(), number, buffer, kBufferSize, &parameter) <= kBufferSize);
    Require(gx.GxLogGetChromosomeName(name.c_str(), number, buffer, kBufferSize) <= kBufferSize);
    Require(gx.GxLogGetGeneName(name.c_str(), number, buffer, kBufferSize) <= kBufferSize);
    Require(buffer[kBufferSize] == '\x7f');
  }

  // A record is read into buffers of the sizes the header gives, when they are small enough to make here.
  if (!haveHeader || constraints < 0 || genes < 0 || extraSize < 0 || constraints > 4096 || genes > 4096 ||
      extraSize > 65536)
    return;
  std::vector<double> constraintValues(static_cast<std::size_t>(constraints));
  std::vector<double> geneValues(static_cast<std::size_t>(genes));
  std::vector<unsigned char> extra(static_cast<std::size_t>(extraSize));
  for (int16_t selection : {0, 1, 3})
    for (double record : {0.0, 1.0, 2.0, results - 1}) {
      uint32_t timer = 0;
      double value = 0, objective = 0, sequence = 0;
      gx.GxLogGetRecord(name.c_str(), record, selection, &timer, &value, &objective, &sequence, constraintValues.data(),
                        geneValues.data(), extra.data());
    }
}

}  // namespace gx::fuzz
