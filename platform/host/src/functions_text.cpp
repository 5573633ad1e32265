// Text functions. Texts are UTF-8; lengths and positions count UTF-16 units as Excel does (a character
// outside the basic plane counts 2).
#include <algorithm>
#include <cmath>

#include <vexa/win/windows1252.h>

#include "function_support.h"
#include "text_util.h"
#include "worksheet_math.h"

namespace vexa::host {

namespace {

// Continuation bytes have the bit pattern 10xxxxxx. In "é" (C3 A9), A9 & C0 is 80 and so continues
// a character, while C3 & C0 is C0 and so starts one.
bool isContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// UTF-16 units of the character starting with byte c.
size_t unitsOf(char c) { return static_cast<unsigned char>(c) >= 0xF0 ? 2 : 1; }

}  // namespace

// Adds up lead bytes alone, so the cost is one pass over the bytes and nothing is decoded. The
// bytes 61 F0 9F 98 80 (an "a" and an emoji) give 1 + 2 = 3.
size_t unitCount(std::string_view text) {
  size_t n = 0;
  for (char c : text)
    if (!isContinuation(c)) n += unitsOf(c);
  return n;
}

namespace {

// Byte offset of the character at UTF-16 position `index` (or the end). A position inside a pair counts
// from the character it belongs to.
size_t byteOffset(std::string_view text, size_t index) {
  size_t i = 0, units = 0;
  // A character is stepped over when all its units fit within `index`. With an emoji followed by
  // "b", index 1 stops at byte 0 because 0 + 2 > 1, and index 2 stops at byte 4.
  while (i < text.size() && units + unitsOf(text[i]) <= index) {
    units += unitsOf(text[i]);
    ++i;
    while (i < text.size() && isContinuation(text[i])) ++i;
  }
  // An index past the end yields text.size(), which substr accepts, so callers need no length
  // check of their own.
  return i;
}

// The second offset is measured in the text that begins at `begin`, hence the addition. The result
// is a view into `text`, so the string behind it must outlive it.
std::string_view substring(std::string_view text, size_t start, size_t count) {
  size_t begin = byteOffset(text, start);
  size_t end = begin + byteOffset(text.substr(begin), count);
  return text.substr(begin, end - begin);
}

// A count argument: optional with `fallback` when left out, but an empty argument (LEFT("a",)) is 0.
std::optional<ErrorCode> countArg(Args args, size_t i, double& count, double fallback) {
  if (i >= args.size())
    count = fallback;
  else if (auto e = numberArg(args[i], count))
    return e;
  // Truncation comes before the sign test: -0.5 becomes zero and is accepted, while -1 gives
  // #VALUE!.
  count = std::trunc(count);
  if (count < 0) return ErrorCode::Value;
  // The cap keeps the callers' casts to size_t within range; a huge count simply means "to the end
  // of the text".
  count = std::min(count, 1e9);
  return std::nullopt;
}

// Wraps a plain text function as a one-argument worksheet function, passing on the error when the
// argument has no text. `f` is a function pointer, so a lambda given here cannot capture anything.
FunctionSpec textToText(std::string name, std::string (*f)(std::string_view)) {
  return {std::move(name),
          [f](CallContext&, Args args) -> Value {
            std::string text;
            if (auto e = textArg(args[0], text)) return Value(*e);
            return Value(f(text));
          },
          1, 1};
}

// The UTF-16 position (0-based) of `needle` in `text` from `start`, or -1. SEARCH ignores case and takes
// wildcards; FIND is exact.
int64_t position(std::string_view needle, std::string_view text, size_t start, bool search) {
  size_t from = byteOffset(text, start);
  // The end of the text is tried as well, so that an empty needle can match there:
  // FIND("","abc",4) finds byte 3 and returns 4.
  for (size_t i = from; i <= text.size(); ++i) {
    // A match may start only at a character's first byte; otherwise a wildcard could match from
    // the middle of a character.
    if (i < text.size() && isContinuation(text[i])) continue;
    std::string_view rest = text.substr(i);
    bool found;
    if (search) {
      // The shortest match at this position: the wildcard pattern followed by anything.
      found = wildcardMatch(std::string(needle) + "*", rest);
    } else {
      found = rest.substr(0, needle.size()) == needle;
    }
    // The loop works in bytes but callers expect units. For "x" in "éx" the byte offset is 2 and
    // the returned position is 1.
    if (found) return int64_t(unitCount(text.substr(0, i)));
  }
  return -1;
}

// Shared body of FIND and SEARCH. Arguments are converted from left to right, so the first one
// that fails decides the error returned.
Value findText(Args args, bool search) {
  std::string needle, text;
  double start;
  if (auto e = textArg(args[0], needle)) return Value(*e);
  if (auto e = textArg(args[1], text)) return Value(*e);
  if (auto e = numberArg(args, 2, start, 1)) return Value(*e);
  start = std::trunc(start);
  // For "abc" the start may be 1 to 3, or 4 when the needle is empty. An empty text with a
  // non-empty needle therefore fails even at start 1. The lower bound also keeps start - 1 from
  // going negative before the cast.
  if (start < 1 || start > double(unitCount(text)) + (needle.empty() ? 1 : 0)) return Value(ErrorCode::Value);
  int64_t at = position(needle, text, size_t(start - 1), search);
  return at < 0 ? Value(ErrorCode::Value) : Value(double(at + 1));
}

// FIXED and DOLLAR: the number rounded to `decimals` (left of the point when negative), with thousands
// separators unless left out.
Value fixedText(Args args, bool dollar) {
  double x, decimals;
  bool noCommas = false;
  if (auto e = numberArg(args[0], x)) return Value(*e);
  if (auto e = numberArg(args, 1, decimals, 2)) return Value(*e);
  if (!dollar && present(args, 2))
    if (auto e = booleanArg(args[2], noCommas)) return Value(*e);
  decimals = std::trunc(decimals);
  // Bounds the run of zeros built into the format below.
  if (decimals > 127) return Value(ErrorCode::Value);
  // Negative decimals round the number itself, since a format can only describe places after the
  // point. With 1250 and -2, scale is 100, 12.5 rounds away from zero to 13, and the result is
  // 1300 shown without decimals.
  if (decimals < 0) {
    double scale = std::pow(10.0, -decimals);
    x = std::round(x / scale) * scale;
    decimals = 0;
  }
  std::string format = noCommas ? "0" : "#,##0";
  // Two decimals turn "#,##0" into "#,##0.00"; with zero decimals no point is added, so none is
  // shown.
  if (decimals > 0) format += "." + std::string(size_t(decimals), '0');
  // The part after the semicolon is the section for negative numbers, which puts them in
  // parentheses instead of showing a minus sign.
  if (dollar) format = "$" + format + ";($" + format + ")";
  return Value(formatNumber(x, format));
}

}  // namespace

// Each entry gives a name, a body and the least and greatest number of arguments. The bodies index
// the required arguments without checking, so the bounds must stay in step with what each body
// reads.
void addTextFunctions(std::vector<FunctionSpec>& out) {
  out.push_back({"CONCATENATE",
                 [](CallContext&, Args args) -> Value {
                   std::string all;
                   for (const Value& a : args) {
                     std::string text;
                     // The first argument that cannot become text ends the whole call with its
                     // error.
                     if (auto e = textArg(a, text)) return Value(*e);
                     all += text;
                   }
                   return Value(all);
                 },
                 1, 255});
  out.push_back({"LEFT",
                 [](CallContext&, Args args) -> Value {
                   std::string text;
                   double n;
                   if (auto e = textArg(args[0], text)) return Value(*e);
                   if (auto e = countArg(args, 1, n, 1)) return Value(*e);
                   return Value(substring(text, 0, size_t(n)));
                 },
                 1, 2});
  out.push_back({"RIGHT",
                 [](CallContext&, Args args) -> Value {
                   std::string text;
                   double n;
                   if (auto e = textArg(args[0], text)) return Value(*e);
                   if (auto e = countArg(args, 1, n, 1)) return Value(*e);
                   size_t length = unitCount(text);
                   // Capping at the length keeps length - take from wrapping below zero.
                   // RIGHT("abcd",9) takes 4 from position 0, the whole text.
                   size_t take = size_t(std::min(n, double(length)));
                   return Value(substring(text, length - take, take));
                 },
                 1, 2});
  out.push_back({"MID",
                 [](CallContext&, Args args) -> Value {
                   std::string text;
                   double start, n;
                   if (auto e = textArg(args[0], text)) return Value(*e);
                   if (auto e = numberArg(args[1], start)) return Value(*e);
                   // The least argument count is 3, so the fallback of 0 only fills the parameter.
                   if (auto e = countArg(args, 2, n, 0)) return Value(*e);
                   start = std::trunc(start);
                   if (start < 1) return Value(ErrorCode::Value);
                   // Turns the 1-based start into a 0-based position, capped before the cast. A
                   // start beyond the end gives an empty text rather than an error.
                   return Value(substring(text, size_t(std::min(start - 1, 1e9)), size_t(n)));
                 },
                 3, 3});
  out.push_back({"LEN",
                 [](CallContext&, Args args) -> Value {
                   std::string text;
                   if (auto e = textArg(args[0], text)) return Value(*e);
                   return Value(double(unitCount(text)));
                 },
                 1, 1});
  out.push_back({"FIND", [](CallContext&, Args args) { return findText(args, false); }, 2, 3});
  out.push_back({"SEARCH", [](CallContext&, Args args) { return findText(args, true); }, 2, 3});
  out.push_back({"REPLACE",
                 [](CallContext&, Args args) -> Value {
                   std::string text, replacement;
                   double start, n;
                   if (auto e = textArg(args[0], text)) return Value(*e);
                   if (auto e = numberArg(args[1], start)) return Value(*e);
                   if (auto e = countArg(args, 2, n, 0)) return Value(*e);
                   if (auto e = textArg(args[3], replacement)) return Value(*e);
                   start = std::trunc(start);
                   if (start < 1) return Value(ErrorCode::Value);
                   // REPLACE("abcdef",3,2,"X") has from = 2 and to = 4 and returns "abXef". A
                   // start beyond the end makes both offsets the text's size, so the replacement
                   // is appended.
                   size_t from = byteOffset(text, size_t(std::min(start - 1, 1e9)));
                   size_t to = from + byteOffset(std::string_view(text).substr(from), size_t(n));
                   return Value(text.substr(0, from) + replacement + text.substr(to));
                 },
                 4, 4});
  out.push_back({"SUBSTITUTE",
                 [](CallContext&, Args args) -> Value {
                   std::string text, old, replacement;
                   double instance;
                   if (auto e = textArg(args[0], text)) return Value(*e);
                   if (auto e = textArg(args[1], old)) return Value(*e);
                   if (auto e = textArg(args[2], replacement)) return Value(*e);
                   if (auto e = numberArg(args, 3, instance, 0)) return Value(*e);
                   instance = std::trunc(instance);
                   // An instance that was left out is told apart from one given as 0, which is
                   // refused.
                   if (present(args, 3) && instance < 1) return Value(ErrorCode::Value);
                   // Must come before the loop: an empty `old` would be found at `at` itself, and
                   // `at` would never advance.
                   if (old.empty()) return Value(text);
                   std::string result;
                   size_t at = 0, seen = 0;
                   // The search resumes after the whole hit, so matches do not overlap: replacing
                   // "aa" by "b" in "aaa" gives "ba".
                   for (size_t hit; (hit = text.find(old, at)) != std::string::npos; at = hit + old.size()) {
                     ++seen;
                     // Hits that are not the wanted instance are copied back as they were.
                     // Instance 2 of "a" in "banana", replaced by "o", gives "banona".
                     bool replace = !present(args, 3) || double(seen) == instance;
                     result += text.substr(at, hit - at) + (replace ? replacement : old);
                   }
                   return Value(result + text.substr(at));
                 },
                 3, 4});
  out.push_back({"REPT",
                 [](CallContext&, Args args) -> Value {
                   std::string text;
                   double n;
                   if (auto e = textArg(args[0], text)) return Value(*e);
                   if (auto e = countArg(args, 1, n, 0)) return Value(*e);
                   if (double(text.size()) * n > 32767) return Value(ErrorCode::Value);
                   std::string result;
                   for (double i = 0; i < n; ++i) result += text;
                   return Value(result);
                 },
                 2, 2});
  out.push_back({"EXACT",
                 [](CallContext&, Args args) -> Value {
                   std::string a, b;
                   if (auto e = textArg(args[0], a)) return Value(*e);
                   if (auto e = textArg(args[1], b)) return Value(*e);
                   // A comparison byte by byte: case counts, and so does the way an accented
                   // character is composed.
                   return Value(a == b);
                 },
                 2, 2});
  out.push_back({"CHAR",
                 [](CallContext&, Args args) -> Value {
                   double n;
                   if (auto e = numberArg(args[0], n)) return Value(*e);
                   n = std::trunc(n);
                   // Tested after truncation, so 255.9 passes as 255 and 0.9 fails as 0.
                   if (n < 1 || n > 255) return Value(ErrorCode::Value);
                   // Windows-1252, whatever the system's code page.
                   return Value(vexa::win::windows1252ToUtf8(std::string(1, char(n))));
                 },
                 1, 1});
  // The byte goes through unsigned char so that the result stays within 0 to 255: "€", 0x80 in
  // Windows-1252, gives 128 even where char is signed.
  out.push_back({"CODE",
                 [](CallContext&, Args args) -> Value {
                   std::string text;
                   if (auto e = textArg(args[0], text)) return Value(*e);
                   if (text.empty()) return Value(ErrorCode::Value);
                   // A character Windows-1252 lacks is '?'.
                   return Value(double(static_cast<unsigned char>(vexa::win::utf8ToWindows1252(text)[0])));
                 },
                 1, 1});
  // Text and errors pass through unchanged; a number or boolean becomes an empty text.
  out.push_back(
      {"T", [](CallContext&, Args args) { return args[0].isText() || args[0].isError() ? args[0] : Value(""); }, 1, 1});
  out.push_back({"FIXED", [](CallContext&, Args args) { return fixedText(args, false); }, 1, 3});
  out.push_back({"DOLLAR", [](CallContext&, Args args) { return fixedText(args, true); }, 1, 2});
  out.push_back(textToText("UPPER", [](std::string_view t) { return toUpperAscii(t); }));
  out.push_back(textToText("LOWER", [](std::string_view t) { return toLowerAscii(t); }));
  out.push_back(textToText("PROPER", [](std::string_view t) {
    std::string result(t);
    bool afterLetter = false;
    for (char& c : result) {
      c = afterLetter ? lowerAscii(c) : upperAscii(c);
      // Bytes beyond ASCII count as letters, so the "a" in "éa" stays small. Digits and
      // apostrophes do not: "2nd" becomes "2Nd" and "it's" becomes "It'S".
      afterLetter = isLetter(c) || static_cast<unsigned char>(c) >= 0x80;
    }
    return result;
  }));
  out.push_back(textToText("CLEAN", [](std::string_view t) {
    std::string result;
    // The unsigned cast matters: where char is signed, the bytes of characters beyond ASCII are
    // negative and would be dropped with the control characters.
    for (char c : t)
      if (static_cast<unsigned char>(c) >= 32) result += c;
    return result;
  }));
  out.push_back(textToText("TRIM", [](std::string_view t) {
    std::string result;
    for (char c : t) {
      // A space is kept only after something other than a space, so runs shrink to one and leading
      // ones vanish. At most one can remain at the end, which is why a single pop_back is enough.
      // Tabs and non-breaking spaces are kept.
      if (c == ' ' && (result.empty() || result.back() == ' ')) continue;
      result += c;
    }
    if (!result.empty() && result.back() == ' ') result.pop_back();
    return result;
  }));
  out.push_back({"VALUE",
                 [](CallContext&, Args args) -> Value {
                   const Value& v = args[0];
                   if (v.isError() || v.isNumber()) return v;
                   // An empty value counts as 0, but a boolean falls through to #VALUE!.
                   if (v.isEmpty()) return Value(0.0);
                   double x;
                   if (v.isText() && parseNumberText(v.text(), x)) return Value(x);
                   return Value(ErrorCode::Value);
                 },
                 1, 1});
  out.push_back({"TEXT",
                 [](CallContext&, Args args) -> Value {
                   std::string format;
                   // The format is converted first, so its error wins over an error in the value.
                   if (auto e = textArg(args[1], format)) return Value(*e);
                   const Value& v = args[0];
                   if (v.isError()) return v;
                   double x;
                   // Text that is no number is returned as it is, whatever the format. Text such
                   // as "12" goes on and is converted again by numberArg.
                   if (v.isText() && !parseNumberText(v.text(), x)) return v;
                   // Handled before numberArg so that a boolean keeps its own text and does not
                   // reach the number format.
                   if (v.isBoolean()) return Value(toText(v));
                   if (auto e = numberArg(v, x)) return Value(*e);
                   return Value(formatNumber(x, format));
                 },
                 2, 2});
}

}  // namespace vexa::host
