#include "chain_code.h"

namespace vexa::host {

namespace {

bool readsList(NumericOp op) {
  switch (op) {
    case NumericOp::SumCells:
    case NumericOp::Npv:
    case NumericOp::VLookup:
    case NumericOp::Match:
    case NumericOp::Index: return true;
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

uint32_t ChainCodeWriter::findList(const std::vector<NumericInstr>& formula, uint32_t first, uint32_t count,
                                   uint64_t key) const {
  const auto it = lists_.find(key);
  if (it == lists_.end()) return kNone;
  for (uint32_t k = 0; k < count; ++k)
    if (code_[it->second + k].slot != formula[first + k].slot) return kNone;  // another list of the same key
  return it->second;
}

void ChainCodeWriter::append(const std::vector<NumericInstr>& formula, uint32_t slot) {
  placed_.resize(formula.size() + 1);
  for (uint32_t k = 0; k < formula.size(); ++k) {
    placed_[k] = uint32_t(code_.size());
    code_.push_back(formula[k]);
    if (!readsList(formula[k].op)) continue;
    const uint32_t count = listLength(&formula[k]);
    if (count >= 2) {  // one Shared in place of a single cell would save nothing
      const uint64_t key = listKey(&formula[k + 1], count);
      const uint32_t at = findList(formula, k + 1, count, key);
      if (at != kNone) {
        code_.push_back({NumericOp::Shared, uint32_t(code_.size()) - at});
        for (uint32_t d = 1; d <= count; ++d) placed_[k + d] = uint32_t(code_.size()) - 1;
        k += count;
        continue;
      }
      lists_.emplace(key, uint32_t(code_.size()));
    }
    for (uint32_t d = 1; d <= count; ++d) {
      placed_[k + d] = uint32_t(code_.size());
      code_.push_back(formula[k + d]);
    }
    k += count;
  }
  placed_[formula.size()] = uint32_t(code_.size());
  // Jumps count instructions, and the lists left out have moved their targets nearer.
  for (uint32_t k = 0; k < formula.size(); ++k)
    if (jumps(formula[k].op)) code_[placed_[k]].slot = placed_[k + formula[k].slot] - placed_[k];
  code_.back() = {NumericOp::Store, slot};
}

}  // namespace vexa::host
