// Calls any family function by name with its parameters written as text: ';' between parameters,
// ',' inside arrays (as in the reference fixture), converted by the function's own parameter types.
#pragma once

#include <denslib32.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace density_test {

inline std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::stringstream stream(text);
  for (std::string part; std::getline(stream, part, separator);) parts.push_back(part);
  return parts;
}

// The numbers of a parameter text without arrays.
inline std::vector<double> numbers(const std::string& parameters) {
  std::vector<double> values;
  for (const std::string& token : split(parameters, ';')) values.push_back(std::strtod(token.c_str(), nullptr));
  return values;
}

inline bool isDiscrete(const std::string& family) {
  static const std::vector<std::string> discrete = {"Binomial",   "Geomet",   "Hypergeo", "Negbin",    "Poisson",
                                                    "IntUniform", "Discrete", "Duniform", "VaryTable", "Simtable"};
  return std::find(discrete.begin(), discrete.end(), family) != discrete.end();
}

// Owns the arrays and texts of one call.
struct Arguments {
  std::vector<std::string> tokens;
  std::deque<std::vector<double>> arrays;

  template <class T>
  T convert(const std::string& token) {
    if constexpr (std::is_same_v<T, const double*>) {
      auto& array = arrays.emplace_back();
      for (const auto& v : split(token, ',')) array.push_back(std::strtod(v.c_str(), nullptr));
      return array.data();
    } else if constexpr (std::is_same_v<T, const char*>) {
      return token.c_str();
    } else {
      return static_cast<T>(std::strtod(token.c_str(), nullptr));
    }
  }
};

using FamilyCall =
    std::function<std::int16_t(std::int16_t mode, Arguments& args, double x, double* out, std::int16_t* flags)>;

template <class... P, std::size_t... I>
std::int16_t callWith(std::int16_t (*fn)(std::int16_t, P...), std::index_sequence<I...>, std::int16_t mode,
                      Arguments& args, double x, double* out, std::int16_t* flags) {
  using Parameters = std::tuple<P...>;
  return fn(mode, args.convert<std::tuple_element_t<I, Parameters>>(args.tokens.at(I))..., x, out, nullptr, flags);
}

template <class... P>
FamilyCall makeCall(std::int16_t (*fn)(std::int16_t, P...)) {
  return [fn](std::int16_t mode, Arguments& args, double x, double* out, std::int16_t* flags) {
    return callWith(fn, std::make_index_sequence<sizeof...(P) - 4>(), mode, args, x, out, flags);
  };
}

// Family name without "pdf" -> caller.
inline const std::map<std::string, FamilyCall>& families() {
  static const std::map<std::string, FamilyCall> table = [] {
    std::map<std::string, FamilyCall> t;
#define DENSITY_TEST_ENTRY(name, params) t[std::string(#name).substr(3)] = makeCall(&name);
    DENSLIB32_FAMILIES(DENSITY_TEST_ENTRY)
#undef DENSITY_TEST_ENTRY
    return t;
  }();
  return table;
}

// One call of a family with parameters as text; status and out[0..5] and flags.
struct Result {
  std::int16_t status = -1;
  double out[6] = {0, 0, 0, 0, 0, 0};
  std::int16_t flags[6] = {-1, -1, -1, -1, -1, -1};
};

inline Result call(const std::string& family, const std::string& parameters, std::int16_t mode, double x) {
  Arguments args{split(parameters, ';'), {}};
  Result r;
  r.status = families().at(family)(mode, args, x, r.out, r.flags);
  return r;
}

// The place of a family in the list of families, as the engine numbers its kinds.
inline std::int16_t kindOf(const std::string& family) {
  std::int16_t kind = 0;
#define DENSITY_TEST_KIND(name, params)                    \
  if (std::string(#name).substr(3) == family) return kind; \
  ++kind;
  DENSLIB32_FAMILIES(DENSITY_TEST_KIND)
#undef DENSITY_TEST_KIND
  return -2;
}

inline bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace density_test
