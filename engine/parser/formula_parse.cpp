// Recursive parse of one formula into its token tree.
//
// Every expression is parsed at most once per (start, empty allowed, in arguments): an opening parenthesis is
// first tried as a parenthesised expression and then as a call with an empty name, so without this memo a
// formula of nested parentheses would take time exponential in its depth. Tokens are built in a working arena
// (attempts that fail leave unreferenced tokens behind) and the finished tree is copied out in tree order.
#include <charconv>
#include <cmath>
#include <limits>

#include "parser/formula_characters.h"
#include "parser/parsed_formula.h"

namespace vxk::parser {
namespace {

// Lower than any offset, so std::max over two scans yields the one that matched, or the farther
// end when both did.
constexpr int32_t NoMatch = -1;
// Distinct from NoMatch, so that a failed attempt is remembered as well and not repeated.
constexpr int32_t NotYetParsed = -2;
constexpr int32_t MaxSheetName = 31;
constexpr int32_t MaxBookName = 210;
constexpr int32_t MaxDefinedName = 255;
constexpr int32_t MaxColumn = 256;
constexpr int32_t MaxRow = 65536;

// The first operator that fits is taken, so ">=", "<=" and "<>" have to stand before ">" and "<",
// and the two signs have to stay in front for SignOperators.
constexpr std::string_view Operators[] = {"+", "-", "*", "/", "%", "^", "=", ">=", "<=", "<>", ">", "<", "&"};
constexpr size_t SignOperators = 2;  // "+" and "-": the only operators at the start of an expression

bool IsLetter(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(int c) { return c >= '0' && c <= '9'; }
bool IsHigh(int c) { return c >= 128; }
// A byte after the first of a character of UTF-8: limits on names count characters, not bytes.
bool IsContinuation(int c) { return (c & 0xC0) == 0x80; }
bool IsBlank(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Methods that build tokens return an index into arena_ and set next only on a match, so
// alternatives can be tried one after another at the same position. The const scanners build
// nothing and return the end offset or NoMatch. An object serves for one Parse, since arena_ and
// tooDeep_ are not reset.
class FormulaParser {
 public:
  FormulaParser(FormulaCharacterSet& set, std::string_view text)
      : set_(set),
        text_(text),
        n_(static_cast<int32_t>(text.size())),
        lastApostrophe_(static_cast<int32_t>(text.rfind('\''))) {
    // Has reads the class table, so it must be built before the first scan.
    EnsureCharacterClasses(set_);
  }

  std::unique_ptr<ParsedFormula> Parse() {
    // Four slots per start position, one for each combination of the two flags of ParseExpression.
    memo_.assign(static_cast<size_t>(n_ + 1) * 4, NotYetParsed);
    const int32_t root = ParseExpression(At(0) == '=' ? 1 : 0, false, false);
    // An expression stops at the first character it cannot use, so a root that ends before the
    // text does means that something was left over, such as an unmatched ")".
    if (tooDeep_ || root == NoMatch || arena_[root].end != n_) return nullptr;
    auto parsed = std::make_unique<ParsedFormula>();
    parsed->textLength = n_;
    CopyTree(root, -1, 0, *parsed);
    return parsed;
  }

 private:
  // The character at p as 0..255, or -1 past the end, so that no test ever matches beyond the text.
  int At(int32_t p) const { return p < n_ ? static_cast<unsigned char>(text_[p]) : -1; }
  bool IsChar(int32_t p, char c) const { return At(p) == static_cast<unsigned char>(c); }
  bool Has(int c, uint16_t bits) const { return c >= 0 && (set_.classes[c] & bits) != 0; }
  // substr throws for a start beyond the end of the text, hence the test of p first.
  bool StartsWith(int32_t p, std::string_view s) const { return p <= n_ && text_.substr(p).starts_with(s); }
  int32_t SkipBlanks(int32_t p) const {
    while (IsBlank(At(p))) ++p;
    return p;
  }

  // Adding a token may move the whole arena, so callers keep indexes and must not hold a reference
  // to a token across this call.
  int32_t NewToken(FormulaTokenKind kind, int32_t start, int32_t end) {
    FormulaToken& token = arena_.emplace_back();
    token.kind = kind;
    token.start = start;
    token.end = end;
    return static_cast<int32_t>(arena_.size() - 1);
  }

  int32_t ParseExpression(int32_t start, bool allowEmpty, bool inArguments) {
    if (tooDeep_ || start >= n_) return NoMatch;
    // The flags fill the two low bits: start 3 with allowEmpty set and inArguments clear gives 3 *
    // 4 + 2 = 14.
    const size_t key = static_cast<size_t>(start) * 4 + (allowEmpty ? 2 : 0) + (inArguments ? 1 : 0);
    if (memo_[key] != NotYetParsed) return memo_[key];
    // Bounds the recursion. Reaching the limit fails the whole formula and not just this attempt:
    // the flag stays set, each ParseExpression on the way out returns NoMatch, and Parse returns
    // null.
    if (depth_ == MaxExpressionNesting) {
      tooDeep_ = true;
      return NoMatch;
    }
    ++depth_;
    const int32_t result = ParseExpressionSteps(start, allowEmpty, inArguments);
    --depth_;
    // A result cut short by the limit says nothing about the text, so it is not put in the memo.
    if (tooDeep_) return NoMatch;
    memo_[key] = result;
    return result;
  }

  // Collects operands and operators as one flat list of siblings in text order; precedence is not
  // worked out. "1+2*3" gives an Exp with five children: Num, Opr, Num, Opr, Num. Blanks passed on
  // the way count towards the span of the Exp.
  int32_t ParseExpressionSteps(int32_t start, bool allowEmpty, bool inArguments) {
    std::vector<int32_t> tokens;
    int32_t p = start;
    bool stopped = false;
    for (;;) {
      int32_t next = p;
      int32_t token = ScanParenthesis(p, next);
      if (token != NoMatch) {
        tokens.push_back(token);
        p = next;
      }
      // The order of the attempts matters. Operators come before constants, so that the minus in
      // "1-2" is a token of its own and not the sign that ScanNumber would accept. Calls come
      // before references, as the "SUM" of "SUM(1)" could also be read as a defined name. After a
      // parenthesis matched above, p has moved on, so the full operator list is tried.
      if ((token = ScanArrayConstant(p, next)) != NoMatch ||
          (token = ScanOperator(p, p == start ? SignOperators : std::size(Operators), next)) != NoMatch ||
          (token = ScanConstant(p, next)) != NoMatch || (token = ScanFunctionCall(p, next)) != NoMatch ||
          (token = ScanReferenceToken(p, inArguments, next)) != NoMatch) {
        tokens.push_back(token);
        p = next;
      } else if (IsBlank(At(p))) {
        ++p;
      } else {
        stopped = true;  // the character belongs to the caller
        break;
      }
      if (p >= n_) break;
    }
    // An argument left empty still needs a token to keep its place: "F(,1)" has two arguments, the
    // first an Exp of zero length that holds only a Nul.
    if (stopped && allowEmpty && p == start) tokens.push_back(NewToken(FormulaTokenKind::Nul, p, p));
    if (tokens.empty()) return NoMatch;
    const FormulaToken& last = arena_[tokens.back()];
    // "%" follows its operand, so "50%" is complete while "1+" is not.
    if (last.kind == FormulaTokenKind::Opr && last.text != "%") return NoMatch;
    const int32_t exp = NewToken(FormulaTokenKind::Exp, start, p);
    arena_[exp].children = std::move(tokens);
    return exp;
  }

  int32_t ScanParenthesis(int32_t p, int32_t& next) {
    if (!IsChar(p, '(')) return NoMatch;
    // Within parentheses a comma joins references again, even inside a call: with "," as list
    // separator, "SUM((A1,B2))" has one argument, a Par around the single reference "A1,B2".
    const int32_t inner = ParseExpression(p + 1, false, false);
    if (inner == NoMatch) return NoMatch;
    // The inner Exp already covers its trailing blanks, so the closing parenthesis must stand
    // exactly at its end.
    const int32_t close = arena_[inner].end;
    if (!IsChar(close, ')')) return NoMatch;
    const int32_t par = NewToken(FormulaTokenKind::Par, p, close + 1);
    arena_[par].children = {inner};
    next = close + 1;
    return par;
  }

  // The three separators are treated alike and which one was found is not recorded: "{1,2;3,4}"
  // becomes four children in a row, without rows or columns.
  bool IsArraySeparator(int c) const {
    return c >= 0 && (c == static_cast<unsigned char>(set_.listSeparator) ||
                      c == static_cast<unsigned char>(set_.arrayColumnSeparator) ||
                      c == static_cast<unsigned char>(set_.arrayRowSeparator));
  }

  int32_t ScanArrayConstant(int32_t p, int32_t& next) {
    if (!IsChar(p, set_.arrayOpen)) return NoMatch;
    std::vector<int32_t> elements;
    int32_t r = p + 1;
    int32_t end = r;
    int32_t element = ScanConstant(r, end);
    if (element != NoMatch) {
      elements.push_back(element);
      r = SkipBlanks(end);
      while (IsArraySeparator(At(r))) {
        element = ScanConstant(r + 1, end);
        // r still points at the separator here, so the test for the closing character fails and
        // "{1,}" is rejected. "{}" passes as an array without elements.
        if (element == NoMatch) break;
        elements.push_back(element);
        r = SkipBlanks(end);
      }
    }
    if (!IsChar(r, set_.arrayClose)) return NoMatch;
    const int32_t array = NewToken(FormulaTokenKind::Ary, p, r + 1);
    arena_[array].children = std::move(elements);
    next = r + 1;
    return array;
  }

  int32_t ScanOperator(int32_t p, size_t operatorsTried, int32_t& next) {
    for (size_t i = 0; i < operatorsTried; ++i) {
      const std::string_view op = Operators[i];
      if (!StartsWith(p, op)) continue;
      next = p + static_cast<int32_t>(op.size());
      const int32_t token = NewToken(FormulaTokenKind::Opr, p, next);
      arena_[token].text = op;
      return token;
    }
    return NoMatch;
  }

  // Blanks before the constant are skipped and stay outside the token, whose start is the first
  // character of the constant itself.
  int32_t ScanConstant(int32_t p, int32_t& next) {
    const int32_t s = SkipBlanks(p);
    double value = 0;
    int32_t end = ScanNumber(s, value);
    // A number followed by ":" is left to the reference scan, because "3:5" is a range of rows.
    if (end != NoMatch && !IsChar(end, ':')) {
      const int32_t token = NewToken(FormulaTokenKind::Num, s, end);
      arena_[token].number = value;
      next = end;
      return token;
    }
    for (size_t i = 0; i < std::size(FormulaConstants); ++i) {
      if (!StartsWith(s, FormulaConstants[i])) continue;
      next = s + static_cast<int32_t>(FormulaConstants[i].size());
      const int32_t token = NewToken(FormulaTokenKind::Con, s, next);
      arena_[token].constant = static_cast<int32_t>(i);
      return token;
    }
    if (!IsChar(s, '"')) return NoMatch;
    for (int32_t r = s + 1; r < n_; ++r) {
      if (text_[r] != '"') continue;
      if (IsChar(r + 1, '"')) {
        ++r;  // a doubled quote stands for one
        continue;
      }
      next = r + 1;
      const int32_t token = NewToken(FormulaTokenKind::Str, s, next);
      // The token keeps the text as written, with the outer quotes and with doubled quotes still
      // doubled.
      arena_[token].text = text_.substr(s, next - s);
      return token;
    }
    return NoMatch;  // no closing quote
  }

  // A decimal number: sign, digits, decimal separator, digits, exponent. Converted locale-independently;
  // hexadecimal forms and the words inf and nan are not numbers in a formula.
  int32_t ScanNumber(int32_t s, double& value) const {
    int32_t r = s;
    const bool negative = IsChar(r, '-');
    if (negative || IsChar(r, '+')) ++r;
    const int32_t mantissa = r;
    while (IsDigit(At(r))) ++r;
    bool digits = r > mantissa;
    if (IsChar(r, set_.decimalSeparator)) {
      int32_t f = r + 1;
      while (IsDigit(At(f))) ++f;
      // Digits on one side of the separator are enough: ".5" and "5." are numbers, a separator
      // alone is not.
      if (digits || f > r + 1) {
        digits = true;
        r = f;
      }
    }
    if (!digits) return NoMatch;
    bool negativeExponent = false;
    // An "e" counts only when digits follow it; in "2e+" the number ends after the 2 and the rest
    // is left for the next scan.
    if (IsChar(r, 'e') || IsChar(r, 'E')) {
      int32_t x = r + 1;
      negativeExponent = IsChar(x, '-');
      if (negativeExponent || IsChar(x, '+')) ++x;
      const int32_t exponentDigits = x;
      while (IsDigit(At(x))) ++x;
      if (x > exponentDigits)
        r = x;
      else
        negativeExponent = false;
    }
    // from_chars accepts neither a leading "+" nor a separator other than ".", so the sign is left
    // out of the copy and the separator replaced: with a decimal comma, "1,5" is converted as
    // "1.5".
    std::string candidate(text_.substr(mantissa, r - mantissa));
    for (char& c : candidate)
      if (c == set_.decimalSeparator) c = '.';
    double magnitude = 0;
    const auto [ptr, ec] = std::from_chars(candidate.data(), candidate.data() + candidate.size(), magnitude);
    // from_chars reports too large and too small numbers alike, so the sign of the exponent
    // decides: 1e999 becomes infinity and 1e-999 becomes 0.
    if (ec == std::errc::result_out_of_range)
      magnitude = negativeExponent ? 0.0 : std::numeric_limits<double>::infinity();
    else if (ec != std::errc() || ptr != candidate.data() + candidate.size())
      return NoMatch;
    value = negative ? -magnitude : magnitude;
    return r;
  }

  // Each argument ends where its expression stops, and a list separator there starts the next one.
  // In "SUM(1,2)" the arguments span 4 to 5 and 6 to 7, and the call spans 0 to 8. The name may be
  // empty.
  int32_t ScanFunctionCall(int32_t p, int32_t& next) {
    int32_t r = p;
    while (IsLetter(At(r)) || IsDigit(At(r)) || IsChar(r, '.') || IsHigh(At(r))) ++r;
    if (!IsChar(r, '(')) return NoMatch;
    const int32_t nameEnd = r;
    std::vector<int32_t> arguments;
    ++r;
    int32_t argument = ParseExpression(r, true, true);
    while (argument != NoMatch) {
      arguments.push_back(argument);
      r = arena_[argument].end;
      if (!IsChar(r, set_.listSeparator)) break;
      // When nothing can be parsed after the separator, r stays on it and the test for ")" below
      // fails the call.
      argument = ParseExpression(r + 1, true, true);
    }
    r = SkipBlanks(r);
    if (!IsChar(r, ')')) return NoMatch;
    next = r + 1;
    const int32_t call = NewToken(FormulaTokenKind::Fnc, p, next);
    arena_[call].text = text_.substr(p, nameEnd - p);
    arena_[call].children = std::move(arguments);
    return call;
  }

  int32_t ScanReferenceToken(int32_t p, bool inArguments, int32_t& next) {
    const int32_t end = ScanReference(p, inArguments);
    if (end == NoMatch) return NoMatch;
    const int32_t token = NewToken(FormulaTokenKind::Ref, p, end);
    arena_[token].text = text_.substr(p, end - p);
    next = end;
    return token;
  }

  // A reference, range, union or intersection: single references joined by ":", a blank, or (outside a
  // function's arguments) ",".
  int32_t ScanReference(int32_t p, bool inArguments) const {
    int32_t end = ScanSingleReference(p);
    while (end != NoMatch) {
      const int c = At(end);
      if (c != ':' && c != ' ' && (c != ',' || inArguments)) break;
      // The next reference must begin right after the joining character. Otherwise end stays
      // before that character, so in "A1 +B2" the reference is just "A1" and the blank and the
      // plus go back to the expression loop.
      const int32_t further = ScanSingleReference(end + 1);
      if (further == NoMatch) break;
      end = further;
    }
    return end;
  }

  int32_t ScanSingleReference(int32_t p) const {
    const int32_t prefixEnd = ScanSheetPrefix(p);
    return ScanCellOrName(prefixEnd == NoMatch ? p : prefixEnd);
  }

  // The farther end wins, so a defined name that merely begins like a cell address is taken whole.
  int32_t ScanCellOrName(int32_t p) const { return std::max(ScanCellOrRange(p), ScanDefinedName(p)); }

  // Returns the offset just after the "!".
  int32_t ScanSheetPrefix(int32_t p) const {
    if (IsChar(p, '\'')) {
      const int32_t end = ScanBookAndSheet(p + 1, true);
      if (end == NoMatch || !IsChar(end, '\'') || !IsChar(end + 1, '!')) return NoMatch;
      return end + 2;
    }
    const int32_t end = ScanBookAndSheet(p, false);
    // A prefix that reads as a cell address to its very end is refused without apostrophes, as in
    // "A1!B2", where both the address and the book name end at 2.
    if (end == NoMatch || IsDigit(At(p)) || ScanCellAddress(p) >= end || !IsChar(end, '!')) return NoMatch;
    return end + 1;
  }

  int32_t ScanBookAndSheet(int32_t p, bool quoted) const {
    if (quoted) p = ScanPathPrefix(p);
    if (IsChar(p, '[')) {
      const int32_t bookEnd = ScanBookName(p + 1, quoted);
      if (bookEnd == NoMatch || !IsChar(bookEnd, ']')) return NoMatch;
      return ScanSheetRange(bookEnd + 1, quoted);
    }
    // Without brackets the same characters may name a sheet, a range of sheets or a book; the
    // longest reading is used.
    return std::max(ScanSheetRange(p, quoted), ScanBookName(p, quoted));
  }

  // A drive path before a quoted book name ('C:\dir\[Book.xls]Sheet'!A1): the name continues after the last
  // backslash.
  int32_t ScanPathPrefix(int32_t p) const {
    // Checked before the loop to spare a useless scan: a path needs a drive, a colon and a
    // backslash, and an apostrophe further on to close the name.
    if (n_ - p <= 3 || lastApostrophe_ < p || !(IsLetter(At(p)) || IsHigh(At(p))) || !IsChar(p + 1, ':') ||
        !IsChar(p + 2, '\\'))
      return p;
    int32_t afterBackslash = p + 3;
    for (int32_t r = p + 3;;) {
      if (IsChar(r, '\\')) {
        afterBackslash = ++r;
      } else if (IsChar(r, '\'')) {
        if (!IsChar(r + 1, '\'')) break;
        r += 2;
      } else if (Has(At(r), CharBookName)) {
        ++r;
      } else {
        break;
      }
    }
    // For the text 'C:\dir\[Book.xls]Sheet'!A1 with p = 1, the loop passes the backslash at 7,
    // stops at the bracket and returns 8, where ScanBookAndSheet finds the "[".
    return afterBackslash;
  }

  int32_t ScanSheetRange(int32_t p, bool quoted) const {
    const int32_t first = ScanSheetName(p, quoted);
    if (first == NoMatch || !IsChar(first, ':')) return first;
    const int32_t second = ScanSheetName(first + 1, quoted);
    // Without a second name the colon is not consumed, and the caller decides what may follow the
    // first.
    return second == NoMatch ? first : second;
  }

  int32_t ScanSheetName(int32_t p, bool quoted) const {
    const int c = At(p);
    if (!Has(c, CharSheetStart) || (!quoted && Has(c, CharUnquotedSheetStartBarred))) return NoMatch;
    int32_t r = p + 1;
    for (int32_t characters = 1;;) {
      if (quoted && IsChar(r, '\'') && IsChar(r + 1, '\'') && characters < MaxSheetName) {
        r += 2;  // a doubled apostrophe stands for one
        ++characters;
        continue;
      }
      const int d = At(r);
      if (!Has(d, CharSheetContinue) || (!quoted && Has(d, CharUnquotedSheetContinueBarred))) break;
      // The first character was counted before the loop, so this stops in front of the 32nd.
      // Continuation bytes are passed without counting.
      if (!IsContinuation(d) && characters++ == MaxSheetName) break;
      ++r;
    }
    // With the end moved back by one, a caller looking for ":" or "!" there meets the last
    // character of the name and gives up.
    if (!quoted && ScanCellAddress(p) >= r) --r;  // such a sheet name must be quoted
    return r;
  }

  int32_t ScanBookName(int32_t p, bool quoted) const {
    int32_t r = p;
    for (int32_t length = 0; length < MaxBookName; ++length) {
      const int c = At(r);
      if (c == '\'') {
        if (!quoted || !IsChar(r + 1, '\'')) break;
        r += 2;  // a doubled apostrophe counts as one character
        continue;
      }
      if (!Has(c, CharBookName) || (!quoted && Has(c, CharUnquotedBookBarred))) break;
      ++r;
    }
    return r > p ? r : NoMatch;
  }

  // Only whole rows ("1:3") and whole columns ("A:C") are matched as ranges here. For "A1:B2" this
  // returns the end of "A1", and the loop in ScanReference adds the rest.
  int32_t ScanCellOrRange(int32_t p) const {
    int32_t end = ScanRowRange(p);
    if (end == NoMatch) end = ScanColumnRange(p);
    if (end == NoMatch) end = ScanCellAddress(p);
    return end;
  }

  int32_t SkipDollar(int32_t p) const { return IsChar(p, '$') ? p + 1 : p; }

  // One or two letters naming a column from A to IV.
  int32_t ScanColumn(int32_t p) const {
    // Letters count in base 26 from A = 1, in either case: "IV" is 9 * 26 + 22 = 256, the last
    // column, and "IW" is already too far. Up to three letters are read so that a third one is
    // noticed and refused.
    int32_t r = p;
    int32_t column = 0;
    while (IsLetter(At(r)) && r - p < 3) column = column * 26 + ((At(r++) | 0x20) - 'a' + 1);
    if (r == p || r - p > 2 || column > MaxColumn) return NoMatch;
    return r;
  }

  // A row number from 1 to 65536; the digits follow at once (no blank or sign inside a cell address).
  int32_t ScanRow(int32_t p) const {
    int32_t r = p;
    int32_t row = 0;
    while (IsDigit(At(r))) {
      // The value stops growing once it exceeds the limit, so a long run of digits cannot
      // overflow, yet all of them are passed over.
      if (row <= MaxRow) row = row * 10 + (At(r) - '0');
      ++r;
    }
    if (r == p || row < 1 || row > MaxRow) return NoMatch;
    return r;
  }

  int32_t ScanCellAddress(int32_t p) const {
    // The error text takes the place of an address, so a reference that has lost its cell still
    // parses, also behind a sheet prefix.
    if (StartsWith(p, "#REF!")) return p + 5;
    const int32_t columnEnd = ScanColumn(SkipDollar(p));
    return columnEnd == NoMatch ? NoMatch : ScanRow(SkipDollar(columnEnd));
  }

  int32_t ScanColumnRange(int32_t p) const {
    const int32_t first = ScanColumn(SkipDollar(p));
    if (first == NoMatch || !IsChar(first, ':')) return NoMatch;
    return ScanColumn(SkipDollar(first + 1));
  }

  int32_t ScanRowRange(int32_t p) const {
    const int32_t first = ScanRow(SkipDollar(p));
    if (first == NoMatch || !IsChar(first, ':')) return NoMatch;
    return ScanRow(SkipDollar(first + 1));
  }

  int32_t ScanDefinedName(int32_t p) const {
    if (!Has(At(p), CharNameStart)) return NoMatch;
    int32_t r = p + 1;
    // Stops in front of the 256th character, with continuation bytes left out of the count.
    for (int32_t characters = 1; Has(At(r), CharNameContinue); ++r)
      if (!IsContinuation(At(r)) && characters++ == MaxDefinedName) break;
    return r;
  }

  // Appends a node before its children, so the root gets index 0 and a parent has a lower index
  // than its children. For "1+2" the Exp is 0 and its children are 1, 2 and 3.
  void CopyTree(int32_t node, int32_t parent, int32_t depth, ParsedFormula& out) const {
    const int32_t index = static_cast<int32_t>(out.tokens.size());
    FormulaToken& copy = out.tokens.emplace_back();
    const FormulaToken& source = arena_[node];
    copy.kind = source.kind;
    copy.start = source.start;
    copy.end = source.end;
    copy.parent = parent;
    copy.depth = depth;
    copy.text = source.text;
    copy.number = source.number;
    copy.constant = source.constant;
    for (const int32_t child : source.children) {
      // The child's index is the size just before it is appended. The parent is looked up by index
      // again because the growing vector may have moved, which leaves copy unusable from the first
      // recursive call on.
      out.tokens[index].children.push_back(static_cast<int32_t>(out.tokens.size()));
      CopyTree(child, index, depth + 1, out);
    }
  }

  FormulaCharacterSet& set_;
  std::string_view text_;
  int32_t n_;
  int32_t lastApostrophe_;  // -1 when the text holds none
  std::vector<FormulaToken> arena_;
  std::vector<int32_t> memo_;  // per (start, allowEmpty, inArguments): the Exp token, NoMatch or NotYetParsed
  // The number of ParseExpression calls now in progress.
  int depth_ = 0;
  bool tooDeep_ = false;
};

}  // namespace

std::unique_ptr<ParsedFormula> ParseFormula(FormulaCharacterSet& set, std::string_view text) {
  // Keeps four times the length plus one within int32_t, so offsets and the size of the memo
  // cannot overflow.
  if (text.size() >= static_cast<size_t>(std::numeric_limits<int32_t>::max() / 4)) return nullptr;
  return FormulaParser(set, text).Parse();
}

}  // namespace vxk::parser
