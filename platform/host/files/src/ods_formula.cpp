/*
 * Translates OpenFormula text in a single pass, changing what the two syntaxes write differently.
 * Bracketed references are split into endpoints and put together again with "!" after the sheet,
 * function names lose their vendor prefix, and separators and operators are swapped one character
 * at a time. Strings and error values are copied before those swaps can reach them. Range
 * addresses outside formulas go through the same reference conversion. References with no
 * counterpart become "#REF!".
 */
#include "ods_formula.h"

#include <optional>
#include <vector>

#include "formula_text.h"

namespace vexa::files {

namespace {

// The point is a word character, so "COM.MICROSOFT.NORM.INV" arrives as one word and its prefix
// can be cut off.
bool isWordChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
         c == '$' || c == '\\' || (c & 0x80);
}

// Index just past a quoted run starting at text[i] (doubled quotes stay inside).
size_t pastQuoted(std::string_view text, size_t i) {
  char quote = text[i++];
  while (i < text.size()) {
    if (text[i] != quote)
      ++i;
    else if (i + 1 < text.size() && text[i + 1] == quote)
      i += 2;
    else
      return i + 1;
  }
  return i;
}

std::string unquote(std::string_view quoted) {
  std::string name;
  for (size_t i = 1; i + 1 < quoted.size(); ++i) {
    name += quoted[i];
    // Skips the second of two apostrophes, so "'Year''s'" gives "Year's".
    if (quoted[i] == '\'' && quoted[i + 1] == '\'') ++i;
  }
  return name;
}

std::string doubleQuotes(std::string_view text) {
  std::string out;
  for (char c : text) {
    out += c;
    if (c == '\'') out += c;
  }
  return out;
}

struct Endpoint {
  // Empty when the text names no sheet, as in ".A1"; the end of a range often leaves it out.
  std::optional<std::string> sheet;
  std::string cell;  // "$A$1", "A", "$3", or "#REF!"
};

// "$Sheet1.$A$1", "'My Sheet'.A1" or ".A1".
Endpoint parseEndpoint(std::string_view text) {
  Endpoint end;
  // The "$" before a sheet name is dropped, as Excel has no fixed mark for sheets. The "$" signs
  // of the cell come after the point and stay.
  if (text.starts_with('$')) text.remove_prefix(1);
  if (text.starts_with('\'')) {
    // A quoted name is measured by its quotes, since it may hold points of its own.
    size_t close = pastQuoted(text, 0);
    end.sheet = unquote(text.substr(0, close));
    text.remove_prefix(close);
  } else if (auto dot = text.find('.'); dot != std::string_view::npos && dot > 0) {
    end.sheet = std::string(text.substr(0, dot));
    text.remove_prefix(dot);
  }
  if (text.starts_with('.')) text.remove_prefix(1);
  end.cell = std::string(text);
  return end;
}

std::vector<std::string_view> splitOutsideQuotes(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (size_t i = 0; i < text.size();) {
    if (text[i] == '\'') {
      i = pastQuoted(text, i);
    } else if (text[i] == separator) {
      parts.push_back(text.substr(start, i - start));
      start = ++i;
    } else {
      ++i;
    }
  }
  // The last piece is added even when empty, so the result has at least one part and callers can
  // use the first without a check.
  parts.push_back(text.substr(start));
  return parts;
}

// The inside of "[...]": one cell or a range, on this sheet, another sheet or across sheets.
std::string convertReference(std::string_view inside) {
  // A reference into another file ('file:///x.ods'#$Sheet1.A1) has no equivalent here.
  if (inside.find("'#") != std::string_view::npos) return "#REF!";
  auto parts = splitOutsideQuotes(inside, ':');
  if (parts.size() > 2) return "#REF!";
  Endpoint first = parseEndpoint(parts[0]);
  std::optional<Endpoint> second;
  if (parts.size() == 2) second = parseEndpoint(parts[1]);
  // A lost cell on either side makes the whole reference an error, and its sheet is dropped.
  if (first.cell.find('#') != std::string::npos || (second && second->cell.find('#') != std::string::npos))
    return "#REF!";
  std::string prefix;
  if (first.sheet) {
    // A second sheet that repeats the first is left out: "Sheet1.A1:Sheet1.B2" becomes
    // "Sheet1!A1:B2". Different sheets form a span, so "Jan.A1:Mar.B2" becomes "Jan:Mar!A1:B2".
    if (second && second->sheet && *second->sheet != *first.sheet) {
      // A span of sheets is quoted as a whole: 'Jan 1:Mar 3'!A1.
      std::string span = *first.sheet + ":" + *second->sheet;
      // Each name is tested by itself, because the colon in the joined span would make it look in
      // need of quotes.
      bool plain = quoteSheetName(*first.sheet) == *first.sheet && quoteSheetName(*second->sheet) == *second->sheet;
      prefix = plain ? span : "'" + doubleQuotes(span) + "'";
    } else {
      prefix = quoteSheetName(*first.sheet);
    }
    prefix += "!";
  }
  return prefix + first.cell + (second ? ":" + second->cell : "");
}

std::string functionName(std::string_view name) {
  for (std::string_view prefix : {"COM.MICROSOFT.", "LEGACY."})
    if (name.size() > prefix.size() && name.substr(0, prefix.size()) == prefix)
      return std::string(name.substr(prefix.size()));
  return std::string(name);
}

}  // namespace

std::string odsFormulaToExcel(std::string_view formula) {
  for (std::string_view prefix : {"of:", "oooc:", "msoxl:"})
    if (formula.starts_with(prefix)) {
      formula.remove_prefix(prefix.size());
      break;
    }
  if (formula.starts_with('=')) formula.remove_prefix(1);
  std::string out;
  out.reserve(formula.size());
  int braces = 0;  // inside an inline array, ";" separates columns and "|" rows
  for (size_t i = 0; i < formula.size();) {
    char c = formula[i];
    if (c == '"') {
      size_t end = pastQuoted(formula, i);
      out.append(formula.substr(i, end - i));
      i = end;
    } else if (c == '[') {
      size_t end = i + 1;
      // Quoted sheet names are stepped over, as they may contain "]". Without a closing bracket
      // the reference runs to the end of the text.
      while (end < formula.size() && formula[end] != ']')
        end = formula[end] == '\'' ? pastQuoted(formula, end) : end + 1;
      out += convertReference(formula.substr(i + 1, end - i - 1));
      i = end + 1;
    } else if (c == '#') {
      // Must come before the operators below, which would turn the "!" of "#REF!" into a space.
      size_t end = i + 1;
      while (end < formula.size() && (isWordChar(formula[end]) || formula[end] == '/')) ++end;
      if (end < formula.size() && (formula[end] == '!' || formula[end] == '?')) ++end;
      out.append(formula.substr(i, end - i));
      i = end;
    } else if (isWordChar(c)) {
      size_t end = i;
      while (end < formula.size() && isWordChar(formula[end])) ++end;
      std::string_view word = formula.substr(i, end - i);
      // A prefix is cut just before "(", so a defined name that starts the same way is kept.
      out += end < formula.size() && formula[end] == '(' ? functionName(word) : std::string(word);
      i = end;
    } else {
      if (c == '{')
        ++braces;
      else if (c == '}')
        --braces;
      // Arguments and array columns both become commas, so this needs no brace test, while "|"
      // does: "{1;2|3;4}" becomes "{1,2;3,4}".
      if (c == ';')
        out += ',';
      else if (c == '|' && braces > 0)
        out += ';';
      else if (c == '~')
        out += ',';  // union
      else if (c == '!')
        out += ' ';  // intersection
      else
        out += c;
      ++i;
    }
  }
  return out;
}

// Several ranges are separated by spaces and come out as a comma list: "Sheet1.A1 Sheet1.B2" gives
// "Sheet1!A1,Sheet1!B2". Spaces inside quoted sheet names do not split, and repeated spaces add
// nothing.
std::string odsRangeAddressToExcel(std::string_view address) {
  std::string out;
  for (auto part : splitOutsideQuotes(address, ' ')) {
    if (part.empty()) continue;
    if (!out.empty()) out += ',';
    out += convertReference(part);
  }
  return out;
}

}  // namespace vexa::files
