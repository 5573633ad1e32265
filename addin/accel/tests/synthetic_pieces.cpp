/*
 * Computes the same values on both ends of a job, so that a test can tell whether a piece came
 * through unharmed. The store makes inputs from the iteration number and sends them as bytes; the
 * runner knows only those bytes and sums them into outputs; the store then works out each output
 * again from the iteration and compares. Inputs lie iteration by iteration, outputs one whole
 * output after another. What the store has recorded is shared between threads and guarded by its
 * mutex.
 */
#include "synthetic_pieces.h"

#include <bit>
#include <cstring>

namespace kestra::testing {

// Unsigned arithmetic lets large iterations wrap without undefined behaviour. Values run from 0 to
// 0.999: iteration 1, input 1 gives 112648 % 1000 = 648, so 0.648.
float SyntheticInput(int32_t iteration, uint32_t input) {
  return static_cast<float>((static_cast<uint32_t>(iteration) * 7919u + input * 104729u) % 1000u) / 1000.0f;
}

// Adds in the same order as RunPiece, starting from the output's index; float sums depend on
// order, and StoreResults compares exactly.
float SyntheticOutput(int32_t iteration, uint32_t output) {
  float sum = static_cast<float>(output);
  for (uint32_t k = 0; k < kSyntheticInputs; ++k) sum += SyntheticInput(iteration, k);
  return sum;
}

SetupAnswer SyntheticRunner::SetUp(const JobSetupRecord& record) {
  if (record.outputCount != kSyntheticOutputs) return {kStatusBadSetup, "unexpected output count"};
  return {};
}

PieceResult SyntheticRunner::RunPiece(PieceMessage& piece) {
  PieceResult result{0, piece.first, piece.end, 0, {}, {}};
  const uint32_t length = piece.end - piece.first;
  // The copy below takes its size from the message, so it must match the buffer: two iterations
  // need 2 * 3 * 4 = 24 bytes. Otherwise the piece is answered with status 1 and no values.
  if (piece.inputs.size() != static_cast<size_t>(length) * kSyntheticInputs * 4)
    return {1, piece.first, piece.end, 0, {}, {}};
  std::vector<float> inputs(length * kSyntheticInputs);
  std::memcpy(inputs.data(), piece.inputs.data(), piece.inputs.size());
  std::vector<float> outputs;
  for (uint32_t o = 0; o < kSyntheticOutputs; ++o)
    for (uint32_t i = 0; i < length; ++i) {
      float sum = static_cast<float>(o);
      for (uint32_t k = 0; k < kSyntheticInputs; ++k) sum += inputs[i * kSyntheticInputs + k];
      outputs.push_back(sum);
    }
  result.outputs.resize(outputs.size() * 4);
  std::memcpy(result.outputs.data(), outputs.data(), result.outputs.size());
  return result;
}

int16_t RecordingStore::InputsFor(int32_t first, int32_t end, std::vector<uint8_t>& bytes) {
  std::vector<float> values;
  for (int32_t i = first; i < end; ++i)
    for (uint32_t k = 0; k < kSyntheticInputs; ++k) values.push_back(SyntheticInput(i, k));
  bytes.resize(values.size() * 4);
  std::memcpy(bytes.data(), values.data(), bytes.size());
  return 0;
}

int16_t RecordingStore::StoreResults(int32_t first, int32_t end, std::span<float> outputs, std::span<float>) {
  std::lock_guard lock(guard_);
  const int32_t length = end - first;
  for (int32_t i = first; i < end; ++i) {
    ++counts_[i];
    uint32_t errors = 0;
    for (uint32_t o = 0; o < kSyntheticOutputs; ++o) {
      // In a piece of 10 iterations, output 1 of the fourth iteration is at 1 * 10 + 3 = 13.
      const float value = outputs[o * static_cast<size_t>(length) + static_cast<size_t>(i - first)];
      // Compared by bits because this pattern is a NaN, which is unequal even to itself.
      if (std::bit_cast<uint32_t>(value) == 0xFFFFFFFFu)  // the engine's error marker
        ++errors;
      else if (value != SyntheticOutput(i, o))
        allExpected_ = false;
    }
    // A failed iteration must carry the marker in every output; a mix of marker and values counts
    // as unexpected.
    if (errors == kSyntheticOutputs)
      ++errors_[i];
    else if (errors > 0)
      allExpected_ = false;
  }
  return 0;
}

std::map<int32_t, int> RecordingStore::ErrorIterations() const {
  std::lock_guard lock(guard_);
  return errors_;
}

std::map<int32_t, int> RecordingStore::StoreCounts() const {
  std::lock_guard lock(guard_);
  return counts_;
}

bool RecordingStore::AllValuesExpected() const {
  std::lock_guard lock(guard_);
  return allExpected_;
}

}  // namespace kestra::testing
