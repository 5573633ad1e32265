// Pieces whose values both ends can compute: input random numbers from the iteration and the input's
// index, outputs from the inputs. The test worker program answers with them and the tests check them.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

#include "master_job.h"
#include "processor_worker.h"

namespace kestra::testing {

inline constexpr uint32_t kSyntheticInputs = 3;
inline constexpr uint32_t kSyntheticOutputs = 2;
// A test worker in mode "gated" answers its set-up only once this global atom exists: a test that needs
// several workers registered before any piece is handed out adds it when they are.
inline constexpr char kWorkGateAtom[] = "accel test workers may set up";

float SyntheticInput(int32_t iteration, uint32_t input);
float SyntheticOutput(int32_t iteration, uint32_t output);

// Answers pieces with the synthetic outputs of the random numbers it was sent.
class SyntheticRunner : public PieceRunner {
 public:
  SetupAnswer SetUp(const JobSetupRecord& record) override;
  PieceResult RunPiece(PieceMessage& piece) override;
};

// Hands out the synthetic inputs and records every value stored, per iteration.
class RecordingStore : public PieceStore {
 public:
  uint32_t InputCount() const override { return kSyntheticInputs; }
  uint32_t OutputCount() const override { return kSyntheticOutputs; }
  uint32_t SavedInputCount() const override { return kSyntheticInputs; }
  int16_t InputsFor(int32_t first, int32_t end, std::vector<uint8_t>& bytes) override;
  int16_t StoreResults(int32_t first, int32_t end, std::span<float> outputs, std::span<float> inputs) override;
  void FreeInputs(int32_t, int32_t) override {}

  // How often each iteration was stored, and whether every stored value was the expected one.
  std::map<int32_t, int> StoreCounts() const;
  bool AllValuesExpected() const;
  // The iterations stored with every output the error marker; the others were all expected.
  std::map<int32_t, int> ErrorIterations() const;

 private:
  mutable std::mutex guard_;
  std::map<int32_t, int> counts_;
  bool allExpected_ = true;
  std::map<int32_t, int> errors_;
};

}  // namespace kestra::testing
