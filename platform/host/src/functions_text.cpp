// Text functions. Lengths and positions count characters (UTF-8 code points), not bytes.
#include <cmath>

#include "function_support.h"
#include "text_util.h"

namespace vexa::host {

namespace {

bool isContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

size_t characterCount(std::string_view text) {
  size_t n = 0;
  for (char c : text) n += !isContinuation(c);
  return n;
}

// Byte offset of the character at `index` (or the end).
size_t byteOffset(std::string_view text, size_t index) {
  size_t i = 0;
  while (i < text.size() && index > 0) {
    ++i;
    while (i < text.size() && isContinuation(text[i])) ++i;
    --index;
  }
  return i;
}

std::string_view substring(std::string_view text, size_t start, size_t count) {
  size_t begin = byteOffset(text, start);
  size_t end = begin + byteOffset(text.substr(begin), count);
  return text.substr(begin, end - begin);
}

std::optional<ErrorCode> textArg(const Value& value, std::string& text) {
  if (value.isError()) return value.error();
  text = toText(value);
  return std::nullopt;
}

std::optional<ErrorCode> countArg(Args args, size_t i, double& count, double fallback) {
  if (auto e = numberArg(args, i, count, fallback)) return e;
  count = std::trunc(count);
  if (count < 0) return ErrorCode::Value;
  return std::nullopt;
}

FunctionSpec textToText(std::string name, std::string (*f)(std::string_view)) {
  return {std::move(name),
          [f](CallContext&, Args args) -> Value {
            std::string text;
            if (auto e = textArg(args[0], text)) return Value(*e);
            return Value(f(text));
          },
          1, 1};
}

}  // namespace

void addTextFunctions(std::vector<FunctionSpec>& out) {
  out.push_back({"CONCATENATE",
                 [](CallContext&, Args args) -> Value {
                   std::string all;
                   for (const Value& a : args) {
                     std::string text;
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
                   return Value(substring(text, 0, size_t(std::min(n, 1e9))));
                 },
                 1, 2});
  out.push_back({"RIGHT",
                 [](CallContext&, Args args) -> Value {
                   std::string text;
                   double n;
                   if (auto e = textArg(args[0], text)) return Value(*e);
                   if (auto e = countArg(args, 1, n, 1)) return Value(*e);
                   size_t length = characterCount(text);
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
                   if (auto e = countArg(args, 2, n, 0)) return Value(*e);
                   start = std::trunc(start);
                   if (start < 1) return Value(ErrorCode::Value);
                   return Value(substring(text, size_t(std::min(start - 1, 1e9)), size_t(std::min(n, 1e9))));
                 },
                 3, 3});
  out.push_back({"LEN",
                 [](CallContext&, Args args) -> Value {
                   std::string text;
                   if (auto e = textArg(args[0], text)) return Value(*e);
                   return Value(double(characterCount(text)));
                 },
                 1, 1});
  out.push_back(textToText("UPPER", [](std::string_view t) { return toUpperAscii(t); }));
  out.push_back(textToText("LOWER", [](std::string_view t) { return toLowerAscii(t); }));
  out.push_back(textToText("TRIM", [](std::string_view t) {
    std::string result;
    for (char c : t) {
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
                   if (v.isEmpty()) return Value(0.0);
                   double x;
                   if (v.isText() && parseNumberText(v.text(), x)) return Value(x);
                   return Value(ErrorCode::Value);
                 },
                 1, 1});
  out.push_back({"TEXT",
                 [](CallContext&, Args args) -> Value {
                   std::string format;
                   if (auto e = textArg(args[1], format)) return Value(*e);
                   const Value& v = args[0];
                   if (v.isError()) return v;
                   double x;
                   if (v.isText() && !parseNumberText(v.text(), x)) return v;
                   if (v.isBoolean()) return Value(toText(v));
                   if (auto e = numberArg(v, x)) return Value(*e);
                   return Value(formatNumber(x, format));
                 },
                 2, 2});
}

}  // namespace vexa::host
