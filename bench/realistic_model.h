// A seeded generator of realistic risk models: 100 inputs, formula cells mixing weighted sums, bounded
// ratios, SUM over input or cell ranges, IF with comparisons and AND/OR, MAX/MIN, NPV over a row of earlier
// cells, EXP and LN, VLOOKUP and INDEX/MATCH over a table, and 10 outputs. Each cell is written as a
// worksheet formula, as a C++ statement and as NumPy, so the same model can run in the host, as
// straight-line compiled code and vectorised; each input keeps its family and parameters, so that both
// baselines draw it from the same distribution as the book's cell.
// The mixes vary what a book holds: the classic one (five families, the formulas above, depth at most 78)
// and books with inputs of every family the engine samples, financial (PMT, FV, PV), text (labels and their
// tests, LEN), logical (NOT, nested IF, IFERROR), CHOOSE, ROUND, SUMPRODUCT and named ranges and cells, with
// long or short dependency chains.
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

struct ModelMix {
  std::string name;
  bool everyFamily = false;    // inputs of every family the engine samples, else Normal, Uniform, Triang,
                               // Lognorm and Expon
  bool moreFunctions = false;  // financial, text, logical, CHOOSE, ROUND, SUMPRODUCT, named ranges
  int maxDepth = 78;           // the deepest dependency chain
  bool chained = false;        // a formula mostly reads the one just before it (long chains)
  std::vector<std::string> families;  // with everyFamily: only these families, in turn (none: all)
};

// The classic mix first (the book of the earlier figures), then the varied ones.
const std::vector<ModelMix>& modelMixes();
const ModelMix& modelMix(const std::string& name);  // throws std::invalid_argument for an unknown name

// An input's distribution as its cell states it: the family ("Normal", "Pert" ...) and its parameters in
// the function's order, the numbers (as the cell writes them) before the arrays.
struct ModelInput {
  std::string family;
  std::vector<double> numbers;
  std::vector<std::vector<double>> arrays;
};

struct NameCell {
  std::string name;
  std::string formula;  // "=Model!$A$1:$A$10"
};

struct RealisticModel {
  int formulaCount = 0;
  uint32_t rows = 0;                         // formula cells fill columns B to K, `rows` each
  std::vector<ModelCell> inputs;             // column A: distribution functions
  std::vector<ModelInput> distributions;     // the family and parameters of each input, in column A's order
  std::vector<ModelCell> table;              // columns M to O: the lookup table's constants; S1 the rate
  std::vector<NameCell> names;               // workbook-level names
  std::vector<ModelCell> formulas;           // in dependency order (column by column)
  std::vector<ModelCell> outputs;            // column Q: VexaOutput()+cell
  std::vector<std::string> cppStatements;    // one per formula: "c[i] = ...;"
  std::vector<std::string> numpyStatements;  // one per formula, over arrays of iterations: "c[i] = ..."
  std::vector<uint32_t> outputCells;         // the formula index each output reads
  int maxDepth = 0;
};

inline constexpr int kModelInputs = 100;
inline constexpr int kModelOutputs = 10;
inline constexpr int kModelTableRows = 20;

// A number as the book's cells write it (four significant digits).
std::string number(double x);

RealisticModel generateRealisticModel(int formulaCount, uint32_t seed, const ModelMix& mix = modelMixes().front());

// The families an input of a book can have: those of the mixes of every family, then the classic mix's
// others.
const std::vector<std::string>& modelFamilies();

// A C++ translation unit defining `void <function>(const double* in, double* c)`, which evaluates every
// formula cell of the model into c[0 .. formulaCount-1] from the inputs in[0 .. 99], and
// `void <function>Inputs(std::uint64_t& state, double* in)`, which draws the inputs: each its family's
// quantile (Boost.Math, or the family's closed form) at a uniform of a splitmix64 generator whose state
// it advances. Needs Boost's headers.
std::string straightLineSource(const RealisticModel& model, const std::string& function);

// A Python script evaluating the model with NumPy in chunks of `chunk` iterations for the iterations of
// its first argument, each input drawn from its own family by numpy.random.Generator's samplers (or
// their plain compositions), keeping the outputs; it prints iterations per second.
std::string numpySource(const RealisticModel& model, int chunk);

}  // namespace vexa::bench
