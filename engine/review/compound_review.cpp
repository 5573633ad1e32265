// The review inside a compound file: the stream "VXKLIB Data" in its root storage holds the version 400,
// the sixteen run fields, the kept values of every series, then the model information of set 1 and the
// cell-reference targets of list 1.
#include <algorithm>
#include <array>
#include <cstddef>
#include <exception>
#include <new>
#include <optional>
#include <vector>

#include <vexa/compound/compound_file.h>

#include "review_forms.h"
#include "review_status.h"
#include "run_layout.h"
#include "sampling/results_store_operations.h"
#include "vxk/model_info.h"
#include "vxk/value_markers.h"

namespace vxk {
namespace {

namespace compound = vexa::compound;

#pragma pack(push, 1)
// The run's sixteen int32 fields, in the instance record's order.
struct ReviewRunFields {
  // The order here is the byte layout in the stream: inserting, removing or reordering a field
  // shifts everything after it and breaks streams already saved.
  int32_t runStartTime;
  int32_t runEndTime;
  int32_t simulationCount;
  int32_t currentSimulation;
  int32_t iterationCount;
  int32_t currentIteration;
  int32_t strataCount;
  int32_t runSamplingMode;
  int32_t saveInputSamplesMode;
  int32_t inputCount;
  int32_t collectInputCount;
  int32_t savedInputCount;
  int32_t outputCount;
  int32_t runSeed;
  int32_t runSeedFixed;
  int32_t cellRefTargetCount;
};
// Packed to 68 bytes, the 4-byte version and then the 64 bytes of fields, so it is written and
// read as raw bytes and the first kept value starts at offset 68.
struct ReviewStreamHead {
  int32_t version;
  ReviewRunFields run;
};
#pragma pack(pop)
static_assert(sizeof(ReviewRunFields) == 64);
static_assert(sizeof(ReviewStreamHead) == 68);
static_assert(offsetof(ReviewStreamHead, run) == 4);
static_assert(offsetof(ReviewRunFields, cellRefTargetCount) == 60);
// The record keeps the sixteen fields back to back, so they copy as one block.
static_assert(offsetof(EngineInstanceState, cellRefTargetCount) - offsetof(EngineInstanceState, runStartTime) ==
              offsetof(ReviewRunFields, cellRefTargetCount));

// Filled by position, not by name: since all sixteen are int32, two swapped entries would compile
// and be saved in each other's place.
ReviewRunFields RunFieldsOf(const EngineInstanceState& state) {
  return {state.runStartTime,         state.runEndTime,       state.simulationCount,   state.currentSimulation,
          state.iterationCount,       state.currentIteration, state.strataCount,       state.runSamplingMode,
          state.saveInputSamplesMode, state.inputCount,       state.collectInputCount, state.savedInputCount,
          state.outputCount,          state.runSeed,          state.runSeedFixed,      state.cellRefTargetCount};
}

void ApplyRunFields(const ReviewRunFields& run, EngineInstanceState& state) {
  state.runStartTime = run.runStartTime;
  state.runEndTime = run.runEndTime;
  state.simulationCount = run.simulationCount;
  state.currentSimulation = run.currentSimulation;
  state.iterationCount = run.iterationCount;
  state.currentIteration = run.currentIteration;
  state.strataCount = run.strataCount;
  state.runSamplingMode = run.runSamplingMode;
  state.saveInputSamplesMode = run.saveInputSamplesMode;
  state.inputCount = run.inputCount;
  state.collectInputCount = run.collectInputCount;
  state.savedInputCount = run.savedInputCount;
  state.outputCount = run.outputCount;
  state.runSeed = run.runSeed;
  state.runSeedFixed = run.runSeedFixed;
  state.cellRefTargetCount = run.cellRefTargetCount;
  // These three members are not in the stream; they are rebuilt from the loaded fields so that
  // they agree with them.
  state.functionListCollectCount = run.collectInputCount;
  state.seedCopy = run.runSeed;
  state.fixedSeed = run.runSeedFixed != 0;
}

// Lets a loaded head be checked and measured through the same layout arithmetic that the save
// takes from the live state.
RunLayout LayoutOf(const ReviewRunFields& run) {
  return {run.simulationCount, run.currentSimulation, run.iterationCount,    run.currentIteration,
          run.savedInputCount, run.outputCount,       run.cellRefTargetCount};
}

// The layout judges the seven fields it holds; the three other counts only have to be
// non-negative. Times, sampling modes and seeds are accepted as they come.
bool RunFieldsAreConsistent(const ReviewRunFields& run) {
  return LayoutOf(run).isConsistent() && run.strataCount >= 0 && run.inputCount >= 0 && run.collectInputCount >= 0;
}

// The order of the value blocks in the stream. Nothing in the stream marks where a kind begins, so
// writing and reading must both go through this one list.
constexpr std::array<int32_t, 3> kSeriesKinds = {kInputSeries, kOutputSeries, kCellRefTargetSeries};

// Writes the values by kind, then series, then simulation, as bare floats without lengths; the
// reader finds each block again only by computing the same sizes from the run fields.
int16_t WriteValues(EngineInstanceState& state, const RunLayout& layout, std::vector<float>& buffer,
                    compound::Stream& stream) {
  if (!layout.storesValues()) return kReviewOk;
  for (int32_t kind : kSeriesKinds) {
    for (int32_t index = 0; index < layout.seriesCount(kind); ++index) {
      for (int32_t sim = 0; sim <= layout.lastSimulation(); ++sim) {
        // The inline status tests take any nonzero status as failure, so they depend on kReviewOk
        // being 0.
        if (int16_t status = ReadKeptSeries(state, layout, kind, sim, index, buffer)) return status;
        stream.write(std::as_bytes(std::span(buffer.data(), static_cast<std::size_t>(layout.keptIterations(sim)))));
      }
    }
  }
  return kReviewOk;
}

int16_t PutValues(EngineInstanceState& state, const RunLayout& layout, std::vector<float>& buffer,
                  compound::Stream& stream) {
  if (!layout.storesValues()) return kReviewOk;
  for (int32_t kind : kSeriesKinds) {
    for (int32_t index = 0; index < layout.seriesCount(kind); ++index) {
      for (int32_t sim = 0; sim < layout.simulationCount; ++sim) {
        // The buffer is reused and stored whole, so it is cleared to the error marker first: with
        // 100 iterations of which 40 were kept, values 41 to 100 become the marker instead of
        // leftovers from the previous series.
        std::fill(buffer.begin(), buffer.end(), kErrorFloat);
        const std::span<float> kept(buffer.data(), static_cast<std::size_t>(layout.keptIterations(sim)));
        if (stream.read(std::as_writable_bytes(kept)) != kept.size_bytes()) return kReviewReadError;
        if (int16_t status = PutSeries(state, kind, sim, index, buffer)) return status;
      }
    }
  }
  return kReviewOk;
}

}  // namespace

int16_t SaveCompoundReview(int32_t inst, EngineInstanceState& state, const std::filesystem::path& path) {
  // Both live outside the try so that failures to open are reported apart from failures to write;
  // the stream is declared second and so is destroyed before its file.
  std::optional<compound::CompoundFile> file;
  std::optional<compound::Stream> stream;
  try {
    file.emplace(compound::CompoundFile::open(path, compound::OpenMode::ReadWrite));
    stream.emplace(file->root().createStream(kReviewStreamName));
  } catch (const std::exception&) {
    return kReviewOpenError;
  }
  const RunLayout layout = RunLayout::Of(state);
  std::vector<float> buffer;
  if (!MakeSeriesBuffer(layout, buffer)) return kReviewOutOfMemory;
  try {
    const ReviewStreamHead head{kReviewStreamVersion, RunFieldsOf(state)};
    stream->write(std::as_bytes(std::span(&head, 1)));
    if (int16_t status = WriteValues(state, layout, buffer, *stream)) return status;
    // The two engine calls go on writing where the values ended; the load makes its matching calls
    // in the same order.
    VxkStream target = StreamOver(*stream);
    int32_t bytes = 0;
    if (int16_t status = VXK4_SetGetStreamOrBlobInputOutputInfo(inst, 1, 1, 0, &target, 0, &bytes)) return status;
    if (int16_t status = VXK4_SetGetStreamOrBlobCellRefFunctionTargetsInfo(inst, 1, 1, 0, &target, 0, &bytes))
      return status;
    // Reached only when every part was written; each error above returns without committing.
    file->commit();
  } catch (const std::bad_alloc&) {
    // Must come before the general handler, which would also catch bad_alloc and report it as a
    // write error.
    return kReviewOutOfMemory;
  } catch (const std::exception&) {
    return kReviewWriteError;
  }
  return kReviewOk;
}

int16_t LoadCompoundReview(int32_t inst, EngineInstanceState& state, const std::filesystem::path& path) {
  std::optional<compound::Stream> stream;
  try {
    stream.emplace(compound::CompoundFile::open(path, compound::OpenMode::Read).root().openStream(kReviewStreamName));
  } catch (const std::exception&) {
    return kReviewOpenError;
  }
  try {
    ReviewStreamHead head{};
    if (stream->read(std::as_writable_bytes(std::span(&head, 1))) != sizeof head) return kReviewReadError;
    if (!RunFieldsAreConsistent(head.run)) return kReviewReadError;
    const RunLayout layout = LayoutOf(head.run);
    // The stream must hold every value its fields promise before the instance is touched.
    const int64_t series = int64_t{layout.savedInputCount} + layout.outputCount + layout.cellRefTargetCount;
    // For example, 2 saved inputs, 1 output and no targets make 3 series; with 100 kept values
    // each the stream needs at least 68 + 3 * 100 * 4 = 1268 bytes. The sum starts as int64_t so
    // that adding three large counts can't overflow int32.
    if (stream->size() < sizeof head + static_cast<uint64_t>(series * layout.keptValuesPerSeries() * 4))
      return kReviewReadError;
    std::vector<float> buffer;
    if (!MakeSeriesBuffer(layout, buffer)) return kReviewOutOfMemory;

    // The store is created from the state, so the fields have to be in place before it.
    ApplyRunFields(head.run, state);
    int16_t status = CreateResultsStore(state);
    if (status == kReviewOk) status = PutValues(state, layout, buffer, *stream);
    // Closed whether or not the values went in, and before a failed load discards the results
    // file.
    CloseResultsStore(state);
    if (status != kReviewOk) {
      DiscardResultsFile(state);
      return status;
    }
    // The model information and the targets are read from the rest of the stream in memory, as a blob whose
    // size bounds their counts: read from the stream, a few bytes could ask for any number of items.
    std::vector<std::byte> rest(static_cast<std::size_t>(stream->size() - stream->tell()));
    if (stream->read(rest) != rest.size()) return kReviewReadError;
    const auto size = static_cast<uint32_t>(rest.size());
    int32_t bytes = 0;
    if (int16_t status = VXK4_SetGetStreamOrBlobInputOutputInfo(inst, 1, 0, 1, rest.data(), size, &bytes))
      return status;
    // The first call reports in bytes how much it used, and the targets start there: with 500
    // bytes left and 320 used, this call gets the last 180.
    return VXK4_SetGetStreamOrBlobCellRefFunctionTargetsInfo(inst, 1, 0, 1, rest.data() + bytes,
                                                             size - static_cast<uint32_t>(bytes), &bytes);
  } catch (const std::bad_alloc&) {
    return kReviewOutOfMemory;
  } catch (const std::exception&) {
    return kReviewReadError;
  }
}

}  // namespace vxk
