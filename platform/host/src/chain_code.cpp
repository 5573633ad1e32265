#include "chain_code.h"

namespace vexa::host {

namespace {

bool readsList(NumericOp op) {
  switch (op) {
    case NumericOp::SumCells:
    case NumericOp::Npv:
    case NumericOp::VLookup:
    case NumericOp::Match:
    case NumericOp::Index:
    case NumericOp::SumProduct: return true;
    default: return false;
  }
}

bool jumps(NumericOp op) { return op >= NumericOp::JumpIfZero && op <= NumericOp::JumpUnlessGreaterEqual; }

// FNV-1a over the count and the slots.
uint64_t listKey(const NumericInstr* list, uint32_t count) {
  uint64_t key = 14695981039346656037ull;
  auto mix = [&key](uint32_t word) {
    key ^= word;
    key *= 1099511628211ull;
  };
  mix(count);
  for (uint32_t k = 0; k < count; ++k) mix(list[k].slot);
  return key;
}

}  // namespace

uint32_t ChainCodeWriter::findList(std::span<const NumericInstr> formula, uint32_t first, uint32_t count,
                                   uint64_t key) const {
  const auto it = lists_.find(key);
  // A list of the formula being appended may not be in the code yet.
  if (it == lists_.end() || it->second + count > code_.size()) return kNone;
  for (uint32_t k = 0; k < count; ++k)
    if (code_[it->second + k].slot != formula[first + k].slot) return kNone;  // another list of the same key
  return it->second;
}

void ChainCodeWriter::appendSharing(std::span<const NumericInstr> formula, uint32_t slot) {
  // Copied in runs between the lists left out, each noted for the jumps.
  removed_.clear();
  const uint32_t first = uint32_t(code_.size());
  const uint32_t size = uint32_t(formula.size());
  uint32_t from = 0;
  for (uint32_t k = 0; k < size; ++k) {
    if (!readsList(formula[k].op)) continue;
    const uint32_t count = listLength(&formula[k]);
    if (count < 2) continue;  // one Shared in place of a single cell would save nothing
    const uint64_t key = listKey(&formula[k + 1], count);
    const uint32_t at = findList(formula, k + 1, count, key);
    if (at == kNone) {
      lists_.emplace(key, uint32_t(code_.size()) + (k + 1 - from));
    } else {
      code_.insert(code_.end(), formula.begin() + from, formula.begin() + k + 1);
      code_.push_back({NumericOp::Shared, uint32_t(code_.size()) - at});
      removed_.push_back({k + 1, count - 1});
      from = k + 1 + count;
    }
    k += count;
  }
  code_.insert(code_.end(), formula.begin() + from, formula.end());
  code_.back() = store(formula, slot);
  if (removed_.empty()) return;
  // Jumps count instructions: those over a list left out land that much nearer.
  auto placed = [this](uint32_t k) {
    uint32_t less = 0;
    for (const auto& [at, count] : removed_)
      if (at < k) less += count;
    return k - less;
  };
  for (uint32_t k = 0; k < size; ++k)
    if (jumps(formula[k].op)) code_[first + placed(k)].slot = placed(k + formula[k].slot) - placed(k);
}

}  // namespace vexa::host
