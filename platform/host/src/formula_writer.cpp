// Tree to formula text, in A1 or R1C1 form and with English or local separators.
#include <charconv>
#include <cmath>
#include <string>

#include "formula_ast.h"
#include "text_util.h"

namespace vexa::host {

namespace {

// Turns a parsed formula, or a single reference, back into formula text, using the separators and
// reference style of the given syntax. writeFormula and writeReference each build a short-lived
// Writer, whose methods build up one shared string. node() walks the tree recursively and hands
// operands to child(), which adds parentheses where operator rank calls for them. References go
// through reference(), which writes the sheet prefix and then the ends in A1 or R1C1 form. The
// base row and column matter only to relative R1C1 parts, which are written as offsets from them.
int precedence(Operator op) {
  switch (op) {
    case Operator::Range: return 9;
    case Operator::Intersect: return 8;
    case Operator::Union: return 7;
    case Operator::Negate:
    case Operator::Plus: return 6;
    case Operator::Percent: return 5;
    case Operator::Power: return 4;
    case Operator::Multiply:
    case Operator::Divide: return 3;
    case Operator::Add:
    case Operator::Subtract: return 2;
    case Operator::Concat: return 1;
    default: return 0;
  }
}

const char* operatorText(Operator op) {
  switch (op) {
    case Operator::Range: return ":";
    case Operator::Intersect: return " ";
    case Operator::Power: return "^";
    case Operator::Multiply: return "*";
    case Operator::Divide: return "/";
    case Operator::Add: return "+";
    case Operator::Subtract: return "-";
    case Operator::Concat: return "&";
    case Operator::Equal: return "=";
    case Operator::NotEqual: return "<>";
    case Operator::Less: return "<";
    case Operator::LessEqual: return "<=";
    case Operator::Greater: return ">";
    case Operator::GreaterEqual: return ">=";
    default: return "";
  }
}

// Bytes from 0x80 up pass like letters, so a name with non-ASCII characters can stay bare. An
// empty name, or one that starts with a digit such as 2024, is quoted.
bool needsQuotes(std::string_view name) {
  if (name.empty()) return true;
  if (isDigit(name.front())) return true;
  for (char c : name)
    if (!(isLetter(c) || isDigit(c) || c == '_' || c == '.' || static_cast<unsigned char>(c) >= 0x80)) return true;
  // A name that reads as a cell reference ("A1", "R1C1", "C2") must be quoted.
  size_t i = 0;
  while (i < name.size() && isLetter(name[i])) ++i;
  size_t j = i;
  while (j < name.size() && isDigit(name[j])) ++j;
  // One to three letters followed by digits up to the end count as a cell: "A1" gives i = 1 and j
  // = 2 and is quoted, while "ABCD1" gives i = 4 and is not.
  if (i > 0 && i <= 3 && j > i && j == name.size()) return true;
  auto r1c1Part = [&](size_t k, char letter) {
    if (k < name.size() && upperAscii(name[k]) == letter) {
      ++k;
      while (k < name.size() && isDigit(name[k])) ++k;
    }
    return k;
  };
  // Each call steps over its letter and any digits, or returns k unchanged when the letter is
  // absent, so both halves are optional: "R", "C" and "r2c" reach the end and are quoted, but
  // "Rate" stops at k = 1.
  size_t k = r1c1Part(0, 'R');
  k = r1c1Part(k, 'C');
  if (k > 0 && k == name.size()) return true;
  return false;
}

// Jan:Dec, or 'Jan 1:Dec 1' (a span is quoted as a whole).
std::string sheetSpanPrefix(const ParsedRef& ref) {
  std::string span = ref.sheet + ":" + ref.lastSheet;
  // The joined span contains a ':', which needsQuotes does not let pass, so quoteSheetPrefix would
  // quote even Jan:Dec. Plain spans must return here, judged by their two names separately.
  if (ref.book.empty() && !needsQuotes(ref.sheet) && !needsQuotes(ref.lastSheet)) return span;
  return quoteSheetPrefix(ref.book, span);
}

class Writer {
 public:
  // The tree is held by reference and must outlive the writer; the syntax is copied.
  Writer(const Ast& ast, const FormulaSyntax& syntax, uint32_t baseRow, uint16_t baseColumn)
      : ast_(ast), syntax_(syntax), baseRow_(baseRow), baseColumn_(baseColumn) {}

  std::string write() {
    out_ = "=";
    node(ast_.root);
    return out_;
  }

  // Gives the reference without a leading "=". It appends to out_ without clearing it first, so it
  // expects a fresh Writer.
  std::string write(const ParsedRef& ref) {
    reference(ref);
    return out_;
  }

 private:
  void text(std::string_view t) { out_ += textLiteral(t); }

  void element(const Value& v) {
    switch (v.type()) {
      case ValueType::Number: out_ += numberLiteral(v.number(), syntax_.decimalSeparator); break;
      case ValueType::Boolean: out_ += v.boolean() ? "TRUE" : "FALSE"; break;
      case ValueType::Error: out_ += errorText(v.error()); break;
      case ValueType::Text: text(v.text()); break;
      default: break;
    }
  }

  void a1End(const RefEnd& end, bool row, bool column) {
    if (column) {
      if (end.columnAbsolute) out_ += '$';
      std::string letters = columnLetters(end.column);
      // Bit k of lowerLetters belongs to letter k from the left, counted from 0: column 27 is
      // "AB", and lowerLetters = 2 turns it into "Ab".
      for (size_t k = 0; k < letters.size(); ++k)
        if ((end.lowerLetters >> k) & 1) letters[k] = lowerAscii(letters[k]);
      out_ += letters;
    }
    if (row) {
      if (end.rowAbsolute) out_ += '$';
      out_ += std::to_string(end.row + 1);
    }
  }

  // Index and base are signed 64-bit so that the difference of two unsigned rows can go below
  // zero. With index 4 and base 6 a relative row is "R[-2]" and an absolute one "R5"; a relative
  // index equal to the base leaves the bare letter.
  void r1c1Part(char letter, bool absolute, int64_t index, int64_t base) {
    out_ += letter;
    if (absolute)
      out_ += std::to_string(index + 1);
    else if (index != base)
      out_ += "[" + std::to_string(index - base) + "]";
  }

  // R1C1 has only its "R" and "C" for the case: lower when every letter of the column was.
  void r1c1End(const RefEnd& end, bool row, bool column) {
    // One bit for each column letter: "AB" gives 3, so lowerLetters = 1, with only the first
    // letter lower, still writes capitals.
    const unsigned letters = (1u << columnLetters(end.column).size()) - 1;
    const bool lower = (end.lowerLetters & letters) == letters;
    if (row) r1c1Part(lower ? 'r' : 'R', end.rowAbsolute, end.row, baseRow_);
    if (column) r1c1Part(lower ? 'c' : 'C', end.columnAbsolute, end.column, baseColumn_);
  }

  void reference(const ParsedRef& ref) {
    if (!ref.lastSheet.empty())
      out_ += sheetSpanPrefix(ref) + "!";
    else if (!ref.sheet.empty() || !ref.book.empty())
      out_ += quoteSheetPrefix(ref.book, ref.sheet) + "!";
    // The prefix is already written by now, so an invalid reference keeps its sheet, as in
    // Sheet1!#REF!.
    if (ref.kind == ParsedRef::Kind::Invalid) {
      out_ += "#REF!";
      return;
    }
    bool rows = ref.kind != ParsedRef::Kind::Columns;
    bool columns = ref.kind != ParsedRef::Kind::Rows;
    auto end = [&](const RefEnd& e) {
      if (syntax_.style == ReferenceStyle::A1)
        a1End(e, rows, columns);
      else
        r1c1End(e, rows, columns);
    };
    end(ref.first);
    // In R1C1 a whole row or column whose two ends agree is written once, "R5" and not "R5:R5". A1
    // needs both ends, since "5" alone would read as a number. An area keeps both ends in either
    // style.
    bool single =
        ref.kind == ParsedRef::Kind::Cell ||
        (syntax_.style == ReferenceStyle::R1C1 && ref.kind != ParsedRef::Kind::Area && ref.first.row == ref.last.row &&
         ref.first.column == ref.last.column && ref.first.rowAbsolute == ref.last.rowAbsolute &&
         ref.first.columnAbsolute == ref.last.columnAbsolute);
    if (!single) {
      out_ += ':';
      end(ref.last);
    }
  }

  void child(uint32_t index, int parentPrecedence, bool right) {
    const AstNode& n = ast_.nodes[index];
    // Ten is above every operator's rank, so literals, references, calls and nodes that write
    // their own parentheses get none here.
    int p = 10;
    if (n.kind == AstNode::Kind::Binary || n.kind == AstNode::Kind::Unary) p = precedence(n.op);
    // Operators of equal rank group to the left, so a right operand of the same rank needs
    // parentheses: a-(b-c) would change its value without them. A sum under a product, as in
    // (1+2)*3, gets them because 2 is less than 3.
    bool parens = p < parentPrecedence || (right && p == parentPrecedence && n.kind == AstNode::Kind::Binary);
    if (parens) out_ += '(';
    node(index);
    if (parens) out_ += ')';
  }

  void node(uint32_t index) {
    const AstNode& n = ast_.nodes[index];
    const std::span<const uint32_t> children = ast_.children(n);
    switch (n.kind) {
      case AstNode::Kind::Number: out_ += numberLiteral(n.number, syntax_.decimalSeparator); break;
      case AstNode::Kind::Text: text(n.text); break;
      case AstNode::Kind::Boolean: out_ += n.boolean ? "TRUE" : "FALSE"; break;
      case AstNode::Kind::Error: out_ += errorText(n.error); break;
      // An omitted argument writes nothing, which leaves two separators side by side, as in
      // IF(A1,,2).
      case AstNode::Kind::Missing: break;
      case AstNode::Kind::Array:
        out_ += '{';
        for (uint32_t r = 0; r < n.array.rows(); ++r) {
          if (r) out_ += syntax_.arrayRowSeparator;
          for (uint32_t c = 0; c < n.array.columns(); ++c) {
            if (c) out_ += syntax_.arrayColumnSeparator;
            element(n.array.at(r, c));
          }
        }
        out_ += '}';
        break;
      case AstNode::Kind::Reference: reference(n.ref); break;
      case AstNode::Kind::Name:
        if (!n.qualifier.empty()) {
          // "[Book1.xlsx]" alone qualifies a book's name; with a sheet after it, "[Book1.xlsx]Sheet1!".
          const std::size_t close = n.qualifier.front() == '[' ? n.qualifier.find(']') : std::string::npos;
          if (close != std::string::npos && close + 1 == n.qualifier.size())
            out_ += n.qualifier;
          else if (close != std::string::npos)
            out_ += quoteSheetPrefix(std::string_view(n.qualifier).substr(1, close - 1),
                                     std::string_view(n.qualifier).substr(close + 1)) +
                    "!";
          else
            out_ += quoteSheetPrefix({}, n.qualifier) + "!";
        }
        out_ += n.text;
        break;
      case AstNode::Kind::Function:
        out_ += n.text;
        out_ += '(';
        // Arguments go through node() and not child(), because the separators already delimit
        // them.
        for (size_t i = 0; i < children.size(); ++i) {
          if (i) out_ += syntax_.listSeparator;
          node(children[i]);
        }
        out_ += ')';
        break;
      case AstNode::Kind::Paren:
      // A union needs its own parentheses, because it shares its separator with argument lists:
      // SUM((A1,B2)) has one argument, SUM(A1,B2) has two.
      case AstNode::Kind::Union:
        out_ += '(';
        for (size_t i = 0; i < children.size(); ++i) {
          if (i) out_ += syntax_.listSeparator;
          node(children[i]);
        }
        out_ += ')';
        break;
      case AstNode::Kind::Unary:
        if (n.op == Operator::Percent) {
          child(children[0], precedence(n.op), false);
          out_ += '%';
        } else {
          // Negation ranks above power, so a negated 2 raised to 2 is written -2^2, while the
          // negation of 2^2 becomes -(2^2).
          out_ += n.op == Operator::Negate ? '-' : '+';
          child(children[0], precedence(n.op), false);
        }
        break;
      case AstNode::Kind::Binary:
        child(children[0], precedence(n.op), false);
        out_ += operatorText(n.op);
        child(children[1], precedence(n.op), true);
        break;
    }
  }

  const Ast& ast_;
  FormulaSyntax syntax_;
  uint32_t baseRow_;
  uint16_t baseColumn_;
  std::string out_;
};

}  // namespace

std::string quoteSheetPrefix(std::string_view book, std::string_view sheet) {
  std::string plain = book.empty() ? std::string(sheet) : "[" + std::string(book) + "]" + std::string(sheet);
  // If either the sheet or the book calls for quotes, both go inside one pair. An empty sheet
  // always calls for them.
  if (!needsQuotes(sheet) && book.find_first_of(" '!") == std::string_view::npos) return plain;
  std::string quoted = "'";
  for (char c : plain) {
    // An apostrophe inside the quotes is doubled: Bob's becomes 'Bob''s'.
    if (c == '\'') quoted += '\'';
    quoted += c;
  }
  return quoted + "'";
}

std::string sheetNameText(std::string_view sheet) { return quoteSheetPrefix({}, sheet); }

std::string numberLiteral(double value, char decimalSeparator) {
  // Numbers read as the cell holds them (100000, not 1E+05); only very large and very small ones as powers of ten.
  const double size = std::fabs(value);
  // Zero needs its own test because it lies below the lower bound.
  const bool fixed = size == 0 || (size >= 1e-9 && size < 1e15);
  char buffer[48];
  // Both calls give the shortest digits that read back as the same double, whatever the locale.
  // The second also picks the shorter of fixed and scientific notation, so 1e15 ends up as
  // "1E+15".
  auto result = fixed ? std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed)
                      : std::to_chars(buffer, buffer + sizeof buffer, value);
  std::string out(buffer, result.ptr);
  for (char& c : out) {
    if (c == '.') c = decimalSeparator;
    if (c == 'e') c = 'E';
  }
  return out;
}

std::string writeFormula(const Ast& ast, const FormulaSyntax& syntax, uint32_t baseRow, uint16_t baseColumn) {
  return Writer(ast, syntax, baseRow, baseColumn).write();
}

std::string writeReference(const ParsedRef& ref, const FormulaSyntax& syntax, uint32_t baseRow, uint16_t baseColumn) {
  // Writer must refer to some tree, but writing a lone reference does not read it, so one empty
  // tree serves every call.
  static const Ast none;
  return Writer(none, syntax, baseRow, baseColumn).write(ref);
}

std::string columnLetters(uint16_t column) {
  std::string letters;
  uint32_t n = uint32_t(column) + 1;
  while (n > 0) {
    // No letter stands for zero, hence n - 1 in both steps. Column 27 starts with n = 28: 27 % 26
    // = 1 gives 'B', then 27 / 26 = 1 gives 'A' in front, so "AB".
    letters.insert(letters.begin(), char('A' + (n - 1) % 26));
    n = (n - 1) / 26;
  }
  return letters;
}

}  // namespace vexa::host
