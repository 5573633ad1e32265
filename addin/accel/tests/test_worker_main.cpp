// A worker process for the tests: registers with a job and answers its pieces with synthetic values.
//   accel_test_worker JOB MODE [SOCKET]
// MODE: "serve"; "gated" (serves once the test opens the gate, testing::kWorkGateAtom); "hang" (stops answering at its
// second piece, to be killed); "forge" (answers its first piece with the results of another piece); "short" (answers
// its first piece with one output value too few); "nan" (answers its first piece with values no output can take: not a
// number, infinities); "fail" (cannot run its first piece: answers with a status
// and no values, as a worker spreadsheet whose piece failed does); "misfit" (takes the set-up of any book and answers
// every piece with one value, which fits no piece of a real book's run). Exit codes: 0 the master went away or stopped
// it, 3 refused.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>
#include <thread>

#include <vexa/win/atoms.h>

#include "synthetic_pieces.h"

namespace {

using namespace kestra;

constexpr int32_t kStatusReadingTemporaryFile = 9;

class ModeRunner : public testing::SyntheticRunner {
 public:
  explicit ModeRunner(std::string mode) : mode_(std::move(mode)) {}
  SetupAnswer SetUp(const JobSetupRecord& record) override {
    while (mode_ == "gated" && vexa::win::globalFindAtom(testing::kWorkGateAtom) == 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    if (mode_ == "misfit") return {};
    return SyntheticRunner::SetUp(record);
  }
  PieceResult RunPiece(PieceMessage& piece) override {
    ++pieces_;
    if (mode_ == "misfit") return {0, piece.first, piece.end, 0, std::vector<uint8_t>(sizeof(float)), {}};
    if (mode_ == "hang" && pieces_ == 2) pause();
    PieceResult result = SyntheticRunner::RunPiece(piece);
    if (mode_ == "forge" && pieces_ == 1) {
      result.first += 1;
      result.end += 1;
    }
    if (mode_ == "fail" && pieces_ == 1) {
      result.errorCode = kStatusReadingTemporaryFile;
      result.outputs.clear();
      result.inputs.clear();
    }
    if (mode_ == "short" && pieces_ == 1) result.outputs.resize(result.outputs.size() - sizeof(float));
    if (mode_ == "nan" && pieces_ == 1) {
      const float impossible[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                  -std::numeric_limits<float>::infinity()};
      for (std::size_t at = 0; at + sizeof(float) <= result.outputs.size(); at += sizeof(float))
        std::memcpy(result.outputs.data() + at, &impossible[(at / sizeof(float)) % std::size(impossible)],
                    sizeof(float));
    }
    return result;
  }

 private:
  std::string mode_;
  int pieces_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const int32_t jobId = std::atoi(argv[1]);
  uint32_t slave = 0;
  std::string error;
  auto link = ConnectToJob(jobId, "test worker " + std::to_string(getpid()), &slave, error, argc > 3 ? argv[3] : "");
  if (!link) return 3;
  ModeRunner runner(argv[2]);
  std::atomic<bool> stop{false};
  Inbox inbox(*link, stop, std::chrono::milliseconds(10));
  ServeJob(*link, inbox, runner, stop, std::chrono::milliseconds(10));
  return 0;
}
