// Criteria of COUNTIF and SUMIF, and the wildcards of exact lookups ('*' any run, '?' one character,
// '~' escapes the next one).
#include "function_support.h"
#include "text_util.h"

namespace vexa::host {

// Greedy matching that remembers just the latest '*': on a mismatch that star takes in one more
// character and matching resumes behind it. ASCII letters compare without case. With "a*c" and
// "abcbc" the 'c' at index 2 fits but leaves text over, so the star grows until the last 'c' ends
// both.
bool wildcardMatch(std::string_view pattern, std::string_view text) {
  size_t p = 0, t = 0, starP = std::string_view::npos, starT = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starT = t;
      continue;
    }
    if (p < pattern.size()) {
      char c = pattern[p];
      // A '~' that ends the pattern has nothing to escape and stands for itself.
      bool escaped = c == '~' && p + 1 < pattern.size();
      if (escaped) c = pattern[p + 1];
      if ((!escaped && c == '?') || lowerAscii(c) == lowerAscii(text[t])) {
        p += escaped ? 2 : 1;
        ++t;
        continue;
      }
    }
    if (starP == std::string_view::npos) return false;
    p = starP + 1;
    t = ++starT;
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

Criterion::Criterion(const Value& criteria) {
  if (!criteria.isText()) {
    // A blank criterion becomes the number 0, so under "equal" it finds cells holding 0 and not
    // empty cells.
    operand_ = criteria.isEmpty() || criteria.isMissing() ? Value(0.0) : criteria;
    numeric_ = operand_.isNumber();
    return;
  }
  std::string_view text = criteria.text();
  // The two-character operators come first; otherwise "<=5" would be read as "<" with the operand
  // "=5".
  static constexpr std::pair<std::string_view, Op> operators[] = {{"<=", Op::LessEqual}, {">=", Op::GreaterEqual},
                                                                  {"<>", Op::NotEqual},  {"<", Op::Less},
                                                                  {">", Op::Greater},    {"=", Op::Equal}};
  for (const auto& [prefix, op] : operators) {
    if (text.substr(0, prefix.size()) == prefix) {
      op_ = op;
      text.remove_prefix(prefix.size());
      break;
    }
  }
  double number;
  ErrorCode error;
  // Numbers are tried first and plain text is the last resort: ">=10" ends as GreaterEqual with
  // the number 10, and numeric_ sends matches down its number branch.
  if (parseNumberText(text, number)) {
    operand_ = Value(number);
    numeric_ = true;
  } else if (equalsIgnoreCase(text, "TRUE") || equalsIgnoreCase(text, "FALSE")) {
    operand_ = Value(equalsIgnoreCase(text, "TRUE"));
  } else if (parseErrorText(text, error)) {
    operand_ = Value(error);
  } else {
    operand_ = Value(text);
  }
}

bool Criterion::matches(const Value& value) const {
  auto compare = [&](int c) {
    switch (op_) {
      case Op::Equal: return c == 0;
      case Op::NotEqual: return c != 0;
      case Op::Less: return c < 0;
      case Op::LessEqual: return c <= 0;
      case Op::Greater: return c > 0;
      default: return c >= 0;
    }
  };
  if (numeric_) {
    // A value that is no number differs from any number, so it satisfies "<>" and no other
    // operator.
    if (!value.isNumber()) return op_ == Op::NotEqual;
    double x = value.number(), y = operand_.number();
    return compare(x < y ? -1 : (x > y ? 1 : 0));
  }
  if (operand_.isText()) {
    std::string_view pattern = operand_.text();
    if (op_ == Op::Equal || op_ == Op::NotEqual) {
      // An empty pattern finds empty cells and empty texts. A number never equals a text pattern,
      // so "<>a*" accepts it.
      bool equal = pattern.empty() ? (value.isEmpty() || (value.isText() && value.text().empty()))
                                   : value.isText() && wildcardMatch(pattern, value.text());
      return op_ == Op::Equal ? equal : !equal;
    }
    if (!value.isText()) return false;
    return compare(compareIgnoreCase(value.text(), pattern));
  }
  if (value.type() != operand_.type()) return op_ == Op::NotEqual;
  if (value.isBoolean()) return compare(int(value.boolean()) - int(operand_.boolean()));
  if (value.isError()) return compare(value.error() == operand_.error() ? 0 : 1);
  return false;
}

}  // namespace vexa::host
