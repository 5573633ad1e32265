/*
 * Prepares guide indexes and polynomial pieces, and keeps finished tables for sharing. Guide
 * entries let a search begin near its interval; divided differences turn six nodes into a piece's
 * coefficients. Both look-ups go through one template, whose lock, map and byte count are separate
 * for continuous and discrete tables.
 */
#include "inverse_tables.h"

#include <map>
#include <memory>
#include <mutex>

namespace denslib {

void GuideIndex::build(std::span<const double> edges, std::size_t buckets) {
  buckets = std::max<std::size_t>(buckets, 1);
  first = edges.front();
  scale = static_cast<double>(buckets) / (edges.back() - edges.front());
  entries.resize(buckets);
  // Start of the last interval, which keeps i + 1 a valid index; needs two edges or more.
  const std::size_t lastStart = edges.size() - 2;
  std::size_t i = 0;
  for (std::size_t j = 0; j < buckets; ++j) {
    // Edges 0, 0.3, 0.5, 1 in 4 buckets give entries 0, 0, 2, 2.
    const double edge = first + static_cast<double>(j) / scale;
    while (i < lastStart && edges[i + 1] <= edge) ++i;
    entries[j] = static_cast<std::uint32_t>(i);
  }
}

void fitPiece(const std::array<double, 6>& ts, const std::array<double, 6>& xs, double start, InversePiece& piece) {
  std::array<double, 6> c = xs;
  // Descending j leaves c[j - 1] at the previous order until it is used; equal ts would divide by
  // zero.
  for (int k = 1; k < 6; ++k)
    for (int j = 5; j >= k; --j) c[j] = (c[j] - c[j - 1]) / (ts[j] - ts[j - k]);
  piece.start = start;
  for (int j = 0; j < 4; ++j) piece.nodes[j] = ts[j + 1];
  piece.coefficients = c;
}

namespace {

// Tables are never released (prepared inverses point at them): past these limits no more are built.
constexpr std::size_t kMostTables = 4096;
constexpr std::size_t kMostBytes = std::size_t{256} << 20;

template <class Table>
const Table* kept(const TableKey& key, std::optional<Table> (*build)(const void*), const void* model) {
  static std::mutex guard;
  static std::map<TableKey, std::unique_ptr<const Table>> tables;  // null: none serves
  static std::size_t bytes = 0;
  // Held during the build too, so threads racing for one key build it once.
  const std::lock_guard lock(guard);
  if (const auto found = tables.find(key); found != tables.end()) return found->second.get();
  if (tables.size() >= kMostTables || bytes >= kMostBytes) return nullptr;
  std::optional<Table> table = build(model);
  // Entered even when build gave none, so that a failure is not retried.
  std::unique_ptr<const Table>& entry = tables[key];
  if (table) {
    bytes += table->bytes();
    entry = std::make_unique<const Table>(std::move(*table));
  }
  return entry.get();
}

}  // namespace

const ContinuousTable* keptTable(const TableKey& key, std::optional<ContinuousTable> (*build)(const void*),
                                 const void* model) {
  return kept(key, build, model);
}
const DiscreteTable* keptTable(const TableKey& key, std::optional<DiscreteTable> (*build)(const void*),
                               const void* model) {
  return kept(key, build, model);
}

}  // namespace denslib
