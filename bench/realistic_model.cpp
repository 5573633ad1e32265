/*
 * Builds a random spreadsheet model and, in step with it, the same arithmetic as C++ and NumPy
 * statements. A Generator writes the inputs and the lookup table, then the formulas in index
 * order, and last the outputs. A formula's index gives both its cell on the sheet and its place in
 * the array `c`; its operands are inputs or cells of lower index, so there are no cycles and the
 * statements can run in order. The depth and text flag kept for each formula decide which cells
 * later ones may read.
 */
#include "realistic_model.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <random>
#include <stdexcept>
#include <utility>

namespace vexa::bench {

// Four significant digits: 12.3456 gives "12.35" and 123456 gives "1.235e+05". The three languages
// get their drawn constants through this text, so rounding does not set them apart.
std::string number(double x) {
  char text[32];
  std::snprintf(text, sizeof text, "%.4g", x);
  return text;
}

namespace {

// The sheet holds inputs in A, formulas from B on, the table in M to O, outputs in Q and the rate
// in S. The lookup formulas spell out $M$1:$O$20, so moving or resizing the table means changing
// them too.
constexpr int kFormulaColumns = 10;
constexpr uint16_t kTableColumn = 12;   // M
constexpr uint16_t kOutputColumn = 16;  // Q
constexpr uint16_t kRateColumn = 18;    // S: the cell named Rate
// The NPV formulas write 0.08 themselves; a change here reaches only the Rate cell and the PMT, FV
// and PV formulas.
constexpr double kRate = 0.08;
// The last name ends at input index 10 * 9 + 9 = 99, so kModelInputs must be at least 100.
constexpr int kDriverNames = 10;  // Drivers1 .. Drivers10: ten inputs each

// Letters have no zero digit, hence the c - 1 in each step. Column 27 starts as c = 28, gives B,
// goes on with c = 1, gives A, and reads "AB".
std::string columnName(uint16_t column) {
  std::string name;
  for (int c = column + 1; c > 0; c = (c - 1) / 26) name.insert(name.begin(), char('A' + (c - 1) % 26));
  return name;
}

std::string address(uint32_t row, uint16_t column) { return columnName(column) + std::to_string(row + 1); }

// A C++ literal of the same value as `number` writes in a formula.
std::string cppNumber(double x) {
  std::string text = number(x);
  // Keeps the literal a double, as std::min and std::max need two arguments of one type: 3 becomes
  // (3.0). The parentheses hold a minus sign to its number.
  if (text.find_first_of(".e") == std::string::npos) text += ".0";
  return "(" + text + ")";
}

// One operand in the three languages (NumPy: `i` the inputs and `c` the cells, a row per item, a column
// per iteration of the chunk).
struct Term {
  std::string excel;
  std::string cpp;
  std::string py;
};

// The input of family `family` (of the 40 the engine samples) whose values lie about `m`.
ModelInput familyInput(int family, double m) {
  using V = std::vector<double>;
  // Numbers are written before arrays, so Cumul at m = 10 becomes
  // =VexaCumul(5,15,{8,11},{0.3,0.8}).
  const auto in = [](std::string name, V numbers, std::vector<V> arrays = {}) {
    return ModelInput{std::move(name), std::move(numbers), std::move(arrays)};
  };
  // Beta, Chisq, Erf, Geomet, Hypergeo, Lognorm2, Negbin and Student have fixed parameters and
  // ignore `m`. The callers here pass whole values from 10 to 26, which keeps lower bounds such as
  // m - 5 positive and the first Binomial parameter, 2 * m, whole.
  switch (family) {
    case 0: return in("Beta", {2, 3});
    case 1: return in("BetaGeneral", {2, 3, m - 5, m + 5});
    case 2: return in("BetaSubj", {m - 4, m - 1, m, m + 6});
    case 3: return in("Binomial", {2 * m, 0.4});
    case 4: return in("Chisq", {5});
    case 5: return in("Cumul", {m - 5, m + 5}, {{m - 2, m + 1}, {0.3, 0.8}});
    case 6: return in("Discrete", {}, {{m - 2, m, m + 3}, {0.3, 0.5, 0.2}});
    case 7: return in("Duniform", {}, {{m - 1, m, m + 2, m + 4}});
    case 8: return in("Erf", {0.2});
    case 9: return in("Erlang", {3, m / 3});
    case 10: return in("Expon", {m});
    case 11: return in("Extvalue", {m, 2});
    case 12: return in("Gamma", {4, m / 4});
    case 13: return in("General", {m - 5, m + 5}, {{m - 2, m, m + 2}, {1, 3, 1}});
    case 14: return in("Geomet", {0.1});
    case 15: return in("Histogrm", {m - 5, m + 5}, {{1, 2, 1}});
    case 16: return in("Hypergeo", {10, 20, 50});
    case 17: return in("IntUniform", {m - 3, m + 3});
    case 18: return in("Invgauss", {m, 3 * m});
    case 19: return in("Logistic", {m, 1});
    case 20: return in("Loglogistic", {0, m, 4});
    case 21: return in("Lognorm", {m, m / 4});
    case 22: return in("Lognorm2", {2.3, 0.25});
    case 23: return in("Negbin", {3, 0.3});
    case 24: return in("Normal", {m, m / 5});
    case 25: return in("Pareto", {3, 0.7 * m});
    case 26: return in("Pareto2", {m, 3});
    case 27: return in("Pearson5", {4, 3 * m});
    case 28: return in("Pearson6", {2, 4, m});
    case 29: return in("Pert", {m - 4, m, m + 6});
    case 30: return in("Poisson", {m});
    case 31: return in("Rayleigh", {m / 1.25});
    case 32: return in("Student", {5});
    case 33: return in("Texpon", {m, 0, 3 * m});
    case 34: return in("Tlognorm", {m, m / 4, m / 2, 2 * m});
    case 35: return in("Tnormal", {m, m / 5, m - 5, m + 5});
    case 36: return in("Tpareto2", {m, 3, 1, 5 * m});
    case 37: return in("Triang", {m - 4, m, m + 6});
    case 38: return in("Trigen", {m - 4, m, m + 6, 10, 90});
    default: return in("Weibull", {2, m});
  }
}
// The default case above stands for index 39, so a new family needs both its own case and a higher
// count here.
constexpr int kFamilies = 40;

// Builds each family at m = 10 just to compare its name. "Uniform" belongs to the classic inputs
// alone and is therefore unknown here.
int familyIndex(const std::string& family) {
  for (int k = 0; k < kFamilies; ++k)
    if (familyInput(k, 10).family == family) return k;
  throw std::invalid_argument("no family \"" + family + "\"");
}

// The input of the classic mix: Normal, Uniform, Triang, Lognorm and Expon in turn.
ModelInput classicInput(int k, double m) {
  switch (k % 5) {
    case 0: return {"Normal", {m, m / 5}, {}};
    case 1: return {"Uniform", {m - 3, m + 3}, {}};
    case 2: return {"Triang", {m - 4, m, m + 6}, {}};
    case 3: return {"Lognorm", {m, m / 4}, {}};
    default: return {"Expon", {m}, {}};
  }
}

// The input's parameters as its cell writes them (four significant digits), and the cell's formula.
ModelInput& asWritten(ModelInput& input) {
  // Writing and reading back changes the input in place, so m / 3 at m = 10 is stored as 3.333,
  // exactly what the cell says.
  for (double& x : input.numbers) x = std::stod(number(x));
  for (std::vector<double>& array : input.arrays)
    for (double& x : array) x = std::stod(number(x));
  return input;
}
std::string formulaOf(const ModelInput& input) {
  std::string text = "=Vexa" + input.family + "(";
  const char* separator = "";
  // The exchange yields an empty text the first time and a comma from then on, across both loops,
  // so a family without numbers, such as Discrete, starts directly with its array.
  for (double x : input.numbers) text += std::exchange(separator, ",") + number(x);
  for (const std::vector<double>& array : input.arrays) {
    text += std::exchange(separator, ",") + std::string("{");
    for (size_t k = 0; k < array.size(); ++k) text += (k ? "," : "") + number(array[k]);
    text += "}";
  }
  return text + ")";
}

// Serves a single run, since run() moves the model out. It holds the mix by reference, so the mix
// must outlive it.
class Generator {
 public:
  Generator(int count, uint32_t seed, const ModelMix& mix) : random_(seed), count_(count), mix_(mix) {
    model_.formulaCount = count;
    // At least one row, because rowOf and columnOf divide by it when there are fewer than ten
    // formulas. The division rounds down: 1005 formulas get 100 rows, and the last five go to
    // column L.
    model_.rows = uint32_t(std::max(1, count / kFormulaColumns));
    depth_.reserve(size_t(count));
    text_.reserve(size_t(count));
  }

  RealisticModel run() {
    inputs();
    table();
    // The order matters: a formula looks up the depth and text flag of those before it, and
    // outputs() needs the text flags of the finished set.
    for (int i = 0; i < count_; ++i) formula(uint32_t(i));
    outputs();
    return std::move(model_);
  }

 private:
  // Formulas fill one column after another. With 100 rows, formula 235 has row 35 and column 3,
  // which is D36.
  uint32_t rowOf(uint32_t i) const { return i % model_.rows; }
  uint16_t columnOf(uint32_t i) const { return uint16_t(1 + i / model_.rows); }
  // The standard fixes the generator's numbers but not how the distributions use them, so one seed
  // can give different models under different standard libraries.
  double uniform(double a, double b) { return std::uniform_real_distribution<double>(a, b)(random_); }
  // Draws from 0 to n - 1. `n` must be at least 1, as 0 would wrap round to the largest value.
  uint32_t below(uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(random_); }

  void inputs() {
    for (int k = 0; k < kModelInputs; ++k) {
      // Runs through 10 to 26. As 17 and 40 share no factor, a pair of family and `m` comes back
      // only after 680 inputs when all forty take turns.
      const double m = 10 + k % 17;
      // The list of families counts only when everyFamily is set; an empty list then means all
      // forty in turn.
      ModelInput input = !mix_.everyFamily      ? classicInput(k, m)
                         : mix_.families.empty() ? familyInput(k % kFamilies, m)
                                                 : familyInput(familyIndex(mix_.families[k % mix_.families.size()]), m);
      // asWritten must come before the move below, so that the recorded distribution has the
      // rounded parameters of the cell.
      model_.inputs.push_back({uint32_t(k), 0, formulaOf(asWritten(input))});
      model_.distributions.push_back(std::move(input));
    }
  }

  // The keys in the first column rise from 0 in steps of 0.5, as an approximate match needs. The
  // lookups take ABS of their operand because a negative value would lie below the first key. For
  // 3.7 the match is key 3.5, whose second column holds 1.7.
  void table() {
    for (int k = 0; k < kModelTableRows; ++k) {
      model_.table.push_back({uint32_t(k), kTableColumn, number(0.5 * k)});
      model_.table.push_back({uint32_t(k), uint16_t(kTableColumn + 1), number(1 + 0.1 * k)});
      model_.table.push_back({uint32_t(k), uint16_t(kTableColumn + 2), number(2 - 0.05 * k)});
    }
    if (!mix_.moreFunctions) return;
    model_.table.push_back({0, kRateColumn, number(kRate)});
    // A relative reference in a name would shift with the cell that uses it, hence the absolute
    // form. Drivers2 is $A$11:$A$20.
    model_.names.push_back({"Rate", "=Model!" + absolute(0, kRateColumn)});
    for (int k = 0; k < kDriverNames; ++k)
      model_.names.push_back({"Drivers" + std::to_string(k + 1),
                              "=Model!" + absolute(uint32_t(10 * k), 0) + ":" + absolute(uint32_t(10 * k + 9), 0)});
  }

  static std::string absolute(uint32_t row, uint16_t column) {
    return "$" + columnName(column) + "$" + std::to_string(row + 1);
  }

  // Rows count from 1 on the sheet and from 0 in the arrays. An input leaves used_ alone, so it
  // counts as depth 0.
  Term input() {
    const uint32_t k = below(kModelInputs);
    return {"$A$" + std::to_string(k + 1), "in[" + std::to_string(k) + "]", "i[" + std::to_string(k) + "]"};
  }

  // Has a side effect: it raises used_, from which formula() derives the new cell's depth.
  // Operands that a kind draws but does not write count too, which makes the stored depth an upper
  // bound.
  Term cell(uint32_t j) {
    used_ = std::max(used_, depth_[j]);
    return {address(rowOf(j), columnOf(j)), "c[" + std::to_string(j) + "]", "c[" + std::to_string(j) + "]"};
  }

  // An earlier number cell of depth below the limit: mostly the cell to the left or one just above,
  // sometimes any earlier cell (in a chained mix mostly the one just before); an input when there is none.
  Term earlier(uint32_t i) {
    for (int attempt = 0; attempt < 4 && i > 0; ++attempt) {
      uint32_t j;
      // Unchained, 0 to 4 take the cell to the left, 5 to 7 one of the three formulas before, 8
      // and 9 any earlier one. The first column has no formula to its left, so 0 to 4 join the
      // second group there. Chained, 0 to 5 take the formula just before. The min keeps the index
      // from passing below 0: at i = 1 only 0 remains.
      const uint32_t pick = below(10);
      if (mix_.chained && pick < 6)
        j = i - 1;
      else if (pick < 5 && i >= model_.rows)
        j = i - model_.rows;
      else if (pick < 8)
        j = i - 1 - below(std::min<uint32_t>(i, 3));
      else
        j = below(i);
      if (depth_[j] < mix_.maxDepth - 1 && !text_[j]) return cell(j);
    }
    // Reached for the first formula and after four rejected picks. With maxDepth 3 only cells of
    // depth 1 are accepted, so a formula reading them gets depth 2.
    return input();
  }

  // An earlier text cell of depth below the limit, if one of the last few is.
  std::optional<Term> earlierText() {
    // Goes back from the newest over at most eight text cells and takes each suitable one with an
    // even chance, so it may return nothing although one exists.
    for (auto j = textCells_.rbegin(); j != textCells_.rend() && j - textCells_.rbegin() < 8; ++j)
      if (depth_[*j] < mix_.maxDepth - 1 && below(2) == 0) return cell(*j);
    return std::nullopt;
  }

  // Depth of the deepest cell among indices first, first+stride, ... (n of them); past the limit when one
  // of them is a text cell (ranges of numbers only: SUM and NPV would pass over a text).
  int deepest(uint32_t first, uint32_t stride, uint32_t n) const {
    int d = 0;
    for (uint32_t k = 0; k < n; ++k)
      d = std::max(d, text_[first + k * stride] ? mix_.maxDepth : depth_[first + k * stride]);
    return d;
  }

  void formula(uint32_t i) {
    used_ = 0;
    const uint32_t row = rowOf(i);
    const uint16_t column = columnOf(i);
    std::string excel, cpp, py;
    bool text = false;
    // Below 100 the kinds split as percentages in the narrower mix. The wider mix adds 40 kinds,
    // so SUM over inputs falls from 10 in 100 to 10 in 140.
    const uint32_t kind = below(mix_.moreFunctions ? 140 : 100);
    if (kind >= 100) {
      text = moreFunctions(i, kind, excel, cpp, py);
    } else if (kind < 10) {  // SUM over inputs
      const uint32_t n = 2 + below(9), first = below(kModelInputs - n);
      const Term x = earlier(i);
      excel = "SUM($A$" + std::to_string(first + 1) + ":$A$" + std::to_string(first + n) + ")/" + std::to_string(n) +
              "+" + x.excel + "*0.5";
      cpp =
          "sumOf(in + " + std::to_string(first) + ", " + std::to_string(n) + ")/" + cppNumber(n) + "+" + x.cpp + "*0.5";
      py = "i[" + std::to_string(first) + ":" + std::to_string(first + n) + "].sum(axis=0)/" + std::to_string(n) + "+" +
           x.py + "*0.5";
    } else if (kind < 18 && column > 1 && model_.rows > 1) {  // SUM over a block of the previous column
      const uint32_t n = 2 + below(std::min<uint32_t>(model_.rows - 1, 9)), top = below(model_.rows - n + 1);
      // Formula columns start at sheet column 1, so the previous one has index column - 2. With
      // 100 rows, column 3 and top 4, the block starts at c[104], which is C5.
      const uint32_t first = (column - 2) * model_.rows + top;
      // A block that is too deep or holds a text leaves `excel` empty, and the formula becomes a
      // weighted sum further down.
      if (deepest(first, 1, n) < mix_.maxDepth - 1) {
        // Set by hand because a range does not go through cell().
        used_ = deepest(first, 1, n);
        excel = "SUM(" + address(top, uint16_t(column - 1)) + ":" + address(top + n - 1, uint16_t(column - 1)) + ")/" +
                std::to_string(n);
        cpp = "sumOf(c + " + std::to_string(first) + ", " + std::to_string(n) + ")/" + cppNumber(n);
        py = "c[" + std::to_string(first) + ":" + std::to_string(first + n) + "].sum(axis=0)/" + std::to_string(n);
      }
    } else if (kind < 25 && column > 2) {  // NPV over the row's earlier cells
      const uint16_t from = uint16_t(std::max(1, column - 5));
      // Neighbours in a row lie model_.rows apart in `c`, hence the stride. At most five cells are
      // read: column 8 starts from column 3.
      const uint32_t n = column - from, first = (from - 1) * model_.rows + row;
      if (deepest(first, model_.rows, n) < mix_.maxDepth - 1) {
        used_ = deepest(first, model_.rows, n);
        excel = "NPV(0.08," + address(row, from) + ":" + address(row, uint16_t(column - 1)) + ")";
        cpp = "npv(0.08, c + " + std::to_string(first) + ", " + std::to_string(model_.rows) + ", " + std::to_string(n) +
              ")";
        // The slice's end is one past its last index. With 100 rows, row 4 and column 3 it is
        // c[4:105:100], which picks 4 and 104.
        py = "npv(c[" + std::to_string(first) + ":" + std::to_string(first + (n - 1) * model_.rows + 1) + ":" +
             std::to_string(model_.rows) + "])";
      }
    }
    if (excel.empty()) {
      // Separate declarators are evaluated from left to right, so the draws come in a fixed order;
      // as arguments of one call they might not.
      const Term x = earlier(i), y = earlier(i), z = input();
      if (kind < 45) {
        // The weights add up to 1 before rounding, and `c` stays between 0.1 and 0.6, so values
        // keep the scale of their operands through long chains.
        const double a = uniform(0.3, 0.6), b = uniform(0.1, 0.3), c = 1 - a - b, d = uniform(-1, 1);
        excel = number(a) + "*" + x.excel + "+" + number(b) + "*" + y.excel + "+" + number(c) + "*" + z.excel + "+" +
                number(d);
        cpp = cppNumber(a) + "*" + x.cpp + "+" + cppNumber(b) + "*" + y.cpp + "+" + cppNumber(c) + "*" + z.cpp + "+" +
              cppNumber(d);
        py = number(a) + "*" + x.py + "+" + number(b) + "*" + y.py + "+" + number(c) + "*" + z.py + "+" + number(d);
      } else if (kind < 55) {
        // The +1 keeps the divisor from being zero, and the limits hold the result within -10 and
        // 10.
        excel = "MIN(MAX(" + x.excel + "/(ABS(" + y.excel + ")+1),-10),10)";
        cpp = "std::min(std::max(" + x.cpp + "/(std::fabs(" + y.cpp + ")+1),-10.0),10.0)";
        py = "np.minimum(np.maximum(" + x.py + "/(np.abs(" + y.py + ")+1),-10.0),10.0)";
      } else if (kind < 65) {
        excel = "IF(" + x.excel + ">" + y.excel + "," + x.excel + "-0.1*" + z.excel + "," + y.excel + "+0.1*" +
                z.excel + ")";
        cpp = "(" + x.cpp + ">" + y.cpp + "?" + x.cpp + "-0.1*" + z.cpp + ":" + y.cpp + "+0.1*" + z.cpp + ")";
        py = "np.where(" + x.py + ">" + y.py + "," + x.py + "-0.1*" + z.py + "," + y.py + "+0.1*" + z.py + ")";
      } else if (kind < 70) {
        excel = "MAX(" + x.excel + "," + y.excel + "," + z.excel + ")-1";
        cpp = "std::max(std::max(" + x.cpp + "," + y.cpp + ")," + z.cpp + ")-1";
        py = "np.maximum(np.maximum(" + x.py + "," + y.py + ")," + z.py + ")-1";
      } else if (kind < 74) {
        excel = "MIN(" + x.excel + "," + y.excel + ")+0.5";
        cpp = "std::min(" + x.cpp + "," + y.cpp + ")+0.5";
        py = "np.minimum(" + x.py + "," + y.py + ")+0.5";
      } else if (kind < 82) {
        // Capping the exponent at 0.5 stops growth along a chain, and 1 + ABS keeps the logarithm
        // defined.
        excel = "EXP(MIN(" + x.excel + ",5)/10)+LN(1+ABS(" + y.excel + "))";
        cpp = "std::exp(std::min(" + x.cpp + ",5.0)/10)+std::log(1+std::fabs(" + y.cpp + "))";
        py = "np.exp(np.minimum(" + x.py + ",5.0)/10)+np.log(1+np.abs(" + y.py + "))";
      } else if (kind < 87) {
        excel = "VLOOKUP(ABS(" + x.excel + "),$M$1:$O$20,2,TRUE)*0.1+" + y.excel;
        cpp = "tableN[lookupRow(std::fabs(" + x.cpp + "))]*0.1+" + y.cpp;
        py = "tableN[lookupRow(np.abs(" + x.py + "))]*0.1+" + y.py;
      } else if (kind < 91) {
        excel = "INDEX($O$1:$O$20,MATCH(ABS(" + x.excel + "),$M$1:$M$20,1))+" + y.excel + "*0.9";
        cpp = "tableO[lookupRow(std::fabs(" + x.cpp + "))]+" + y.cpp + "*0.9";
        py = "tableO[lookupRow(np.abs(" + x.py + "))]+" + y.py + "*0.9";
      } else if (kind < 96) {
        excel = "IF(AND(" + x.excel + ">0," + y.excel + "<" + z.excel + ")," + x.excel + ",0.5*" + y.excel + ")";
        cpp = "((" + x.cpp + ">0&&" + y.cpp + "<" + z.cpp + ")?" + x.cpp + ":0.5*" + y.cpp + ")";
        // In Python & binds tighter than a comparison, so each comparison needs its own
        // parentheses.
        py = "np.where((" + x.py + ">0)&(" + y.py + "<" + z.py + ")," + x.py + ",0.5*" + y.py + ")";
      } else {
        excel = "IF(OR(" + x.excel + ">" + z.excel + "," + y.excel + "<0)," + x.excel + "*0.9," + y.excel + ")+0.1";
        cpp = "((" + x.cpp + ">" + z.cpp + "||" + y.cpp + "<0)?" + x.cpp + "*0.9:" + y.cpp + ")+0.1";
        py = "np.where((" + x.py + ">" + z.py + ")|(" + y.py + "<0)," + x.py + "*0.9," + y.py + ")+0.1";
      }
    }
    // Exactly one entry per formula, added in index order, since cell() and deepest() look these
    // up by index.
    depth_.push_back(used_ + 1);
    text_.push_back(text);
    if (text) textCells_.push_back(i);
    model_.maxDepth = std::max(model_.maxDepth, used_ + 1);
    model_.formulas.push_back({row, column, "=" + excel});
    // The program that takes in these statements must define the names they use, such as in, c,
    // tableN, sumOf and lookupRow.
    model_.cppStatements.push_back("c[" + std::to_string(i) + "] = " + cpp + ";");
    model_.numpyStatements.push_back("c[" + std::to_string(i) + "] = " + py);
  }

  // The formulas of the wider mix (kinds 100 to 139); whether the formula's value is a text.
  bool moreFunctions(uint32_t i, uint32_t kind, std::string& excel, std::string& cpp, std::string& py) {
    const Term x = earlier(i), y = earlier(i), z = input();
    // The sheet reads the rate through the name Rate while the other two languages get it as a
    // literal; both come from kRate.
    const std::string rate = number(kRate);
    if (kind < 105) {
      const std::string n = std::to_string(12 + below(49));
      excel = "PMT(Rate/12," + n + ",-" + x.excel + ")";
      cpp = "pmt(" + rate + "/12," + n + ",-" + x.cpp + ")";
      py = "pmt(" + rate + "/12," + n + ",-" + x.py + ")";
    } else if (kind < 109) {
      const std::string n = std::to_string(2 + below(9));
      excel = "FV(Rate," + n + ",-" + x.excel + ",-" + y.excel + ")/20";
      cpp = "fv(" + rate + "," + n + ",-" + x.cpp + ",-" + y.cpp + ")/20";
      py = "fv(" + rate + "," + n + ",-" + x.py + ",-" + y.py + ")/20";
    } else if (kind < 112) {
      const std::string n = std::to_string(2 + below(9));
      excel = "PV(Rate," + n + ",-" + x.excel + ")/" + n;
      cpp = "pv(" + rate + "," + n + ",-" + x.cpp + ")/" + n;
      py = "pv(" + rate + "," + n + ",-" + x.py + ")/" + n;
    } else if (kind < 124) {
      // Kinds 112 to 117 make a label outright, and 118 to 123 read an earlier one or, failing
      // that, make one too.
      const std::optional<Term> t = kind < 118 ? std::nullopt : earlierText();
      if (!t) {  // a label: text cells are 1 for "High" and 0 for "Low" in C++ and NumPy
        excel = "IF(" + x.excel + ">" + y.excel + ",\"High\",\"Low\")";
        cpp = "(" + x.cpp + ">" + y.cpp + "?1.0:0.0)";
        py = "np.where(" + x.py + ">" + y.py + ",1.0,0.0)";
        return true;
      }
      // LEN gives 4 for "High" and 3 for "Low", which the other languages write out. With "High"
      // and x = 10 the result is 11 + 0.04 = 11.04.
      excel = "IF(" + t->excel + "=\"High\"," + x.excel + "*1.1," + y.excel + ")+LEN(" + t->excel + ")*0.01";
      cpp = "(" + t->cpp + "==1.0?" + x.cpp + "*1.1:" + y.cpp + ")+(" + t->cpp + "==1.0?4:3)*0.01";
      py = "np.where(" + t->py + "==1.0," + x.py + "*1.1," + y.py + ")+np.where(" + t->py + "==1.0,4,3)*0.01";
    } else if (kind < 127) {
      // For x = -7.5, INT(ABS(x)) is 7 and its remainder by 3 is 1, so CHOOSE takes its second
      // value, z.
      excel = "CHOOSE(1+MOD(INT(ABS(" + x.excel + ")),3)," + y.excel + "," + z.excel + ",0.5)";
      cpp = "choose3(std::fabs(" + x.cpp + ")," + y.cpp + "," + z.cpp + ",0.5)";
      py = "choose3(np.abs(" + x.py + ")," + y.py + "," + z.py + ",0.5)";
    } else if (kind < 131) {
      const uint32_t k = below(kDriverNames);
      excel = "SUM(Drivers" + std::to_string(k + 1) + ")/10+" + x.excel + "*0.5";
      cpp = "sumOf(in + " + std::to_string(10 * k) + ", 10)/10.0+" + x.cpp + "*0.5";
      py = "i[" + std::to_string(10 * k) + ":" + std::to_string(10 * k + 10) + "].sum(axis=0)/10+" + x.py + "*0.5";
    } else if (kind < 134) {
      const uint32_t n = 2 + below(7), a = below(kModelInputs - n), b = below(kModelInputs - n);
      const auto span = [n](uint32_t first) { return absolute(first, 0) + ":" + absolute(first + n - 1, 0); };
      excel = "SUMPRODUCT(" + span(a) + "," + span(b) + ")/100+" + x.excel;
      cpp = "dot(in + " + std::to_string(a) + ", in + " + std::to_string(b) + ", " + std::to_string(n) + ")/100.0+" +
            x.cpp;
      py = "(i[" + std::to_string(a) + ":" + std::to_string(a + n) + "]*i[" + std::to_string(b) + ":" +
           std::to_string(b + n) + "]).sum(axis=0)/100+" + x.py;
    } else if (kind < 136) {
      // LN fails when the difference is zero or negative and IFERROR turns that into 0, so
      // lnPositive must give 0 there too.
      excel = "IFERROR(LN(" + x.excel + "-" + y.excel + "),0)+" + z.excel + "*0.5";
      cpp = "lnPositive(" + x.cpp + "-" + y.cpp + ")+" + z.cpp + "*0.5";
      py = "lnPositive(" + x.py + "-" + y.py + ")+" + z.py + "*0.5";
    } else if (kind < 138) {
      excel = "ROUND(" + x.excel + "*" + y.excel + "/100,2)+" + z.excel + "*0.1";
      // Rounding the product before dividing gives two decimals: 123.6 becomes 124 and then 1.24.
      cpp = "std::round(" + x.cpp + "*" + y.cpp + ")/100+" + z.cpp + "*0.1";
      py = "np.round(" + x.py + "*" + y.py + "/100,2)+" + z.py + "*0.1";
    } else {
      excel = "IF(NOT(" + x.excel + ">" + y.excel + "),IF(" + x.excel + ">" + z.excel + "," + x.excel + "," + z.excel +
              ")," + y.excel + ")-0.2";
      cpp = "(!(" + x.cpp + ">" + y.cpp + ")?(" + x.cpp + ">" + z.cpp + "?" + x.cpp + ":" + z.cpp + "):" + y.cpp +
            ")-0.2";
      py = "np.where(~(" + x.py + ">" + y.py + "),np.where(" + x.py + ">" + z.py + "," + x.py + "," + z.py + ")," +
           y.py + ")-0.2";
    }
    return false;
  }

  void outputs() {
    for (int k = 0; k < kModelOutputs; ++k) {
      // The first output reads the last formula, and the others step back across the last
      // model_.rows formulas. The loop below moves down past text cells, which could not be added
      // to a number, so two outputs may share a formula.
      uint32_t j = uint32_t(count_ - 1 - uint32_t(k) * model_.rows / kModelOutputs);
      while (j > 0 && text_[j]) --j;
      model_.outputCells.push_back(j);
      model_.outputs.push_back({uint32_t(k), kOutputColumn, "=VexaOutput()+" + address(rowOf(j), columnOf(j))});
    }
  }

  std::mt19937 random_;
  int count_;
  const ModelMix& mix_;
  RealisticModel model_;
  std::vector<int> depth_;
  std::vector<bool> text_;           // per formula: its value is a text
  std::vector<uint32_t> textCells_;  // the text formulas, in order
  int used_ = 0;                     // the deepest precedent of the formula being made
};

}  // namespace

// Built once, on the first call. The forty come in index order, followed by the classic names not
// among them, which adds only Uniform.
const std::vector<std::string>& modelFamilies() {
  static const std::vector<std::string> families = [] {
    std::vector<std::string> names;
    for (int k = 0; k < kFamilies; ++k) names.push_back(familyInput(k, 10).family);
    for (int k = 0; k < 5; ++k)
      if (std::find(names.begin(), names.end(), classicInput(k, 10).family) == names.end())
        names.push_back(classicInput(k, 10).family);
    return names;
  }();
  return families;
}

const std::vector<ModelMix>& modelMixes() {
  // The values are positional and depend on the field order of ModelMix. Each listed family must
  // be known to familyIndex, or generating the model throws.
  static const std::vector<ModelMix> mixes = {
      {"classic", false, false, 78, false, {}},    {"families", true, false, 78, false, {}},
      {"functions", false, true, 78, false, {}},   {"varied", true, true, 78, false, {}},
      {"long-chains", true, true, 2000, true, {}}, {"short-chains", true, true, 3, false, {}},
      // The families whose quantile is costly (and four of closed form), the classic formulas.
      {"costly",
       true,
       false,
       78,
       false,
       {"Gamma", "Weibull", "Beta", "Pert", "Invgauss", "Pearson5", "Poisson", "Binomial", "Negbin", "Lognorm",
        "Logistic", "Loglogistic", "Pareto"}},
  };
  return mixes;
}

// The reference leads into the static list, so it stays valid for as long as the program runs
// normally.
const ModelMix& modelMix(const std::string& name) {
  for (const ModelMix& mix : modelMixes())
    if (mix.name == name) return mix;
  throw std::invalid_argument("no model mix \"" + name + "\"");
}

// `formulaCount` must be at least 1, because the outputs are placed counting back from the last
// formula.
RealisticModel generateRealisticModel(int formulaCount, uint32_t seed, const ModelMix& mix) {
  return Generator(formulaCount, seed, mix).run();
}

}  // namespace vexa::bench
