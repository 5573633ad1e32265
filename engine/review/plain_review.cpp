// The plain review file: the header, then the kept values of each output, simulation by simulation; and
// beside it the samples file: every simulation's kept inputs, iterationCount values each.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <vector>

#include <vexa/win/regular_file.h>
#include <vexa/win/replacing_file.h>

#include "review_forms.h"
#include "review_header.h"
#include "review_status.h"
#include "run_layout.h"
#include "sampling/results_store_operations.h"
#include "vxk/value_markers.h"

namespace vxk {
namespace {

constexpr int64_t kMostUnheldStoreBytes = int64_t{256} << 20;

// A file opened for reading; closed with the object.
class ReadingFile {
 public:
  ~ReadingFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  // False unless path names a regular file that can be read.
  bool open(const std::filesystem::path& path) {
    fd_ = vexa::win::openRegularFile(path, std::numeric_limits<std::uintmax_t>::max());
    struct stat status {};
    if (fd_ < 0 || ::fstat(fd_, &status) != 0 || !S_ISREG(status.st_mode)) return false;
    size_ = status.st_size;
    return true;
  }
  int64_t size() const { return size_; }
  // False on a short or failed read.
  bool read(std::span<std::byte> bytes) {
    while (!bytes.empty()) {
      const ssize_t got = ::read(fd_, bytes.data(), bytes.size());
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;
      bytes = bytes.subspan(static_cast<std::size_t>(got));
    }
    return true;
  }
  bool rewind() { return ::lseek(fd_, 0, SEEK_SET) == 0; }

 private:
  int fd_ = -1;
  int64_t size_ = 0;
};

std::span<const std::byte> BytesOf(std::span<const float> values) { return std::as_bytes(values); }

// The digest that ties a review file to its samples file: FNV-1a over the samples file's bytes, 0 made 1
// (0 stands for no digest).
class SamplesDigest {
 public:
  void add(std::span<const std::byte> bytes) {
    for (std::byte b : bytes) value_ = (value_ ^ static_cast<uint8_t>(b)) * 1099511628211ull;
  }
  uint64_t value() const { return value_ == 0 ? 1 : value_; }

 private:
  uint64_t value_ = 1469598103934665603ull;
};

// The counts the header keeps in 16 bits must fit them, or the file would describe another run.
bool FitsPlainHeader(const RunLayout& layout) {
  constexpr int32_t most = std::numeric_limits<int16_t>::max();
  return layout.savedInputCount <= most && layout.simulationCount <= most && layout.outputCount <= most &&
         layout.currentSimulation <= most;
}

int16_t WriteOutputs(EngineInstanceState& state, const RunLayout& layout, std::vector<float>& buffer,
                     vexa::win::ReplacingFile& file) {
  for (int32_t output = 0; output < layout.outputCount; ++output) {
    for (int32_t sim = 0; sim <= layout.lastSimulation(); ++sim) {
      if (int16_t status = ReadKeptSeries(state, layout, kOutputSeries, sim, output, buffer)) return status;
      const std::span<const float> kept(buffer.data(), static_cast<std::size_t>(layout.keptIterations(sim)));
      if (!file.write(BytesOf(kept))) return kReviewOutOfDiskSpace;
    }
  }
  return kReviewOk;
}

int16_t WriteSamples(EngineInstanceState& state, const RunLayout& layout, std::vector<float>& buffer,
                     vexa::win::ReplacingFile& file, SamplesDigest& digest) {
  for (int32_t sim = 0; sim < layout.simulationCount; ++sim) {
    for (int32_t input = 0; input < layout.savedInputCount; ++input) {
      if (int16_t status = ReadKeptSeries(state, layout, kInputSeries, sim, input, buffer)) return status;
      if (!file.write(BytesOf(buffer))) return kReviewOutOfDiskSpace;
      digest.add(BytesOf(buffer));
    }
  }
  return kReviewOk;
}

// Whether the samples file is the one saved with the review file: its digest as the header records it.
bool SamplesMatch(ReadingFile& samples, uint64_t recorded) {
  SamplesDigest digest;
  std::vector<std::byte> chunk(1 << 16);
  for (int64_t left = samples.size(); left > 0;) {
    const auto bytes = std::span(chunk).first(static_cast<std::size_t>(std::min<int64_t>(left, 1 << 16)));
    if (!samples.read(bytes)) return false;
    digest.add(bytes);
    left -= static_cast<int64_t>(bytes.size());
  }
  return samples.rewind() && digest.value() == recorded;
}

// Reads the header and checks it against the file's length. 0, 25.
int16_t ReadHeader(ReadingFile& file, ReviewFileHeader& header, int64_t& headerSize) {
  int16_t version = 0;
  if (!file.read(std::as_writable_bytes(std::span(&version, 1))) || !file.rewind()) return kReviewReadError;
  const std::optional<std::size_t> size = ReviewHeaderSize(version);
  if (!size) return kReviewReadError;
  std::vector<std::byte> bytes(*size);
  if (!file.read(bytes)) return kReviewReadError;
  header = ReadReviewHeader(bytes);
  headerSize = static_cast<int64_t>(*size);
  return ReviewHeaderIsConsistent(header) ? kReviewOk : kReviewReadError;
}

// Puts every series into the freshly made store: the outputs from the review file, the inputs from the
// samples file when there is one; what neither holds reads as the error marker.
int16_t PutValues(EngineInstanceState& state, const RunLayout& layout, ReadingFile& review, ReadingFile* samples,
                  std::vector<float>& buffer) {
  for (int32_t output = 0; output < layout.outputCount; ++output) {
    for (int32_t sim = 0; sim < layout.simulationCount; ++sim) {
      std::fill(buffer.begin(), buffer.end(), kErrorFloat);
      const std::span<float> kept(buffer.data(), static_cast<std::size_t>(layout.keptIterations(sim)));
      if (!review.read(std::as_writable_bytes(kept))) return kReviewReadError;
      if (int16_t status = PutSeries(state, kOutputSeries, sim, output, buffer)) return status;
    }
  }
  std::fill(buffer.begin(), buffer.end(), kErrorFloat);
  for (int32_t sim = 0; sim < layout.simulationCount; ++sim) {
    for (int32_t input = 0; input < layout.savedInputCount; ++input) {
      if (samples && !samples->read(std::as_writable_bytes(std::span(buffer)))) return kReviewReadError;
      if (int16_t status = PutSeries(state, kInputSeries, sim, input, buffer)) return status;
    }
  }
  return kReviewOk;
}

}  // namespace

std::filesystem::path SamplesFilePath(const std::filesystem::path& reviewFile) {
  std::string extension = reviewFile.extension().string();
  for (char& c : extension) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return std::filesystem::path(reviewFile).replace_extension(extension == ".QLD" ? ".QLS" : ".SMP");
}

int16_t SavePlainReview(EngineInstanceState& state, const std::filesystem::path& path) {
  const RunLayout layout = RunLayout::Of(state);
  if (!FitsPlainHeader(layout)) return kReviewParameterError;
  ReviewFileHeader header = MakeReviewHeader(state);
  std::vector<float> buffer;
  if (!MakeSeriesBuffer(layout, buffer)) return kReviewOutOfMemory;

  vexa::win::ReplacingFile review;
  if (!review.open(path)) return kReviewOpenError;
  // The samples are written first, so that the review file's header can name them.
  vexa::win::ReplacingFile samples;
  SamplesDigest digest;
  if (!samples.open(SamplesFilePath(path))) return kSamplesOpenError;
  if (int16_t status = WriteSamples(state, layout, buffer, samples, digest)) return status;
  header.samplesDigest = digest.value();
  if (!review.write(std::as_bytes(std::span(&header, 1)))) return kReviewOutOfDiskSpace;
  if (int16_t status = WriteOutputs(state, layout, buffer, review)) return status;

  if (!samples.commit()) return kSamplesOpenError;
  return review.commit() ? kReviewOk : kReviewOpenError;
}

int16_t LoadPlainReview(EngineInstanceState& state, const std::filesystem::path& path) {
  ReadingFile review;
  if (!review.open(path)) return kReviewOpenError;
  ReviewFileHeader header{};
  int64_t headerSize = 0;
  if (int16_t status = ReadHeader(review, header, headerSize)) return status;
  const RunLayout layout = ReviewLayout(header);
  // Both files must hold every value their header promises before the instance is touched.
  const int64_t seriesBytes = int64_t{layout.iterationCount} * static_cast<int64_t>(sizeof(float));
  if (review.size() < headerSize + int64_t{layout.outputCount} * layout.keptValuesPerSeries() * 4)
    return kReviewReadError;
  ReadingFile samples;
  const bool haveSamples = samples.open(SamplesFilePath(path));
  const int64_t sampleBytes = int64_t{layout.simulationCount} * layout.savedInputCount * seriesBytes;
  if (haveSamples && samples.size() < sampleBytes) return kReviewReadError;
  // The store is made whole, every series of every simulation, before the values go in. What the header asks
  // beyond the values the two files hold (the iterations a stopped run never reached, the inputs of a
  // missing samples file) is bounded, so that a small crafted header cannot make the engine allocate and fill
  // gigabytes.
  const int64_t heldBytes =
      int64_t{layout.outputCount} * layout.keptValuesPerSeries() * 4 + (haveSamples ? sampleBytes : 0);
  const int64_t storeBytes = (int64_t{layout.savedInputCount} + layout.outputCount + layout.cellRefTargetCount) *
                             layout.simulationCount * seriesBytes;
  if (storeBytes - heldBytes > kMostUnheldStoreBytes) return kReviewReadError;
  // A review file saved with a digest loads only with the samples file saved with it (or without one).
  if (header.samplesDigest != 0 && haveSamples && !SamplesMatch(samples, header.samplesDigest)) return kSamplesMismatch;
  std::vector<float> buffer;
  if (!MakeSeriesBuffer(layout, buffer)) return kReviewOutOfMemory;

  ApplyReviewHeader(header, state);
  int16_t status = CreateResultsStore(state);
  if (status == kReviewOk) status = PutValues(state, layout, review, haveSamples ? &samples : nullptr, buffer);
  CloseResultsStore(state);
  if (status != kReviewOk) DiscardResultsFile(state);
  return status;
}

}  // namespace vxk
