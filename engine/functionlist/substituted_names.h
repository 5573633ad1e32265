// The system's functions that the function list records and the substitution numbers, and the scan of a
// formula for them.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace vxk::functionlist {

// Kinds: 0 to 87 the distribution functions (each family then its Multi form, then the vary and table
// forms), 88 corrmat, 89 indep, 90 dep, 91 indepc, 92 depc.
inline constexpr int kSubstitutedFunctionCount = 93;
inline constexpr int kFirstCorrelationKind = 88;
enum CorrelationKind { kCorrmat = 88, kIndep = 89, kDep = 90, kIndepc = 91, kDepc = 92 };

inline bool IsDistributionKind(int kind) { return kind >= 0 && kind < kFirstCorrelationKind; }

// The entry `kind` with its opening parenthesis, as "normalmulti(".
std::string_view SubstitutedFunctionName(int kind);

// One occurrence of the product prefix in a formula.
struct ProductCall {
  std::size_t prefixPos = 0;  // where the prefix stands
  std::size_t callStart = 0;  // where the call's text starts: prefixPos, 4 further when "Vexa" follows
  std::size_t namePos = 0;    // after the prefix, and after "Vexa" when those letters follow it
  int kind = -1;              // the matched entry, or -1
  std::size_t nameEnd = 0;    // after the matched name and its "("; namePos when none matched
  bool collect = false;       // no entry matched and the name is Collect's
};

// The first occurrence of `prefix` (case matters) at or after `from`. Names compare without case.
std::optional<ProductCall> FindProductCall(std::string_view text, std::string_view prefix, std::size_t from);

// Where the search goes on after `call`: past the matched name, else past the prefix (always past
// prefixPos, so an empty prefix cannot stall the search).
std::size_t NextSearchPosition(const ProductCall& call);

}  // namespace vxk::functionlist
