// A calculation chain's numeric code, made of its formulas' code one after another. Each list of cells
// that a range operation reads (SUM, NPV, a lookup's table, INDEX) is kept once: a later formula reading
// the same cells reads them where the chain first listed them (NumericOp::Shared). A long chain of formulas
// over a few tables then streams much less code through the caches on every calculation.
#pragma once

#include <cstdint>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "program.h"

namespace vexa::host {

class ChainCodeWriter {
 public:
  // Without `shareLists`, each formula's code is copied as it is: a chain that becomes straight machine
  // code reads its lists only while the code is made, and one packed for a single calculation would not
  // gain.
  ChainCodeWriter(std::vector<NumericInstr>& code, bool shareLists) : code_(code), share_(shareLists) {}

  // Appends a formula's numeric code (which ends with Result) as a step that stores its value in `slot`.
  void append(std::span<const NumericInstr> formula, uint32_t slot) {
    if (share_) return appendSharing(formula, slot);
    code_.insert(code_.end(), formula.begin(), formula.end());
    code_.back() = store(formula, slot);
  }
  // The store that ends a formula's step.
  static NumericInstr store(std::span<const NumericInstr> formula, uint32_t slot) {
    return {formula.back().op == NumericOp::ResultText ? NumericOp::StoreText : NumericOp::Store, slot};
  }

 private:
  void appendSharing(std::span<const NumericInstr> formula, uint32_t slot);
  // Where in code_ an equal list starts, or kNone; the list is formula[first, first + count).
  uint32_t findList(std::span<const NumericInstr> formula, uint32_t first, uint32_t count, uint64_t key) const;

  static constexpr uint32_t kNone = UINT32_MAX;
  std::vector<NumericInstr>& code_;
  bool share_;
  std::unordered_map<uint64_t, uint32_t> lists_;  // a list's key -> where it starts in code_
  // The lists of the formula being appended that were left out: where each started in the formula, and how
  // many instructions fewer the code has after it.
  std::vector<std::pair<uint32_t, uint32_t>> removed_;
};

}  // namespace vexa::host
