// The byte layout of the run log's header, index entries and records (little-endian), with explicit
// serialisers.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

namespace gx {

static_assert(std::endian::native == std::endian::little, "the run log is written in the machine's byte order");

inline constexpr int32_t kLogHeaderBytes = 64;
inline constexpr int32_t kLogRecordHeadBytes = 32;
inline constexpr int32_t kLogIndexEntryBytes = 8;
inline constexpr int32_t kLogNameLimit = 2048;
inline constexpr uint32_t kNewBestBit = 0x80000000u;

enum LogPhase : int16_t { kGrowing = 0, kReusingOthers = 1, kNewBestsOnly = 2 };

// Counts beyond this are no longer whole numbers in a double.
inline constexpr double kLargestCount = 9007199254740992.0;

struct LogHeader {
  int16_t status = 0;
  int16_t phase = kGrowing;
  double resultsLogged = 0;  // the sequence number of the next result
  double newBestsLogged = 0;
  int32_t slots = 0;         // records in the records file
  int32_t newBestSlots = 0;  // slots holding a new best
  int32_t ring = 0;          // position in the index while recycling
  int32_t indexOffset = 0;   // the end of the name block
  int32_t recordSize = 0;
  int32_t chromosomes = 0;
  int32_t genes = 0;
  int32_t constraints = 0;
  int32_t extraSize = 0;
};

struct LogIndexEntry {
  int32_t sequence;
  uint32_t slotAndFlag;  // slot in bits 0 to 30, bit 31 for a new best
  int32_t slot() const { return static_cast<int32_t>(slotAndFlag & ~kNewBestBit); }
  bool newBest() const { return (slotAndFlag & kNewBestBit) != 0; }
};

template <typename T>
void Put(uint8_t* bytes, int offset, T value) {
  std::memcpy(bytes + offset, &value, sizeof value);
}
template <typename T>
T Get(const uint8_t* bytes, int offset) {
  T value;
  std::memcpy(&value, bytes + offset, sizeof value);
  return value;
}

inline std::array<uint8_t, kLogHeaderBytes> EncodeHeader(const LogHeader& h) {
  std::array<uint8_t, kLogHeaderBytes> bytes{};
  uint8_t* b = bytes.data();
  Put<int16_t>(b, 4, h.status);
  Put<int16_t>(b, 6, h.phase);
  Put<double>(b, 8, h.resultsLogged);
  Put<double>(b, 16, h.newBestsLogged);
  Put<int32_t>(b, 24, h.slots);
  Put<int32_t>(b, 28, h.newBestSlots);
  Put<int32_t>(b, 32, h.ring);
  Put<int32_t>(b, 36, h.indexOffset);
  Put<int32_t>(b, 40, h.recordSize);
  Put<int32_t>(b, 44, h.chromosomes);
  Put<int32_t>(b, 48, h.genes);
  Put<int32_t>(b, 52, h.constraints);
  Put<int32_t>(b, 56, h.extraSize);
  return bytes;
}

inline LogHeader DecodeHeader(const uint8_t* b) {
  LogHeader h;
  h.status = Get<int16_t>(b, 4);
  h.phase = Get<int16_t>(b, 6);
  h.resultsLogged = Get<double>(b, 8);
  h.newBestsLogged = Get<double>(b, 16);
  h.slots = Get<int32_t>(b, 24);
  h.newBestSlots = Get<int32_t>(b, 28);
  h.ring = Get<int32_t>(b, 32);
  h.indexOffset = Get<int32_t>(b, 36);
  h.recordSize = Get<int32_t>(b, 40);
  h.chromosomes = Get<int32_t>(b, 44);
  h.genes = Get<int32_t>(b, 48);
  h.constraints = Get<int32_t>(b, 52);
  h.extraSize = Get<int32_t>(b, 56);
  return h;
}

// A header whose counts and sizes fit together (a damaged file is refused rather than followed).
inline bool Plausible(const LogHeader& h) {
  int64_t record = kLogRecordHeadBytes + 8 * (int64_t{h.constraints} + h.genes) + h.extraSize;
  // The counts of results are counts: numbers, never below 0 (a comparison that fails for not-a-number).
  if (!(h.resultsLogged >= 0 && h.resultsLogged <= kLargestCount && h.newBestsLogged >= 0 &&
        h.newBestsLogged <= kLargestCount))
    return false;
  return h.phase >= kGrowing && h.phase <= kNewBestsOnly && h.slots >= 0 && h.newBestSlots >= 0 && h.ring >= 0 &&
         h.indexOffset >= kLogHeaderBytes && h.constraints >= 0 && h.genes >= 0 && h.extraSize >= 0 &&
         h.chromosomes >= 0 && record == h.recordSize;
}

inline std::array<uint8_t, kLogIndexEntryBytes> EncodeEntry(const LogIndexEntry& entry) {
  std::array<uint8_t, kLogIndexEntryBytes> bytes{};
  Put<int32_t>(bytes.data(), 0, entry.sequence);
  Put<uint32_t>(bytes.data(), 4, entry.slotAndFlag);
  return bytes;
}

inline LogIndexEntry DecodeEntry(const uint8_t* b) { return {Get<int32_t>(b, 0), Get<uint32_t>(b, 4)}; }

}  // namespace gx
