/*
 * Numbers distinct doubles in order of insertion, using a hash table with open addressing.
 * ValueSetCreate picks a prime number of places and fills them with a marker, and Find walks them
 * for both insertion and lookup. Two index arrays translate between insertion number and place.
 * The arrays are reached through heap handles that are locked on each call, and a size of 0 makes
 * insertion fail.
 */
#include "value_set.h"

#include <array>
#include <cstring>

namespace gx {
namespace {

// Marks a free place, so this one value cannot be stored: ValueSetInsert answers false for it.
constexpr uint64_t kEmptyPlace = 0x0008D83AFF3E96B1ull;  // the bit pattern of 1.23e-308

std::array<uint32_t, 256> MakeCrcTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}

bool IsEmptyPlace(double x) {
  uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  return bits == kEmptyPlace;
}

// Answers the place that holds x, or the free place where it belongs. Since size is prime, a
// nonzero step visits every place before repeating; an absent x needs a free place to end the
// walk.
int32_t Find(const DoubleValueSet& set, const double* values, double x) {
  uint32_t size = static_cast<uint32_t>(set.size);
  uint32_t place = ValueHash(x) % size;
  uint32_t step = ValueHash(-x) % size;
  if (step == 0) step = 1;
  while (!(values[place] == x) && !IsEmptyPlace(values[place]))
    place = static_cast<uint32_t>((uint64_t{place} + step) % size);
  return static_cast<int32_t>(place);
}

}  // namespace

uint32_t ValueHash(double x) {
  static const std::array<uint32_t, 256> table = MakeCrcTable();
  unsigned char bytes[sizeof x];
  std::memcpy(bytes, &x, sizeof x);
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char byte : bytes) crc = table[(crc ^ byte) & 0xFF] ^ (crc >> 8);
  return crc & 0x7FFFFFFFu;
}

void ValueSetCreate(DoubleValueSet& set, int32_t capacity) {
  set = {};
  // The limit keeps the byte count in range: 2 * 134217727 places of 8 bytes are 2147483632 bytes.
  if (capacity < 1 || capacity > INT32_MAX / 16) return;
  uint32_t places = static_cast<uint32_t>(2 * capacity);
  set.values = GxMemAlloc(kZeroFilledBlock, places * static_cast<uint32_t>(sizeof(double)));
  auto* values = Lock<double>(set.values);
  if (!values) {
    GxMemFree(set.values);
    set = {};
    return;
  }
  // The sieve runs over the bytes of the values block before they are filled.
  auto* marks = reinterpret_cast<unsigned char*>(values);
  // Factors from capacity up have no multiple below places. With capacity 5 there are 10 places; 9
  // and 8 are marked, so size becomes 7.
  for (uint32_t i = 2; i < static_cast<uint32_t>(capacity); ++i)
    if (!marks[i])
      for (uint32_t multiple = 2 * i; multiple < places; multiple += i) marks[multiple] = 1;
  uint32_t prime = places - 1;
  while (prime > 1 && marks[prime]) --prime;
  set.size = static_cast<int32_t>(prime);
  double empty;
  std::memcpy(&empty, &kEmptyPlace, sizeof empty);
  for (int32_t place = 0; place < set.size; ++place) values[place] = empty;
  uint32_t indexBytes = static_cast<uint32_t>(set.size) * sizeof(int32_t);
  set.indexToPlace = GxMemAlloc(kZeroFilledBlock, indexBytes);
  set.placeToIndex = GxMemAlloc(kZeroFilledBlock, indexBytes);
  // Losing either index array gives up the whole set, which leaves size 0.
  if (!set.indexToPlace || !set.placeToIndex) ValueSetDestroy(set);
}

bool ValueSetInsert(DoubleValueSet& set, double x) {
  auto* values = Lock<double>(set.values);
  auto* indexToPlace = Lock<int32_t>(set.indexToPlace);
  auto* placeToIndex = Lock<int32_t>(set.placeToIndex);
  if (set.size == 0 || !values || !indexToPlace || !placeToIndex || set.count >= set.size) return false;
  int32_t place = Find(set, values, x);
  if (!IsEmptyPlace(values[place])) return false;
  values[place] = x;
  // The two arrays stay inverse to each other: indexToPlace[placeToIndex[place]] is place for each
  // filled place.
  placeToIndex[place] = set.count;
  indexToPlace[set.count] = place;
  ++set.count;
  return true;
}

int32_t ValueSetIndexOf(const DoubleValueSet& set, double x) {
  const double* values = Lock<const double>(set.values);
  const int32_t* placeToIndex = Lock<const int32_t>(set.placeToIndex);
  if (set.size == 0 || !values || !placeToIndex) return -1;
  return placeToIndex[Find(set, values, x)];
}

double ValueSetValueAt(const DoubleValueSet& set, int32_t k) {
  const double* values = Lock<const double>(set.values);
  const int32_t* indexToPlace = Lock<const int32_t>(set.indexToPlace);
  if (!values || !indexToPlace || k < 0 || k >= set.count) return 0;
  return values[indexToPlace[k]];
}

void ValueSetDestroy(DoubleValueSet& set) {
  GxMemFree(set.values);
  GxMemFree(set.indexToPlace);
  GxMemFree(set.placeToIndex);
  set = {};
}

}  // namespace gx
