// Build and run (from the repository root): clang++-14 -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined
// -Iengine/parser/include -Iengine/include engine/parser/*.cpp engine/parser/fuzz/formula_fuzz.cpp -o /tmp/formula_fuzz
// && /tmp/formula_fuzz -max_len=512 -timeout=5 engine/parser/fuzz/regressions
#include <cstddef>
#include <cstdint>

#include "exercise_formula.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vxk::parser::ExerciseFormulaText(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
