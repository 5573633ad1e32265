// Formula text to tree: a hand-written lexer and a precedence-climbing parser with Excel's operator
// precedence (from tightest): ':' range, ' ' intersection, ',' union (inside parentheses), unary minus,
// '%', '^', '*' '/', '+' '-', '&', comparisons.
#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "formula_ast.h"
#include "text_util.h"
#include "vexa/files/workbook_file.h"
#include "vexa/host/workbook.h"

namespace vexa::host {

namespace {

bool isNameChar(char c) { return isLetter(c) || isDigit(c) || c == '_' || c == '.' || c == '\\' || c == '?'; }
bool isNameStart(char c) { return isLetter(c) || c == '_' || c == '\\' || static_cast<unsigned char>(c) >= 0x80; }

// A number of at most 15 digits without an exponent: its digits are an integer below 2^53 and its fraction
// a power of ten that a double holds exactly, so their quotient rounds once, to the very value a full
// conversion gives.
double exactQuotient(uint64_t mantissa, size_t places) {
  static constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                            1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  return places == 0 ? double(mantissa) : double(mantissa) / kPowersOfTen[places];
}

// Whether `c` starts an operator (':' aside, a token of its own).
bool isOperatorStart(char c) { return c != '\0' && std::string_view("+-*/^&%=<>").find(c) != std::string_view::npos; }

// The operator that `c` starts (isOperatorStart), `next` the character after it; `length` its characters.
Operator operatorOf(char c, char next, size_t& length) {
  length = 1;
  switch (c) {
    case '+': return Operator::Add;
    case '-': return Operator::Subtract;
    case '*': return Operator::Multiply;
    case '/': return Operator::Divide;
    case '^': return Operator::Power;
    case '&': return Operator::Concat;
    case '%': return Operator::Percent;
    case '=': return Operator::Equal;
    case '<':
      if (next == '=' || next == '>') length = 2;
      return next == '=' ? Operator::LessEqual : next == '>' ? Operator::NotEqual : Operator::Less;
    default:  // '>'
      if (next == '=') length = 2;
      return next == '=' ? Operator::GreaterEqual : Operator::Greater;
  }
}

struct Token {
  // clang-format off
  enum class Kind : uint8_t {
    End, Number, Text, Error, Boolean, Reference, Name, Function, Operator, Colon, Space, LParen, RParen, ListSep, Array
  };
  // clang-format on
  Kind kind = Kind::End;
  size_t position = 0;
  bool spaceBefore = false;
  double number = 0;
  bool boolean = false;
  ErrorCode error = ErrorCode::NA;
  Operator op = Operator::Add;
  std::string text;
  std::string qualifier;
  ParsedRef ref;
  Value array;

  // Back to a new token's state keeping the texts' storage: a fresh token for each of a formula's tokens
  // built and moved five texts, a reference and an array every time.
  void reset() {
    kind = Kind::End;
    position = 0;
    spaceBefore = false;
    number = 0;
    boolean = false;
    error = ErrorCode::NA;
    op = Operator::Add;
    text.clear();
    qualifier.clear();
    ref.kind = ParsedRef::Kind::Cell;
    ref.book.clear();
    ref.sheet.clear();
    ref.lastSheet.clear();
    ref.first = ref.last = RefEnd();
    if (!array.isEmpty()) array = Value();
  }
};

// The node and child storage that the last parsed formula on this thread left behind, empty, and the
// parser's list of operands (a list of its own per formula was an allocation or two each).
struct SpareStorage {
  std::vector<AstNode> nodes;
  std::vector<uint32_t> childIndex;
  std::vector<uint32_t> operands;
};
SpareStorage& spare() {
  thread_local SpareStorage storage;
  return storage;
}

class Parser {
 public:
  Parser(std::string_view text, const FormulaSyntax& syntax, uint32_t baseRow, uint16_t baseColumn)
      : text_(text), syntax_(syntax), baseRow_(baseRow), baseColumn_(baseColumn) {}

  ~Parser() {
    if (operands_.capacity() == 0) return;  // no tree was made (tokens)
    operands_.clear();
    spare().operands = std::move(operands_);
  }
  Parser(const Parser&) = delete;
  Parser& operator=(const Parser&) = delete;

  // The token at `pos` (past any blanks), read as the parse reads it; `pos` then past it. Throws FormulaError.
  const Token& lexAt(size_t& pos) {
    pos_ = pos;
    advance();
    pos = pos_;
    return token_;
  }

  Ast parse() {
    SpareStorage& kept = spare();
    ast_.nodes = std::exchange(kept.nodes, {});
    ast_.childIndex = std::exchange(kept.childIndex, {});
    operands_ = std::exchange(kept.operands, {});
    // About a node per three characters: the nodes of most formulas in one allocation instead of a growth
    // by doubling, whose copies of large nodes were most of a big book's parse.
    ast_.nodes.reserve(std::min<size_t>(text_.size() / 3 + 2, 64));
    if (files::isLongerThanFormulaLimit(text_))
      fail("the formula is longer than " + std::to_string(files::kMaxFormulaLength) + " characters");
    if (!text_.empty() && text_.front() == '=') pos_ = 1;
    advance();
    if (token_.kind == Token::Kind::End) fail("the formula is empty");
    ast_.root = parseExpression();
    if (token_.kind != Token::Kind::End) fail("unexpected text");
    return std::move(ast_);
  }

 private:
  [[noreturn]] void fail(const std::string& what) const {
    throw FormulaError("Invalid formula \"" + std::string(text_) + "\": " + what + " at position " +
                       std::to_string(token_.position + 1));
  }

  // A new node at the end of the tree's storage, made in place: a node is large (texts, a reference, an
  // array), and building each on the stack to move it in was a third of the parse. The reference is good
  // until the next node is made.
  AstNode& add(AstNode::Kind kind, uint32_t& index) {
    index = uint32_t(ast_.nodes.size());
    AstNode& node = ast_.nodes.emplace_back();
    node.kind = kind;
    return node;
  }
  uint32_t add(AstNode::Kind kind, Operator op, std::initializer_list<uint32_t> children) {
    uint32_t index;
    AstNode& node = add(kind, index);
    node.op = op;
    node.firstChild = uint32_t(ast_.childIndex.size());
    node.childCount = uint32_t(children.size());
    ast_.childIndex.insert(ast_.childIndex.end(), children);
    return index;
  }
  // A node whose children are the operands gathered from `from` on (see operands_), which it takes.
  uint32_t addGathered(AstNode::Kind kind, size_t from, uint32_t& index) {
    AstNode& node = add(kind, index);
    node.firstChild = uint32_t(ast_.childIndex.size());
    node.childCount = uint32_t(operands_.size() - from);
    ast_.childIndex.insert(ast_.childIndex.end(), operands_.begin() + ptrdiff_t(from), operands_.end());
    operands_.resize(from);
    return index;
  }

  // ---- lexer
  char at(size_t i) const { return i < text_.size() ? text_[i] : '\0'; }

  static bool isBlank(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

  void advance() {
    token_.reset();
    size_t start = pos_;
    while (isBlank(at(pos_))) ++pos_;
    token_.spaceBefore = pos_ > start;
    token_.position = pos_;
    char c = at(pos_);
    if (c == '\0') return;
    if (c == '"') return lexText();
    if (c == '{') return lexArray();
    if (c == '#') {
      ErrorCode e;
      if (!lexErrorLiteral(e)) fail("unknown error value");
      token_.kind = Token::Kind::Error;
      token_.error = e;
      return;
    }
    if (c == '(') return single(Token::Kind::LParen);
    if (c == ')') return single(Token::Kind::RParen);
    if (c == syntax_.listSeparator) return single(Token::Kind::ListSep);
    if (c == '\'' || c == '[') return lexQualified();
    if (isNameStart(c) && lexSheetSpan()) return;
    // A reference that starts with a digit is a span of rows ("1:3"): a number is not tried as one.
    if (c == '$' || (isDigit(c) && rowSpanAhead()) || isNameStart(c)) {
      size_t end;
      if (matchReference(pos_, token_.ref, end)) {
        token_.kind = Token::Kind::Reference;
        pos_ = end;
        return;
      }
    }
    if (isDigit(c) || (c == syntax_.decimalSeparator && isDigit(at(pos_ + 1)))) return lexNumber();
    if (isNameStart(c)) return lexName();
    lexOperator(c);
  }

  void lexOperator(char c) {
    if (c == ':') {
      ++pos_;
      token_.kind = Token::Kind::Colon;
      return;
    }
    if (!isOperatorStart(c)) fail(std::string("unexpected character '") + c + "'");
    size_t length = 0;
    token_.kind = Token::Kind::Operator;
    token_.op = operatorOf(c, at(pos_ + 1), length);
    pos_ += length;
  }

  // Whether the digits at pos_ are followed by ':'.
  bool rowSpanAhead() const {
    size_t p = pos_;
    while (isDigit(at(p))) ++p;
    return at(p) == ':';
  }

  void single(Token::Kind kind) {
    token_.kind = kind;
    ++pos_;
  }

  std::string readQuotedText(char quote) {
    std::string out;
    ++pos_;
    for (;;) {
      if (pos_ >= text_.size()) fail("unterminated text");
      char c = text_[pos_++];
      if (c == quote) {
        if (at(pos_) == quote) {
          out += quote;
          ++pos_;
          continue;
        }
        return out;
      }
      out += c;
    }
  }

  void lexText() {
    token_.text = readQuotedText('"');
    token_.kind = Token::Kind::Text;
  }

  bool lexErrorLiteral(ErrorCode& error) {
    static constexpr std::string_view texts[] = {"#NULL!", "#DIV/0!", "#VALUE!", "#REF!", "#NAME?", "#NUM!", "#N/A"};
    for (size_t i = 0; i < 7; ++i) {
      if (equalsIgnoreCase(text_.substr(pos_, texts[i].size()), texts[i])) {
        pos_ += texts[i].size();
        error = ErrorCode(i);
        return true;
      }
    }
    return false;
  }

  // Read in place: the text itself when the decimal separator is '.', else a copy with '.' put in.
  bool readNumber(double& value) {
    const size_t start = pos_;
    // The digits' integer on the way, for exactQuotient.
    uint64_t mantissa = 0;
    size_t places = 0;
    while (isDigit(at(pos_))) mantissa = mantissa * 10 + uint64_t(text_[pos_++] - '0');
    const bool integerDigits = pos_ > start;
    size_t separator = std::string_view::npos;
    if (at(pos_) == syntax_.decimalSeparator && (isDigit(at(pos_ + 1)) || integerDigits)) {
      separator = pos_++;
      for (; isDigit(at(pos_)); ++places) mantissa = mantissa * 10 + uint64_t(text_[pos_++] - '0');
    }
    if (pos_ == start || (pos_ - start == 1 && separator == start)) {
      pos_ = start;
      return false;
    }
    if ((at(pos_) == 'E' || at(pos_) == 'e') &&
        (isDigit(at(pos_ + 1)) || ((at(pos_ + 1) == '+' || at(pos_ + 1) == '-') && isDigit(at(pos_ + 2))))) {
      pos_ += at(pos_ + 1) == '+' || at(pos_ + 1) == '-' ? 2 : 1;
      while (isDigit(at(pos_))) ++pos_;
    } else if (pos_ - start - (separator != std::string_view::npos) <= 15) {
      value = exactQuotient(mantissa, places);
      return true;
    }
    std::string_view digits = text_.substr(start, pos_ - start);
    std::string copy;
    if (separator != std::string_view::npos && syntax_.decimalSeparator != '.') {
      copy = digits;
      copy[separator - start] = '.';
      digits = copy;
    }
    auto result = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (result.ec != std::errc() || !std::isfinite(value)) fail("number out of range");
    return true;
  }

  void lexNumber() {
    if (!readNumber(token_.number)) fail("bad number");
    token_.kind = Token::Kind::Number;
  }

  std::string readName() {
    size_t start = pos_;
    while (isNameChar(at(pos_)) || static_cast<unsigned char>(at(pos_)) >= 0x80) ++pos_;
    return std::string(text_.substr(start, pos_ - start));
  }

  void lexName() {
    std::string name = readName();
    if (at(pos_) == '!') {
      ++pos_;
      return lexAfterPrefix({}, name);
    }
    if (at(pos_) == '(') {
      token_.kind = Token::Kind::Function;
      token_.text = name;
      return;
    }
    if (equalsIgnoreCase(name, "TRUE") || equalsIgnoreCase(name, "FALSE")) {
      token_.kind = Token::Kind::Boolean;
      token_.boolean = equalsIgnoreCase(name, "TRUE");
      return;
    }
    token_.kind = Token::Kind::Name;
    token_.text = name;
  }

  // Jan:Dec!B2, a reference through a span of sheets (checked before cell references, as Q1:Q4!A1 is one).
  bool lexSheetSpan() {
    size_t p = pos_;
    auto skipWord = [&] {
      const size_t start = p;
      while (isNameChar(at(p)) || static_cast<unsigned char>(at(p)) >= 0x80) ++p;
      return p > start;
    };
    if (!skipWord() || at(p) != ':') return false;
    ++p;
    if (!skipWord() || at(p) != '!') return false;
    const std::string span(text_.substr(pos_, p - pos_));
    pos_ = p + 1;
    lexAfterPrefix({}, span);
    return true;
  }

  // 'My Sheet'!, '[Book]Sheet'!, [Book]Sheet!, [Book.xlsx]Name
  void lexQualified() {
    std::string prefix;
    if (at(pos_) == '\'') {
      prefix = readQuotedText('\'');
    } else {
      size_t close = text_.find(']', pos_);
      if (close == std::string_view::npos) fail("unterminated workbook name");
      prefix = std::string(text_.substr(pos_, close - pos_ + 1));
      pos_ = close + 1;
      prefix += readName();
    }
    std::string book, sheet = prefix;
    if (!prefix.empty() && prefix.front() == '[') {
      size_t close = prefix.find(']');
      book = prefix.substr(1, close - 1);
      sheet = prefix.substr(close + 1);
    }
    if (at(pos_) != '!') {
      // [Book.xlsx]Name without '!': a workbook-level name of another book.
      if (book.empty() || sheet.empty()) fail("expected '!' after the sheet name");
      token_.kind = Token::Kind::Name;
      token_.qualifier = "[" + book + "]";
      token_.text = sheet;
      return;
    }
    ++pos_;
    lexAfterPrefix(book, sheet);
  }

  // `sheet` may be a span of sheets, "Jan:Dec" (sheet names cannot hold ':').
  void lexAfterPrefix(const std::string& book, const std::string& sheet) {
    size_t end;
    ParsedRef ref;
    size_t colon = sheet.find(':');
    if (matchReference(pos_, ref, end)) {
      pos_ = end;
    } else if (equalsIgnoreCase(text_.substr(pos_, 5), "#REF!")) {
      pos_ += 5;
      ref.kind = ParsedRef::Kind::Invalid;
    } else if (isNameStart(at(pos_)) && colon == std::string::npos) {
      token_.kind = Token::Kind::Name;
      token_.qualifier = book.empty() ? sheet : "[" + book + "]" + sheet;
      token_.text = readName();
      return;
    } else {
      fail("expected a reference after '!'");
    }
    ref.book = book;
    ref.sheet = sheet.substr(0, colon);
    if (colon != std::string::npos) {
      ref.lastSheet = sheet.substr(colon + 1);
      if (ref.sheet.empty() || ref.lastSheet.empty()) fail("expected a sheet name on both sides of ':'");
    }
    token_.kind = Token::Kind::Reference;
    token_.ref = std::move(ref);
  }

  void lexArray() {
    ++pos_;
    std::vector<Value> values;
    uint32_t columns = 0, rowColumns = 0, rows = 1;
    for (;;) {
      while (at(pos_) == ' ') ++pos_;
      char c = at(pos_);
      Value element;
      if (c == '"') {
        element = Value(readQuotedText('"'));
      } else if (c == '#') {
        ErrorCode e;
        if (!lexErrorLiteral(e)) fail("unknown error value in array");
        element = Value(e);
      } else if (isLetter(c)) {
        std::string word = readName();
        if (equalsIgnoreCase(word, "TRUE"))
          element = Value(true);
        else if (equalsIgnoreCase(word, "FALSE"))
          element = Value(false);
        else
          fail("arrays hold only constants");
      } else {
        double sign = 1;
        if (c == '-' || c == '+') {
          sign = c == '-' ? -1 : 1;
          ++pos_;
        }
        double number;
        if (!readNumber(number)) fail("arrays hold only constants");
        element = Value(sign * number);
      }
      values.push_back(std::move(element));
      ++rowColumns;
      while (at(pos_) == ' ') ++pos_;
      c = at(pos_++);
      if (c == syntax_.arrayColumnSeparator) continue;
      if (c == syntax_.arrayRowSeparator || c == '}') {
        if (rows == 1)
          columns = rowColumns;
        else if (rowColumns != columns)
          fail("array rows differ in length");
        if (c == '}') break;
        ++rows;
        rowColumns = 0;
        continue;
      }
      --pos_;
      fail("bad array constant");
    }
    token_.kind = Token::Kind::Array;
    token_.array = Value::array(rows, columns, std::move(values));
  }

  // ---- references
  bool boundaryAt(size_t i) const {
    char c = at(i);
    return !(isNameChar(c) || c == '(' || c == '!' || c == '[' || static_cast<unsigned char>(c) >= 0x80);
  }

  bool matchColumnA1(size_t& i, RefEnd& end) const {
    size_t p = i;
    end.columnAbsolute = at(p) == '$';
    if (end.columnAbsolute) ++p;
    uint32_t column = 0;
    size_t letters = 0;
    uint8_t lower = 0;
    while (isLetter(at(p)) && letters < 4) {
      if (lowerAscii(at(p)) == at(p)) lower |= uint8_t(1u << letters);
      column = column * 26 + uint32_t(upperAscii(at(p)) - 'A' + 1);
      ++p;
      ++letters;
    }
    if (letters == 0 || letters > 3 || column > kColumnCount) return false;
    end.column = uint16_t(column - 1);
    end.lowerLetters = lower;
    i = p;
    return true;
  }

  bool matchRowA1(size_t& i, RefEnd& end) const {
    size_t p = i;
    end.rowAbsolute = at(p) == '$';
    if (end.rowAbsolute) ++p;
    uint64_t row = 0;
    size_t digits = 0;
    while (isDigit(at(p)) && digits < 8) {
      row = row * 10 + uint64_t(at(p) - '0');
      ++p;
      ++digits;
    }
    if (digits == 0 || row < 1 || row > kRowCount) return false;
    end.row = uint32_t(row - 1);
    i = p;
    return true;
  }

  bool matchCellA1(size_t& i, RefEnd& end) const {
    size_t p = i;
    if (!matchColumnA1(p, end) || !matchRowA1(p, end)) return false;
    i = p;
    return true;
  }

  // R, R5, R[-2] (and C likewise); an absent number means the base row or column.
  bool matchR1C1Part(size_t& i, char letter, bool& absolute, int64_t& index, int64_t base, int64_t limit) const {
    if (upperAscii(at(i)) != letter) return false;
    size_t p = i + 1;
    absolute = false;
    index = base;
    if (at(p) == '[') {
      ++p;
      bool negative = at(p) == '-';
      if (at(p) == '-' || at(p) == '+') ++p;
      int64_t offset = 0;
      size_t digits = 0;
      while (isDigit(at(p)) && digits < 7) offset = offset * 10 + (at(p++) - '0'), ++digits;
      if (digits == 0 || at(p) != ']') return false;
      ++p;
      index = base + (negative ? -offset : offset);
    } else if (isDigit(at(p))) {
      int64_t number = 0;
      size_t digits = 0;
      while (isDigit(at(p)) && digits < 7) number = number * 10 + (at(p++) - '0'), ++digits;
      absolute = true;
      index = number - 1;
      if (index < 0 || index >= limit) return false;
    }
    i = p;
    return true;
  }

  enum class PartKind { None, Cell, Row, Column };

  PartKind matchR1C1(size_t& i, RefEnd& end, bool& outOfRange) const {
    size_t p = i;
    bool rowAbs = false, colAbs = false;
    int64_t row = baseRow_, column = baseColumn_;
    bool hasRow = matchR1C1Part(p, 'R', rowAbs, row, baseRow_, kRowCount);
    const size_t columnAt = p;
    bool hasColumn = matchR1C1Part(p, 'C', colAbs, column, baseColumn_, kColumnCount);
    if (!hasRow && !hasColumn) return PartKind::None;
    end.lowerLetters = lowerAscii(at(hasColumn ? columnAt : i)) == at(hasColumn ? columnAt : i) ? 0xFF : 0;
    outOfRange = outOfRange || row < 0 || row >= int64_t(kRowCount) || column < 0 || column >= int64_t(kColumnCount);
    end.row = outOfRange ? 0 : uint32_t(row);
    end.column = outOfRange ? 0 : uint16_t(column);
    end.rowAbsolute = rowAbs;
    end.columnAbsolute = colAbs;
    i = p;
    return hasRow && hasColumn ? PartKind::Cell : (hasRow ? PartKind::Row : PartKind::Column);
  }

  bool matchReference(size_t start, ParsedRef& ref, size_t& end) const {
    return syntax_.style == ReferenceStyle::A1 ? matchA1(start, ref, end) : matchR1C1Ref(start, ref, end);
  }

  bool matchA1(size_t start, ParsedRef& ref, size_t& end) const {
    size_t p = start;
    if (matchCellA1(p, ref.first)) {
      size_t q = p;
      if (at(q) == ':' && (++q, matchCellA1(q, ref.last)) && boundaryAt(q)) {
        ref.kind = ParsedRef::Kind::Area;
        end = q;
        return true;
      }
      if (!boundaryAt(p)) return false;
      ref.kind = ParsedRef::Kind::Cell;
      ref.last = ref.first;
      end = p;
      return true;
    }
    p = start;
    if (matchColumnA1(p, ref.first) && at(p) == ':') {
      size_t q = p + 1;
      if (matchColumnA1(q, ref.last) && boundaryAt(q)) {
        ref.kind = ParsedRef::Kind::Columns;
        ref.first.row = 0;
        ref.last.row = kRowCount - 1;
        end = q;
        return true;
      }
    }
    p = start;
    if (matchRowA1(p, ref.first) && at(p) == ':') {
      size_t q = p + 1;
      if (matchRowA1(q, ref.last) && boundaryAt(q)) {
        ref.kind = ParsedRef::Kind::Rows;
        ref.first.column = 0;
        ref.last.column = kColumnCount - 1;
        end = q;
        return true;
      }
    }
    return false;
  }

  bool matchR1C1Ref(size_t start, ParsedRef& ref, size_t& end) const {
    size_t p = start;
    bool outOfRange = false;
    PartKind kind = matchR1C1(p, ref.first, outOfRange);
    if (kind == PartKind::None || (!boundaryAt(p) && at(p) != ':')) return false;
    size_t q = p;
    PartKind second = PartKind::None;
    if (at(q) == ':') {
      ++q;
      second = matchR1C1(q, ref.last, outOfRange);
      if (second != kind || !boundaryAt(q)) second = PartKind::None;
    }
    if (second == PartKind::None) {
      if (!boundaryAt(p)) return false;
      ref.last = ref.first;
      end = p;
    } else {
      end = q;
    }
    switch (kind) {
      case PartKind::Cell: ref.kind = second == PartKind::None ? ParsedRef::Kind::Cell : ParsedRef::Kind::Area; break;
      case PartKind::Row:
        ref.kind = ParsedRef::Kind::Rows;
        ref.first.column = 0;
        ref.last.column = kColumnCount - 1;
        break;
      case PartKind::Column:
        ref.kind = ParsedRef::Kind::Columns;
        ref.first.row = 0;
        ref.last.row = kRowCount - 1;
        break;
      case PartKind::None: break;
    }
    if (outOfRange) ref.kind = ParsedRef::Kind::Invalid;
    return true;
  }

  // ---- grammar
  bool isOperator(Operator op) const { return token_.kind == Token::Kind::Operator && token_.op == op; }

  uint32_t binary(Operator op, uint32_t left, uint32_t right) { return add(AstNode::Kind::Binary, op, {left, right}); }

  // The binary operators' precedence, from comparisons (lowest) through concatenation, addition and
  // multiplication to powers; all of them group from the left. 0: the token is none of them.
  int binaryLevel() const {
    if (token_.kind != Token::Kind::Operator) return 0;
    switch (token_.op) {
      case Operator::Equal:
      case Operator::NotEqual:
      case Operator::Less:
      case Operator::LessEqual:
      case Operator::Greater:
      case Operator::GreaterEqual: return 1;
      case Operator::Concat: return 2;
      case Operator::Add:
      case Operator::Subtract: return 3;
      case Operator::Multiply:
      case Operator::Divide: return 4;
      case Operator::Power: return 5;
      default: return 0;
    }
  }

  uint32_t parseExpression() { return parseBinary(1); }

  // The operators of `minLevel` and above, by precedence climbing: one call per operand instead of one per
  // level, with the same tree as a level-by-level descent.
  uint32_t parseBinary(int minLevel) {
    uint32_t left = parsePercent();
    for (int level = binaryLevel(); level >= minLevel; level = binaryLevel()) {
      const Operator op = token_.op;
      advance();
      left = binary(op, left, parseBinary(level + 1));
    }
    return left;
  }

  uint32_t parsePercent() {
    uint32_t operand = parseUnary();
    while (isOperator(Operator::Percent)) {
      advance();
      operand = add(AstNode::Kind::Unary, Operator::Percent, {operand});
    }
    return operand;
  }

  // Signs in a row are read in a loop: a long run of them must not recurse.
  // (The signs are kept as the characters '-' and '+': a run of a few, the common case, needs no allocation.)
  uint32_t parseUnary() {
    std::string signs;
    while (isOperator(Operator::Subtract) || isOperator(Operator::Add)) {
      signs.push_back(token_.op == Operator::Subtract ? '-' : '+');
      advance();
    }
    uint32_t operand = parseIntersection();
    for (auto sign = signs.rbegin(); sign != signs.rend(); ++sign)
      operand = add(AstNode::Kind::Unary, *sign == '-' ? Operator::Negate : Operator::Plus, {operand});
    return operand;
  }

  // One more level of parentheses or function call; the parser recurses once per level.
  struct NestingLevel {
    Parser& parser;
    explicit NestingLevel(Parser& p) : parser(p) {
      if (++parser.nesting_ > files::kMaxFormulaNesting)
        parser.fail("the formula is nested deeper than " + std::to_string(files::kMaxFormulaNesting) + " levels");
    }
    ~NestingLevel() { --parser.nesting_; }
  };

  bool startsOperand() const {
    return token_.kind == Token::Kind::Reference || token_.kind == Token::Kind::Name ||
           token_.kind == Token::Kind::Function || token_.kind == Token::Kind::LParen;
  }

  uint32_t parseIntersection() {
    uint32_t left = parseRange();
    while (token_.spaceBefore && startsOperand()) left = binary(Operator::Intersect, left, parseRange());
    return left;
  }

  uint32_t parseRange() {
    uint32_t left = parsePrimary();
    while (token_.kind == Token::Kind::Colon) {
      advance();
      left = binary(Operator::Range, left, parsePrimary());
    }
    return left;
  }

  // The token's texts, reference and array move into the node: the next token starts afresh.
  uint32_t parsePrimary() {
    uint32_t index = 0;
    switch (token_.kind) {
      case Token::Kind::Number: add(AstNode::Kind::Number, index).number = token_.number; break;
      case Token::Kind::Text: add(AstNode::Kind::Text, index).text = std::move(token_.text); break;
      case Token::Kind::Boolean: add(AstNode::Kind::Boolean, index).boolean = token_.boolean; break;
      case Token::Kind::Error: add(AstNode::Kind::Error, index).error = token_.error; break;
      case Token::Kind::Array: add(AstNode::Kind::Array, index).array = std::move(token_.array); break;
      case Token::Kind::Reference: add(AstNode::Kind::Reference, index).ref = std::move(token_.ref); break;
      case Token::Kind::Name: {
        AstNode& node = add(AstNode::Kind::Name, index);
        node.text = std::move(token_.text);
        node.qualifier = std::move(token_.qualifier);
        break;
      }
      case Token::Kind::Function: return parseCall();
      case Token::Kind::LParen: return parseParenthesis();
      case Token::Kind::End: fail("the formula ends too early");
      default: fail("unexpected operator");
    }
    advance();
    return index;
  }

  // The call's node is made after its arguments', as they are parsed into the same storage.
  uint32_t parseCall() {
    NestingLevel level(*this);
    std::string name = std::move(token_.text);
    const size_t arguments = operands_.size();
    pos_++;  // the '(' that follows the name directly
    advance();
    if (token_.kind == Token::Kind::RParen) {
      advance();
      return call(std::move(name), arguments);
    }
    for (;;) {
      if (token_.kind == Token::Kind::ListSep || token_.kind == Token::Kind::RParen) {
        uint32_t missing;
        add(AstNode::Kind::Missing, missing);
        operands_.push_back(missing);
      } else {
        const uint32_t argument = parseExpression();
        operands_.push_back(argument);
      }
      if (token_.kind == Token::Kind::ListSep) {
        advance();
        continue;
      }
      if (token_.kind != Token::Kind::RParen) fail("expected ')' or '" + std::string(1, syntax_.listSeparator) + "'");
      advance();
      break;
    }
    if (operands_.size() - arguments > 255) fail("too many arguments");
    return call(std::move(name), arguments);
  }

  uint32_t call(std::string name, size_t arguments) {
    uint32_t index;
    addGathered(AstNode::Kind::Function, arguments, index);
    ast_.nodes[index].text = std::move(name);
    return index;
  }

  uint32_t parseParenthesis() {
    NestingLevel level(*this);
    advance();
    AstNode::Kind kind = AstNode::Kind::Paren;
    const size_t children = operands_.size();
    const uint32_t first = parseExpression();
    operands_.push_back(first);
    while (token_.kind == Token::Kind::ListSep) {
      kind = AstNode::Kind::Union;
      advance();
      const uint32_t next = parseExpression();
      operands_.push_back(next);
    }
    if (token_.kind != Token::Kind::RParen) fail("expected ')'");
    advance();
    uint32_t index;
    return addGathered(kind, children, index);
  }

  std::string_view text_;
  FormulaSyntax syntax_;
  uint32_t baseRow_;
  uint16_t baseColumn_;
  size_t pos_ = 0;
  Token token_;
  Ast ast_;
  // The arguments of the calls and parentheses being parsed, innermost last: a node's children are
  // gathered here while the nodes of its later arguments are made, and copied to the tree after them.
  std::vector<uint32_t> operands_;
  int nesting_ = 0;
};

// The tokens' key of a formula (see formulaTokens), read straight from the text for the tokens most formulas
// are made of (ends, parentheses, separators, operators, plain numbers, cells and areas of A1 form, function
// names), each as the parser's lexer reads it, and through that lexer for any other.
class TokenKeyReader {
 public:
  // The text read through its NUL at the end: a look past a character that is not NUL stays within the text
  // or reads that NUL, as the lexer's at() gives it.
  explicit TokenKeyReader(const std::string& text) : text_(text), s_(text.c_str()) {}

  bool read(std::string& key, std::vector<double>& numbers, std::vector<std::pair<uint32_t, uint16_t>>& cells,
            std::vector<RangeRef>& ranges) {
    if (files::isLongerThanFormulaLimit(text_)) return false;
    const char* p = s_ + (!text_.empty() && text_.front() == '=' ? 1 : 0);
    // The key written in place (appends one character at a time were a third of the read): a token takes at
    // least one character of the text and adds at most two entries and its function name's characters, or
    // (a range) at least five characters and eight entries.
    const size_t base = key.size();
    key.resize(base + 3 * text_.size() + 2);
    char* out = key.data() + base;
    for (;;) {
      const char* start = p;
      while (isBlank(*p)) ++p;
      const uint8_t space = p > start ? 0x80 : 0;
      const char c = *p;
      uint32_t row1, row2;
      uint16_t column1, column2;
      switch (c) {
        case '\0': key.resize(size_t(out - key.data())); return true;
        case '(': *out++ = char(uint8_t(Token::Kind::LParen) | space), ++p; continue;
        case ')': *out++ = char(uint8_t(Token::Kind::RParen) | space), ++p; continue;
        case ',': *out++ = char(uint8_t(Token::Kind::ListSep) | space), ++p; continue;
        case ':': *out++ = char(uint8_t(Token::Kind::Colon) | space), ++p; continue;
        case '+':
        case '-':
        case '*':
        case '/':
        case '^':
        case '&':
        case '%':
        case '=':
        case '<':
        case '>':
          *out++ = char(uint8_t(Token::Kind::Operator) | space);
          *out++ = char(operatorAt(p));
          continue;
        default: break;
      }
      if (c == '$' || isLetter(c)) {
        // A cell ends where no name goes on; followed by ':' and a cell, it is an area; else the lexer
        // decides (a span of sheets, of columns, ...).
        const char* q = p;
        if (cellAt(q, row1, column1)) {
          if (*q == ':') {
            const char* r = q + 1;
            if (!cellAt(r, row2, column2) || !boundary(*r)) {
              if (!lexed(p, start, out, numbers, cells, ranges)) return false;
              continue;
            }
            RangeRef area;
            area.row1 = std::min(row1, row2);
            area.row2 = std::max(row1, row2);
            area.column1 = std::min(column1, column2);
            area.column2 = std::max(column1, column2);
            p = r;
            if (!range(area, space, out, ranges)) return false;
            continue;
          }
          if (boundary(*q)) {
            p = q;
            if (!cellEntry(row1, column1, space, out, cells)) return false;
            continue;
          }
        }
        // A word followed by '(' is a function's name: no reference or span of sheets reaches a '('.
        q = p;
        if (c != '$')
          while (is(*q, kWord)) ++q;
        if (q == p || *q != '(') {
          if (!lexed(p, start, out, numbers, cells, ranges)) return false;
          continue;
        }
        if (!functionEntry(std::string_view(p, size_t(q - p)), space, out)) return false;
        p = q;
        continue;
      }
      double number;
      if ((isDigit(c) || (c == '.' && isDigit(p[1]))) && plainNumberAt(p, number)) {
        if (!numberEntry(number, space, out, numbers)) return false;
        continue;
      }
      if (!lexed(p, start, out, numbers, cells, ranges)) return false;
    }
  }

 private:
  // A token kind of the tokens' key of its own: a range.
  static constexpr uint8_t kRangeEntry = 0x7F;

  // The characters' classes, by byte (a look-up per character instead of a chain of comparisons).
  enum Class : uint8_t { kBlank = 1, kWord = 2, kPastBoundary = 4 };
  static constexpr std::array<uint8_t, 256> kClasses = [] {
    std::array<uint8_t, 256> classes{};
    for (int c = 0; c < 256; ++c) {
      // A name goes on (Parser's isNameChar, and any byte of a longer character); a cell does not end before
      // it (Parser::boundaryAt).
      const bool word = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                        c == '.' || c == '\\' || c == '?' || c >= 0x80;
      classes[size_t(c)] = uint8_t((word ? kWord : 0) | (word || c == '(' || c == '!' || c == '[' ? kPastBoundary : 0) |
                                   (c == ' ' || c == '\n' || c == '\r' || c == '\t' ? kBlank : 0));
    }
    return classes;
  }();
  static bool is(char c, Class kind) { return kClasses[static_cast<unsigned char>(c)] & kind; }
  static bool isBlank(char c) { return is(c, kBlank); }
  static bool boundary(char c) { return !is(c, kPastBoundary); }

  // The operator at `p` (one of the characters isOperatorStart takes), `p` then past it.
  static Operator operatorAt(const char*& p) {
    size_t length = 0;
    const Operator op = operatorOf(p[0], p[1], length);
    p += length;
    return op;
  }

  // A cell of A1 form at `p`, as Parser::matchCellA1 reads it; `p` then past it.
  static bool cellAt(const char*& p, uint32_t& row, uint16_t& column) {
    const char* q = p + (*p == '$');
    uint32_t letters = 0, columnNumber = 0;
    for (; isLetter(*q) && letters < 4; ++q, ++letters)
      columnNumber = columnNumber * 26 + uint32_t(upperAscii(*q) - 'A' + 1);
    if (letters == 0 || letters > 3 || columnNumber > kColumnCount) return false;
    q += *q == '$';
    uint64_t rowNumber = 0;
    uint32_t digits = 0;
    for (; isDigit(*q) && digits < 8; ++q, ++digits) rowNumber = rowNumber * 10 + uint64_t(*q - '0');
    if (digits == 0 || rowNumber < 1 || rowNumber > kRowCount) return false;
    row = uint32_t(rowNumber - 1);
    column = uint16_t(columnNumber - 1);
    p = q;
    return true;
  }

  // A number of at most 15 digits without an exponent, not a span of rows, at `p` (which starts with a digit,
  // or '.' and a digit), as Parser::readNumber reads it; false, leaving `p`, for any other.
  static bool plainNumberAt(const char*& p, double& value) {
    const char* q = p;
    uint64_t mantissa = 0;
    size_t places = 0;
    for (; isDigit(*q); ++q) mantissa = mantissa * 10 + uint64_t(*q - '0');
    const bool integerDigits = q > p;
    if (integerDigits && *q == ':') return false;
    bool separator = false;
    if (*q == '.' && (isDigit(q[1]) || integerDigits)) {
      separator = true;
      for (++q; isDigit(*q); ++q, ++places) mantissa = mantissa * 10 + uint64_t(*q - '0');
    }
    if ((*q == 'E' || *q == 'e') && (isDigit(q[1]) || ((q[1] == '+' || q[1] == '-') && isDigit(q[2])))) return false;
    if (size_t(q - p) - separator > 15) return false;
    value = exactQuotient(mantissa, places);
    p = q;
    return true;
  }

  // Each kind's entry: its kind, whether blanks stand before it (`space`), and what it holds. False when
  // the formula has more distinct numbers, cells or ranges than an entry can tell apart, or a name too long.
  // The commonest two are inlined: a call for each was a tenth of the read.
  [[gnu::always_inline]] static bool numberEntry(double number, uint8_t space, char*& out,
                                                 std::vector<double>& numbers) {
    size_t leaf = 0;
    while (leaf < numbers.size() && std::bit_cast<uint64_t>(numbers[leaf]) != std::bit_cast<uint64_t>(number)) ++leaf;
    if (leaf == numbers.size()) numbers.push_back(number);
    if (leaf > 255) return false;
    *out++ = char(uint8_t(Token::Kind::Number) | space);
    *out++ = char(leaf);
    return true;
  }
  [[gnu::always_inline]] static bool cellEntry(uint32_t row, uint16_t column, uint8_t space, char*& out,
                                               std::vector<std::pair<uint32_t, uint16_t>>& cells) {
    const std::pair<uint32_t, uint16_t> place(row, column);
    size_t leaf = 0;
    while (leaf < cells.size() && cells[leaf] != place) ++leaf;
    if (leaf == cells.size()) cells.push_back(place);
    if (leaf > 255) return false;
    *out++ = char(uint8_t(Token::Kind::Reference) | space);
    *out++ = char(leaf);
    return true;
  }
  static bool functionEntry(std::string_view name, uint8_t space, char*& out) {
    if (name.size() > 255) return false;
    *out++ = char(uint8_t(Token::Kind::Function) | space);
    *out++ = char(name.size());
    out = std::copy(name.begin(), name.end(), out);
    return true;
  }
  static bool range(const RangeRef& area, uint8_t space, char*& out, std::vector<RangeRef>& ranges) {
    size_t leaf = 0;
    while (leaf < ranges.size() && ranges[leaf] != area) ++leaf;
    if (leaf == ranges.size()) ranges.push_back(area);
    if (leaf > 255) return false;
    // Its own entry (no other token has it), the index and the size.
    const uint32_t rows = area.rows();
    const uint16_t columns = uint16_t(area.columns());
    *out++ = char(kRangeEntry | space);
    *out++ = char(leaf);
    out = std::copy_n(reinterpret_cast<const char*>(&rows), sizeof rows, out);
    out = std::copy_n(reinterpret_cast<const char*>(&columns), sizeof columns, out);
    return true;
  }

  // The token after `start` read by the parser's lexer, its entry written; false for a token outside the key.
  bool lexed(const char*& p, const char* start, char*& out, std::vector<double>& numbers,
             std::vector<std::pair<uint32_t, uint16_t>>& cells, std::vector<RangeRef>& ranges) {
    if (!parser_) parser_.emplace(text_, FormulaSyntax{}, 0, 0);
    size_t pos = size_t(start - s_);
    const Token* token;
    try {
      token = &parser_->lexAt(pos);
    } catch (const FormulaError&) {
      return false;
    }
    p = s_ + pos;
    const uint8_t space = token->spaceBefore ? 0x80 : 0;
    const ParsedRef& ref = token->ref;
    switch (token->kind) {
      case Token::Kind::Reference: {
        if (!ref.book.empty() || !ref.sheet.empty() || !ref.lastSheet.empty()) return false;
        if (ref.kind == ParsedRef::Kind::Cell) return cellEntry(ref.first.row, ref.first.column, space, out, cells);
        RangeRef area;
        return ownArea(ref, area) && range(area, space, out, ranges);
      }
      case Token::Kind::Number: return numberEntry(token->number, space, out, numbers);
      case Token::Kind::Function: return functionEntry(token->text, space, out);
      case Token::Kind::Operator:
        *out++ = char(uint8_t(token->kind) | space);
        *out++ = char(token->op);
        return true;
      case Token::Kind::Boolean:
        *out++ = char(uint8_t(token->kind) | space);
        *out++ = char(token->boolean);
        return true;
      case Token::Kind::Colon:
      case Token::Kind::LParen:
      case Token::Kind::RParen:
      case Token::Kind::ListSep: *out++ = char(uint8_t(token->kind) | space); return true;
      default: return false;  // texts, errors, names, arrays
    }
  }

  std::string_view text_;
  const char* s_;
  std::optional<Parser> parser_;  // made for the first token it reads
};

}  // namespace

Ast::~Ast() {
  if (nodes.capacity() == 0 && childIndex.capacity() == 0) return;  // moved from, or never filled
  SpareStorage& kept = spare();
  if (nodes.capacity() > kept.nodes.capacity()) {
    nodes.clear();
    kept.nodes = std::move(nodes);
  }
  if (childIndex.capacity() > kept.childIndex.capacity()) {
    childIndex.clear();
    kept.childIndex = std::move(childIndex);
  }
}

bool ownArea(const ParsedRef& ref, RangeRef& area) {
  if (ref.kind != ParsedRef::Kind::Area || !ref.book.empty() || !ref.sheet.empty() || !ref.lastSheet.empty())
    return false;
  area.sheet = 0;
  area.row1 = std::min(ref.first.row, ref.last.row);
  area.row2 = std::max(ref.first.row, ref.last.row);
  area.column1 = std::min(ref.first.column, ref.last.column);
  area.column2 = std::max(ref.first.column, ref.last.column);
  return true;
}

bool formulaTokens(const std::string& text, std::string& key, std::vector<double>& numbers,
                   std::vector<std::pair<uint32_t, uint16_t>>& cells, std::vector<RangeRef>& ranges) {
  return TokenKeyReader(text).read(key, numbers, cells, ranges);
}

Ast parseFormula(std::string_view text, const FormulaSyntax& syntax, uint32_t baseRow, uint16_t baseColumn) {
  return Parser(text, syntax, baseRow, baseColumn).parse();
}

std::string rewriteFormula(std::string_view text, const FormulaSyntax& from, const FormulaSyntax& to, uint32_t baseRow,
                           uint16_t baseColumn, std::optional<ReferenceType> referenceType) {
  // Text that does not parse is refused as a whole; what does is rewritten token by token, the text between the
  // tokens (blanks, line breaks) kept.
  parseFormula(text, from, baseRow, baseColumn);
  const bool sameReferences = from.style == to.style && !referenceType;
  // A number or an array constant keeps its form; only its separators are the other syntax's.
  const auto mapSeparators = [&](std::string_view source, bool array, std::string& out) {
    bool quoted = false;
    for (char c : source) {
      if (c == '"') quoted = !quoted;
      if (!quoted && array && c == from.arrayColumnSeparator)
        c = to.arrayColumnSeparator;
      else if (!quoted && array && c == from.arrayRowSeparator)
        c = to.arrayRowSeparator;
      else if (!quoted && c == from.decimalSeparator)
        c = to.decimalSeparator;
      out += c;
    }
  };
  std::string out = "=";
  size_t pos = !text.empty() && text.front() == '=' ? 1 : 0;
  Parser lexer(text, from, baseRow, baseColumn);
  for (;;) {
    const size_t start = pos;
    const Token& token = lexer.lexAt(pos);
    out.append(text.substr(start, token.position - start));
    if (token.kind == Token::Kind::End) {
      out.append(text.substr(token.position));
      return out;
    }
    const std::string_view source = text.substr(token.position, pos - token.position);
    switch (token.kind) {
      case Token::Kind::Reference: {
        if (sameReferences || token.ref.kind == ParsedRef::Kind::Invalid) {
          out.append(source);
          break;
        }
        ParsedRef ref = token.ref;
        if (referenceType) {
          const bool rows = *referenceType == ReferenceType::Absolute || *referenceType == ReferenceType::AbsoluteRow;
          const bool columns =
              *referenceType == ReferenceType::Absolute || *referenceType == ReferenceType::AbsoluteColumn;
          for (RefEnd* end : {&ref.first, &ref.last}) {
            end->rowAbsolute = rows;
            end->columnAbsolute = columns;
          }
        }
        // The book and sheet as written (quotes and all), the cells in the other style; unless the other style must
        // quote a name that was written without quotes.
        const std::string written = writeReference(ref, to, baseRow, baseColumn);
        const size_t bang = source.rfind('!');
        if (bang == std::string_view::npos || (source.front() != '\'' && written.front() == '\'')) {
          out += written;
        } else {
          out.append(source.substr(0, bang + 1));
          out.append(written, written.rfind('!') + 1);
        }
        break;
      }
      case Token::Kind::ListSep: out += to.listSeparator; break;
      case Token::Kind::Number: mapSeparators(source, false, out); break;
      case Token::Kind::Array: mapSeparators(source, true, out); break;
      default: out.append(source); break;
    }
  }
}

}  // namespace vexa::host
