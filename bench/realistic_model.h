// A seeded generator of realistic risk models: 100 inputs of five distribution families, formula cells
// mixing weighted sums, bounded ratios, SUM over input or cell ranges, IF with comparisons and AND/OR,
// MAX/MIN, NPV over a row of earlier cells, EXP and LN, VLOOKUP and INDEX/MATCH over a table, with a
// dependency depth of at most 78, and 10 outputs. Each cell is written both as a worksheet formula and
// as a C++ statement, so the same model can run in the host and as straight-line compiled code.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vexa::bench {

struct ModelCell {
  uint32_t row = 0;
  uint16_t column = 0;
  std::string formula;  // "=..." or a number's text for constants
};

struct RealisticModel {
  int formulaCount = 0;
  uint32_t rows = 0;                       // formula cells fill columns B to K, `rows` each
  std::vector<ModelCell> inputs;           // column A: distribution functions
  std::vector<ModelCell> table;            // columns M to O: the lookup table's constants
  std::vector<ModelCell> formulas;         // in dependency order (column by column)
  std::vector<ModelCell> outputs;          // column Q: VexaOutput()+cell
  std::vector<std::string> cppStatements;  // one per formula: "c[i] = ...;"
  std::vector<std::string> numpyStatements;  // one per formula, over arrays of iterations: "c[i] = ..."
  std::vector<uint32_t> outputCells;       // the formula index each output reads
  int maxDepth = 0;
};

inline constexpr int kModelInputs = 100;
inline constexpr int kModelOutputs = 10;
inline constexpr int kModelTableRows = 20;

RealisticModel generateRealisticModel(int formulaCount, uint32_t seed);

// A C++ translation unit defining `void <function>(const double* in, double* c)`: evaluates every
// formula cell of the model into c[0 .. formulaCount-1] from the inputs in[0 .. 99].
std::string straightLineSource(const RealisticModel& model, const std::string& function);

// A Python script evaluating the model with NumPy in chunks of `chunk` iterations (uniform inputs, as the
// straight-line code has them) for the iterations of its first argument, keeping the outputs; it prints
// iterations per second.
std::string numpySource(const RealisticModel& model, int chunk);

}  // namespace vexa::bench
