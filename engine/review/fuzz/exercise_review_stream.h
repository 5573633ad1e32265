// Loads a project file whose review stream "VXKLIB Data" holds fuzz data into an attached instance, through
// the engine's own export, and checks what must always hold: a review it takes saves again, and that save
// loads back and saves to the same stream. Shared by the fuzzer and the regression test that replays the
// inputs it found.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <span>
#include <string_view>
#include <vector>

#include <vexa/compound/compound_file.h>

#include "vxk/review_files.h"

namespace vxk::review_fuzz {

struct ReviewExports {
  decltype(&::VXK4_LoadReview) load;
  decltype(&::VXK4_SaveReview) save;
};

inline void RequireReview(bool condition) {
  if (!condition) std::abort();
}

inline constexpr std::string_view kReviewStream = "VXKLIB Data";

// A project file holding the stream (none when `stream` is null).
inline void WriteProjectFile(const std::filesystem::path& path, const std::string_view* stream) {
  vexa::compound::CompoundFile file = vexa::compound::CompoundFile::create(path);
  if (stream) file.root().createStream(kReviewStream).write(std::as_bytes(std::span(stream->data(), stream->size())));
  file.commit();
}

inline std::vector<std::byte> ReviewStreamOf(const std::filesystem::path& path) {
  return vexa::compound::CompoundFile::open(path).root().openStream(kReviewStream).readAll();
}

// Saves the attached instance's review into a new project file and returns its stream.
inline std::vector<std::byte> SaveIntoProjectFile(const ReviewExports& engine, int32_t inst,
                                                  const std::filesystem::path& path) {
  WriteProjectFile(path, nullptr);
  RequireReview(engine.save(inst, path.c_str()) == 0);
  return ReviewStreamOf(path);
}

// The results store the stream's head describes, in bytes: the version, then the run's sixteen fields.
inline double DescribedStoreBytes(std::string_view stream) {
  if (stream.size() < 68) return 0;
  const auto field = [&](std::size_t index) {
    int32_t value;
    std::memcpy(&value, stream.data() + 4 + 4 * index, sizeof value);
    return static_cast<double>(value);
  };
  const double series = field(11) + field(12) + field(15);  // saved inputs, outputs, cell-reference targets
  return series * field(4) * field(2) * sizeof(float);      // iterations, simulations
}

// A run is loaded into a store made for all of it, however few values its stream keeps, as the run itself
// made it: a long run costs its size (up to the store's limit of 2 GB) at every input that describes one.
inline constexpr double kLargestLoadedStore = 4 << 20;

inline void ExerciseReviewStreamBytes(std::string_view stream, const ReviewExports& engine, int32_t inst,
                                      const std::filesystem::path& folder) {
  const std::filesystem::path project = folder / "fuzz.vxp", saved = folder / "saved.vxp", again = folder / "again.vxp";
  if (DescribedStoreBytes(stream) > kLargestLoadedStore) return;
  WriteProjectFile(project, &stream);
  if (engine.load(inst, project.c_str()) != 0) return;
  const std::vector<std::byte> first = SaveIntoProjectFile(engine, inst, saved);
  RequireReview(engine.load(inst, saved.c_str()) == 0);
  RequireReview(SaveIntoProjectFile(engine, inst, again) == first);
}

}  // namespace vxk::review_fuzz
