// The engine's CRC-32: the reflected CRC with polynomial 0xEDB88320, started with all bits set and
// returned without the final inversion (the complement of the usual CRC-32 of the same bytes).
#pragma once

#include <cstdint>
#include <span>

namespace vxk::correlation {

inline constexpr uint32_t kCrcStart = 0xFFFFFFFFu;

// Continues `crc` over `bytes`; Crc32(bytes) starts from kCrcStart.
uint32_t UpdateCrc32(uint32_t crc, std::span<const uint8_t> bytes);
inline uint32_t Crc32(std::span<const uint8_t> bytes) { return UpdateCrc32(kCrcStart, bytes); }
uint32_t UpdateCrc32(uint32_t crc, uint8_t byte);

}  // namespace vxk::correlation
