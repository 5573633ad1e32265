/*
 * Edits short texts in place and formats number texts for display. The functions share no state,
 * so they can be called in any order.
 */
#include "text_utilities.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include <vexa/win/windows1252.h>

namespace vxkrslts {

std::string SplitHead(std::string& text, char delimiter) {
  // "#4#" with "#" also gives an empty head, but there the text shrinks to "4#"; only a missing
  // delimiter leaves it unchanged.
  const std::size_t at = text.find(delimiter);
  if (at == std::string::npos) return {};
  std::string head = text.substr(0, at);
  text.erase(0, at + 1);
  return head;
}

std::string RemoveChar(std::string& text, char character) {
  std::erase(text, character);
  return text;
}

std::string ReplaceAll(std::string& text, std::string_view find, std::string_view replacement) {
  // An empty pattern matches at every position, so the loop below would never end.
  if (find.empty()) return text;
  for (std::size_t at = text.find(find); at != std::string::npos; at = text.find(find, at + replacement.size()))
    text.replace(at, find.size(), replacement);
  return text;
}

std::string FormatDecimals(int16_t decimals, std::string_view number, std::string_view decimalSeparator) {
  // For a text of blanks only the search gives npos, which substr would reject by throwing; the
  // minimum turns it into an empty view.
  const std::string_view trimmed = number.substr(std::min(number.find_first_not_of(' '), number.size()));
  double value = 0;
  const char* first = trimmed.data();
  // from_chars accepts a minus sign but no plus sign.
  if (!trimmed.empty() && trimmed.front() == '+') ++first;
  if (std::from_chars(first, trimmed.data() + trimmed.size(), value).ec != std::errc()) value = 0;
  value = std::fabs(value);
  if (!std::isfinite(value)) value = 0;
  const int places = decimals > 0 ? std::min<int>(decimals, 15) : 0;
  // The largest double has 309 integer digits, so point and 15 decimals still fit.
  char buffer[400];
  std::snprintf(buffer, sizeof buffer, "%.*f", places, value);
  std::string digits = buffer;
  std::string integerPart = digits.substr(0, digits.find('.'));
  std::string fraction = places > 0 ? digits.substr(digits.find('.') + 1) : std::string();
  while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  // With 2 decimals "0.50" becomes ".5".
  if (integerPart == "0") integerPart.clear();  // the mask's "#" digits show no leading zero
  std::string result = fraction.empty() ? integerPart : integerPart + std::string(decimalSeparator) + fraction;
  if (result.empty()) result = "0";
  if (!trimmed.empty() && trimmed.front() == '-') result = "-" + result;
  return result;
}

std::string ReplaceCharacter(std::string& text, int16_t code, int16_t replacement) {
  // In Windows-1252 each character is one byte, so the swap cannot split a UTF-8 sequence.
  std::string bytes = vexa::win::utf8ToWindows1252(text);
  const char from = static_cast<char>(code & 0xFF);
  const char to = static_cast<char>(replacement & 0xFF);
  for (char& c : bytes)
    if (c == from) c = to;
  text = vexa::win::windows1252ToUtf8(bytes);
  return text;
}

}  // namespace vxkrslts
