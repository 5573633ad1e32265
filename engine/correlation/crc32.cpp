/*
 * Computes the engine's CRC-32 byte by byte from a 256-entry table built at compile time; the span
 * form repeats the byte form, and the exported function adapts it to a pointer and a signed
 * length.
 */
#include "crc32.h"

#include <array>

#include "vxk/correlation.h"

namespace vxk::correlation {
namespace {

constexpr std::array<uint32_t, 256> MakeTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t r = i;
    for (int bit = 0; bit < 8; ++bit) r = (r & 1) ? (r >> 1) ^ 0xEDB88320u : r >> 1;
    table[i] = r;
  }
  return table;
}

constexpr std::array<uint32_t, 256> kTable = MakeTable();

}  // namespace

uint32_t UpdateCrc32(uint32_t crc, uint8_t byte) { return (crc >> 8) ^ kTable[(crc ^ byte) & 0xFF]; }

uint32_t UpdateCrc32(uint32_t crc, std::span<const uint8_t> bytes) {
  for (uint8_t b : bytes) crc = UpdateCrc32(crc, b);
  return crc;
}

}  // namespace vxk::correlation

VXK_API uint32_t VXK4_CRC32(const uint8_t* data, int32_t n) {
  // The start value is also the CRC of no bytes, and returning it here keeps a negative length
  // from becoming a huge size_t.
  if (data == nullptr || n < 1) return vxk::correlation::kCrcStart;
  return vxk::correlation::Crc32({data, static_cast<std::size_t>(n)});
}
