// Little-endian writes into the byte records that callers of the tree exports lay out.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace kestra {

static_assert(std::endian::native == std::endian::little, "caller records are written in the machine's order");

template <typename T>
void PutField(uint8_t* record, std::size_t offset, T value) {
  std::memcpy(record + offset, &value, sizeof value);
}

}  // namespace kestra
