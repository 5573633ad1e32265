/*
 * Reads INI values, finds the program's folder, counts nested requests to silence control events,
 * and edits formula text. The text functions take views and return new strings, so the caller's
 * text stays untouched. EqualsNoCase compares two upper-cased copies and IsNumeric parses a
 * trimmed one, so a change to UpperCase or Trim reaches them too.
 */
#include "vb_util.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <system_error>

#include <vexa/win/ini.h>

namespace vxkmodel {
namespace {

int& SuppressionCounter() {
  static int counter = 0;
  return counter;
}

}  // namespace

bool ReadIniString(const std::filesystem::path& file, std::string_view section, std::string_view key,
                   std::string& value, bool stripTrailingBackslash) {
  value = vexa::win::getProfileString(section, key, "", file);
  // The caller's string is already overwritten here, so its earlier content is lost even when the
  // result is false.
  if (value.empty()) return false;
  // Only one separator goes: a value that is just "\" ends up empty, yet the result is still true.
  if (stripTrailingBackslash && (value.back() == '\\' || value.back() == '/')) value.pop_back();
  return true;
}

std::filesystem::path GetProgramDirectory() {
  std::error_code error;
  // The error_code overload reports a failed read without throwing; the caller then gets an empty
  // path.
  const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path() : program.parent_path();
}

bool SuppressControlEvents() { return SuppressionCounter() > 0; }

bool SuppressControlEvents(bool change) {
  // Requests nest: true, true, false leaves 1 and events stay suppressed, so each true needs its
  // own false.
  SuppressionCounter() += change ? 1 : -1;
  return SuppressControlEvents();
}

std::string Trim(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return std::string(text);
}

std::string Unquote(std::string_view text) {
  if (!text.empty() && text.front() == '"') text.remove_prefix(1);
  // Emptiness is tested again because a lone quote has already been taken by the line above.
  if (!text.empty() && text.back() == '"') text.remove_suffix(1);
  std::string result;
  for (std::size_t i = 0; i < text.size(); ++i) {
    result += text[i];
    // Skips the second quote of a pair, so a""b becomes a"b, while a single inner quote is kept.
    if (text[i] == '"' && i + 1 < text.size() && text[i + 1] == '"') ++i;
  }
  return result;
}

std::string Quote(std::string_view text) {
  std::string result = "\"";
  for (char c : text) {
    result += c;
    if (c == '"') result += '"';
  }
  return result + '"';
}

std::string ReplaceRange(std::string_view text, int first, int last, std::string_view replacement) {
  const auto size = static_cast<int>(text.size());
  first = std::clamp(first, 1, size + 1);
  // A last before first becomes first - 1, an empty range, so the replacement is inserted before
  // first. With "ABCDE", 2, 3 and "x" the result is "AxDE".
  last = std::clamp(last, first - 1, size);
  std::string result(text.substr(0, static_cast<std::size_t>(first - 1)));
  result += replacement;
  result += text.substr(static_cast<std::size_t>(last));
  return result;
}

std::string StripLeadingEquals(std::string_view text) { return StripPrefixChar(text, '='); }

std::string StripPrefixChar(std::string_view text, char prefix) {
  if (!text.empty() && text.front() == prefix) text.remove_prefix(1);
  return std::string(text);
}

std::string UpperCase(std::string_view text) {
  std::string result(text);
  // toupper is undefined for negative values, so bytes above 127 must pass through unsigned char.
  for (char& c : result) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return result;
}

bool EqualsNoCase(std::string_view a, std::string_view b) { return UpperCase(a) == UpperCase(b); }

bool IsNumeric(std::string_view text) {
  const std::string trimmed = Trim(text);
  std::string_view digits = trimmed;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
  // from_chars takes no leading plus, so the sign is removed by hand; a second one, as in "+-5",
  // has to be refused here.
  if (digits.empty() || digits.front() == '+' || digits.front() == '-') return false;
  double value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // The whole text must be used up: "12abc" stops after 2 characters and fails.
  return error == std::errc() && end == digits.data() + digits.size();
}

}  // namespace vxkmodel
