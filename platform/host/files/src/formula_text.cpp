/*
 * Edits formula text in one left-to-right pass, without building a tree. The scanner copies quoted
 * runs, bracketed groups and error values whole, then treats a word before "(" as a function name
 * and, when there are offsets, tries other words as references. Shifting passes offsets and leaves
 * function names alone; stripping and adding prefixes pass zero offsets, so references keep their
 * spelling. Text that fits no pattern is copied as it stands, not reported. Parenthesis depth and
 * sheet name quoting are worked out separately, and no state is kept between calls.
 */
#include "formula_text.h"

#include <algorithm>
#include <optional>

#include "bad_file.h"
#include "cell_address.h"

namespace vexa::files {

namespace {

bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
// Bytes with the high bit set belong to words, so a UTF-8 name stays in one piece. Otherwise a
// name made of an accented letter and "B2" would be split, and its tail moved as if it were a
// cell.
bool startsWord(char c) { return isLetter(c) || isDigit(c) || c == '_' || c == '\\' || c == '$' || (c & 0x80); }
bool continuesWord(char c) { return startsWord(c) || c == '.' || c == '?'; }

// One end of a reference: a cell ("$B7"), a whole column ("$B") or a whole row ("7").
struct RefEnd {
  enum Kind { Cell, Column, Row } kind = Cell;
  // Both are 0-based and signed, so a shift past the top or left edge shows as a negative number.
  // The part that a whole row or column lacks stays 0.
  int64_t row = 0, column = 0;
  bool absRow = false, absColumn = false;
};

// Accepts the word as a whole or not at all: "$B7" gives column 1 fixed and row 6 free, while
// "B7x" gives nullopt and is left alone as a name.
std::optional<RefEnd> parseRefEnd(std::string_view word) {
  RefEnd end;
  size_t i = 0;
  if (i < word.size() && word[i] == '$') end.absColumn = ++i;
  size_t letters = i;
  while (i < word.size() && isLetter(word[i])) ++i;
  if (i > letters) {
    auto column = parseColumn(word.substr(letters, i - letters));
    // Letters beyond the last column make the word a name, as in "TOTAL1".
    if (!column) return std::nullopt;
    end.column = *column;
    if (i == word.size()) {
      end.kind = RefEnd::Column;
      return end;
    }
    if (word[i] == '$') end.absRow = ++i;
  } else {
    end.kind = RefEnd::Row;
    // The "$" was read before it was known what it fixes. With no letters after it, as in "$7", it
    // belongs to the row.
    end.absRow = end.absColumn;
    end.absColumn = false;
  }
  // At most seven digits are read, so the sum below cannot overflow. Refusing a leading zero also
  // keeps the row at 1 or more, so the step to 0-based never goes below 0.
  if (i == word.size() || word.size() - i > 7 || word[i] == '0') return std::nullopt;
  int64_t row = 0;
  for (; i < word.size(); ++i) {
    if (!isDigit(word[i])) return std::nullopt;
    row = row * 10 + (word[i] - '0');
  }
  if (row > kMaxRows) return std::nullopt;
  end.row = row - 1;
  return end;
}

// Moves one end; false when it leaves the grid.
bool shiftEnd(RefEnd& end, int64_t rows, int64_t columns) {
  if (end.kind != RefEnd::Column && !end.absRow) end.row += rows;
  if (end.kind != RefEnd::Row && !end.absColumn) end.column += columns;
  // Both parts can be checked whatever the kind, because the unused one is still 0 and passes.
  return end.row >= 0 && end.row < kMaxRows && end.column >= 0 && end.column < kMaxColumns;
}

std::string formatEnd(const RefEnd& end) {
  std::string text;
  if (end.kind != RefEnd::Row) text += (end.absColumn ? "$" : "") + columnLetters(uint32_t(end.column));
  if (end.kind != RefEnd::Column) text += (end.absRow ? "$" : "") + std::to_string(end.row + 1);
  return text;
}

// Functions that files spell with "_xlfn." (and "_xlws." for a few) because Excel 2007 lacks them.
// clang-format off
constexpr std::string_view kNewerFunctions[] = {
    "ACOT", "ACOTH", "AGGREGATE", "ARABIC", "ARRAYTOTEXT", "BASE", "BETA.DIST", "BETA.INV", "BINOM.DIST",
    "BINOM.DIST.RANGE", "BINOM.INV", "BITAND", "BITLSHIFT", "BITOR", "BITRSHIFT", "BITXOR", "BYCOL", "BYROW",
    "CEILING.MATH", "CEILING.PRECISE", "CHISQ.DIST", "CHISQ.DIST.RT", "CHISQ.INV", "CHISQ.INV.RT", "CHISQ.TEST",
    "CHOOSECOLS", "CHOOSEROWS", "COMBINA", "CONCAT", "CONFIDENCE.NORM", "CONFIDENCE.T", "COT", "COTH",
    "COVARIANCE.P", "COVARIANCE.S", "CSC", "CSCH", "DAYS", "DECIMAL", "DROP", "ECMA.CEILING", "ENCODEURL",
    "ERF.PRECISE", "ERFC.PRECISE", "EXPAND", "EXPON.DIST", "F.DIST", "F.DIST.RT", "F.INV", "F.INV.RT", "F.TEST",
    "FIELDVALUE", "FILTERXML", "FLOOR.MATH", "FLOOR.PRECISE", "FORECAST.ETS", "FORECAST.ETS.CONFINT",
    "FORECAST.ETS.SEASONALITY", "FORECAST.ETS.STAT", "FORECAST.LINEAR", "FORMULATEXT", "GAMMA", "GAMMA.DIST",
    "GAMMA.INV", "GAMMALN.PRECISE", "GAUSS", "HSTACK", "HYPGEOM.DIST", "IFNA", "IFS", "IMCOSH", "IMCOT", "IMCSC",
    "IMCSCH", "IMSEC", "IMSECH", "IMSINH", "IMTAN", "ISFORMULA", "ISO.CEILING", "ISOMITTED", "ISOWEEKNUM", "LAMBDA",
    "LET", "LOGNORM.DIST", "LOGNORM.INV", "MAKEARRAY", "MAP", "MAXIFS", "MINIFS", "MODE.MULT", "MODE.SNGL", "MUNIT",
    "NEGBINOM.DIST", "NETWORKDAYS.INTL", "NORM.DIST", "NORM.INV", "NORM.S.DIST", "NORM.S.INV", "NUMBERVALUE",
    "PDURATION", "PERCENTILE.EXC", "PERCENTILE.INC", "PERCENTRANK.EXC", "PERCENTRANK.INC", "PERMUTATIONA", "PHI",
    "POISSON.DIST", "QUARTILE.EXC", "QUARTILE.INC", "RANDARRAY", "RANK.AVG", "RANK.EQ", "REDUCE", "RRI", "SCAN",
    "SEC", "SECH", "SEQUENCE", "SHEET", "SHEETS", "SINGLE", "SKEW.P", "SORTBY", "STDEV.P", "STDEV.S", "STOCKHISTORY",
    "SWITCH", "T.DIST", "T.DIST.2T", "T.DIST.RT", "T.INV", "T.INV.2T", "T.TEST", "TAKE", "TEXTAFTER", "TEXTBEFORE",
    "TEXTJOIN", "TEXTSPLIT", "TOCOL", "TOROW", "UNICHAR", "UNICODE", "UNIQUE", "VALUETOTEXT", "VAR.P", "VAR.S",
    "VSTACK", "WEBSERVICE", "WEIBULL.DIST", "WORKDAY.INTL", "WRAPCOLS", "WRAPROWS", "XLOOKUP", "XMATCH", "XOR"};
// clang-format on
constexpr std::string_view kWorksheetFunctions[] = {"FILTER", "SORT"};

std::string upper(std::string_view text) {
  std::string result(text);
  for (char& c : result)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return result;
}

enum class Prefixes { Keep, Strip, Add };

// Removes known prefixes before adding any, so a name that already has one does not get it twice:
// "_xlfn.SORT" becomes "SORT" and then "_xlfn._xlws.SORT". The letter case of the name itself is
// kept.
std::string functionName(std::string_view name, Prefixes prefixes) {
  if (prefixes == Prefixes::Keep) return std::string(name);
  for (std::string_view prefix : {"_xlfn.", "_xlws.", "_xludf."}) {
    // The name must be longer than the prefix, so a bare prefix is never stripped to nothing.
    while (name.size() > prefix.size() && upper(name.substr(0, prefix.size())) == upper(prefix))
      name.remove_prefix(prefix.size());
  }
  if (prefixes == Prefixes::Strip) return std::string(name);
  std::string key = upper(name);
  // These names take both prefixes and are missing from the longer list, so they need a test of
  // their own.
  if (std::ranges::find(kWorksheetFunctions, key) != std::end(kWorksheetFunctions))
    return "_xlfn._xlws." + std::string(name);
  if (std::ranges::find(kNewerFunctions, key) != std::end(kNewerFunctions)) return "_xlfn." + std::string(name);
  return std::string(name);
}

// Copies a delimited run (string, quoted name) starting at text[i] == quote; doubled quotes stay inside.
size_t skipQuoted(std::string_view text, size_t i) {
  char quote = text[i++];
  while (i < text.size()) {
    if (text[i] == quote) {
      if (i + 1 < text.size() && text[i + 1] == quote)
        i += 2;
      else
        return i + 1;
    } else {
      ++i;
    }
  }
  // An unclosed quote runs to the end of the text, and the caller then copies the rest unchanged.
  return i;
}

// Skips a bracketed or braced group, nested brackets and strings inside included.
size_t skipGroup(std::string_view text, size_t i) {
  char open = text[i], close = open == '[' ? ']' : '}';
  // Depth lets "Table1[[A],[B]]" end at its outer bracket instead of the first "]".
  int depth = 0;
  while (i < text.size()) {
    char c = text[i];
    if (c == '"' && open == '{') {
      i = skipQuoted(text, i);
      continue;
    }
    // Inside structured references an apostrophe escapes the next character.
    if (c == '\'' && open == '[') {
      // This may step one past the end when the apostrophe is the last character. Callers cope,
      // since substr cuts the length and their loop stops at any index not below the size.
      i += 2;
      continue;
    }
    if (c == open)
      ++depth;
    else if (c == close && --depth == 0)
      return i + 1;
    ++i;
  }
  return i;
}

size_t wordEnd(std::string_view text, size_t i) {
  while (i < text.size() && continuesWord(text[i])) ++i;
  return i;
}

std::string rewrite(std::string_view text, int64_t rows, int64_t columns, Prefixes prefixes) {
  const bool shifting = rows != 0 || columns != 0;
  std::string out;
  out.reserve(text.size() + 8);
  size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (c == '"' || c == '\'') {
      size_t end = skipQuoted(text, i);
      out.append(text.substr(i, end - i));
      i = end;
    } else if (c == '[' || c == '{') {
      size_t end = skipGroup(text, i);
      out.append(text.substr(i, end - i));
      i = end;
    } else if (c == '#') {
      // An error value is taken whole, with its slash and closing mark, so "#DIV/0!" is not broken
      // into words.
      size_t end = i + 1;
      while (end < text.size() && (isLetter(text[end]) || isDigit(text[end]) || text[end] == '/' || text[end] == '_'))
        ++end;
      if (end < text.size() && (text[end] == '!' || text[end] == '?')) ++end;
      out.append(text.substr(i, end - i));
      i = end;
    } else if (startsWord(c)) {
      size_t end = wordEnd(text, i);
      std::string_view word = text.substr(i, end - i);
      char next = end < text.size() ? text[end] : '\0';
      // This test comes before the reference test because a function name can look like a cell, as
      // "LOG10(" does.
      if (next == '(') {
        out += functionName(word, prefixes);
        i = end;
        continue;
      }
      if (next == '!' || !shifting) {  // a sheet name, or nothing to move
        out.append(word);
        i = end;
        continue;
      }
      auto first = parseRefEnd(word);
      std::optional<RefEnd> second;
      size_t stop = end;
      // Both ends are read together so that "B:B" and "3:5" can be recognised; alone, each end
      // would pass for a name or a number.
      if (first && next == ':' && end + 1 < text.size() && startsWord(text[end + 1])) {
        size_t end2 = wordEnd(text, end + 1);
        char after = end2 < text.size() ? text[end2] : '\0';
        // A second word that is a function or a sheet name is no plain end of a range. In
        // "A1:INDEX(...)" just A1 is moved here, and the loop goes on from the colon.
        second = after == '(' || after == '!' ? std::nullopt : parseRefEnd(text.substr(end + 1, end2 - end - 1));
        // The two ends must be of one kind: "A1:B" is not joined into a range.
        if (second && second->kind == first->kind)
          stop = end2;
        else
          second.reset();
      }
      // A bare column ("A") or row ("7") is a name or a number unless it is one end of a range.
      if (!first || (!second && first->kind != RefEnd::Cell)) {
        out.append(word);
        i = end;
        continue;
      }
      bool valid = shiftEnd(*first, rows, columns);
      if (second) valid = shiftEnd(*second, rows, columns) && valid;
      // One end off the grid turns the whole range into a single error: "A1:B2" moved up one row
      // gives "#REF!", not "#REF!:B1".
      out += !valid ? "#REF!" : second ? formatEnd(*first) + ":" + formatEnd(*second) : formatEnd(*first);
      i = stop;
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

}  // namespace

std::string shiftFormula(std::string_view formula, int64_t rows, int64_t columns) {
  return rewrite(formula, rows, columns, Prefixes::Keep);
}

// Every prefix starts "_xl": a formula without one has nothing to strip and is copied as it stands, which
// spares the rewrite of nearly every formula of a large book.
namespace {
bool mayHavePrefixes(std::string_view formula) {
  // The test ignores case, as the stripping does. A chance match such as "my_xlarge" costs a
  // rewrite that changes nothing.
  for (size_t at = formula.find('_'); at != std::string_view::npos; at = formula.find('_', at + 1))
    if (upper(formula.substr(at, 3)) == "_XL") return true;
  return false;
}
}  // namespace

std::string stripFunctionPrefixes(std::string_view formula) {
  return mayHavePrefixes(formula) ? rewrite(formula, 0, 0, Prefixes::Strip) : std::string(formula);
}

// The rewrite builds a separate string before the assignment, so the view it reads from stays
// valid throughout.
void makeCellFormula(std::string& formula) {
  if (mayHavePrefixes(formula))
    formula = "=" + rewrite(formula, 0, 0, Prefixes::Strip);
  else
    formula.insert(formula.begin(), '=');
}

// There is no quick test here, since any word before "(" may need a prefix.
std::string addFunctionPrefixes(std::string_view formula) { return rewrite(formula, 0, 0, Prefixes::Add); }

// Gives the deepest level, not the number of pairs: "ABS(A1)+ABS(B1)" gives 1 and "ABS((A1))"
// gives 2.
int formulaNesting(std::string_view formula) {
  int depth = 0, deepest = 0;
  char quote = 0;  // '"' in a string, '\'' in a quoted sheet name; a doubled quote stays inside
  for (char c : formula) {
    if (quote) {
      if (c == quote) quote = 0;  // a doubled quote leaves and enters again
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '(') {
      deepest = std::max(deepest, ++depth);
    } else if (c == ')') {
      --depth;
    }
  }
  return deepest;
}

std::string quoteSheetName(std::string_view name) {
  // Plain names are ASCII and start with a letter or underscore, so "2024" and names with accented
  // letters get quotes.
  bool plain = !name.empty() && (isLetter(name[0]) || name[0] == '_');
  for (char c : name) plain = plain && (isLetter(c) || isDigit(c) || c == '_' || c == '.');
  // A name that reads as a cell ("A1") or an R1C1 reference needs quotes as well.
  if (plain && (parseCell(name) || ((name[0] == 'R' || name[0] == 'r' || name[0] == 'C' || name[0] == 'c') &&
                                    name.size() > 1 && (isDigit(name[1]) || name[1] == 'C' || name[1] == 'c'))))
    plain = false;
  // Alone, "R" and "C" are R1C1 references, and the other two would read as truth values.
  if (plain && (upper(name) == "R" || upper(name) == "C" || upper(name) == "TRUE" || upper(name) == "FALSE"))
    plain = false;
  if (plain) return std::string(name);
  // Apostrophes inside are doubled, so "Year's" becomes "'Year''s'". An empty name comes out as
  // two apostrophes.
  std::string quoted = "'";
  for (char c : name) {
    quoted += c;
    if (c == '\'') quoted += '\'';
  }
  return quoted + "'";
}

}  // namespace vexa::files
