// The functions that solve an equation by iteration (RATE, IRR, XIRR, YIELD, ODDFYIELD): every number they
// answer satisfies the equation, checked here in long double against the equation itself, on grids of
// arguments that reach the corners where Newton's method alone runs off to a point that is no root.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "test_support.h"
#include "vexa/host/host.h"

namespace vexa::host {
namespace {

class SolverTest : public ::testing::Test {
 protected:
  SolverTest() : sheet(host.addWorkbook("Solver.xlsx").addSheet("Sheet1")) {
    host.setCalculationMode(CalculationMode::Manual);
  }
  Value evaluate(const std::string& formula) { return host.evaluate(formula, CellAddress{sheet.id(), 0, 30}); }
  Host host;
  Sheet& sheet;
};

std::string text(double x) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.17g", x);
  return buffer;
}

// pv (1 + r)^n + pmt (1 + r type) ((1 + r)^n - 1) / r = 0 against the size of its terms ((1 + r)^n - 1 by
// expm1, which keeps its digits for r near 0).
long double annuityResidual(long double r, long double n, long double pmt, long double pv, long double type) {
  const long double power = n * std::log1p(r), growth = std::exp(power),
                    annuity = r == 0 ? n : (1 + r * type) * std::expm1(power) / r;
  return std::fabs(pv * growth + pmt * annuity) / (std::fabs(pv * growth) + std::fabs(pmt * annuity));
}

// Every loan of the grid has one rate above -1 (the present value of its payments falls from infinity to 0
// as the rate rises): RATE finds it on both roads, whatever the payment's share of the principal.
TEST_F(SolverTest, RateSolvesEveryLoanOnBothRoads) {
  struct Loan {
    double n, pmt, pv, type;
  };
  std::vector<Loan> loans;
  for (double n : {2, 3, 5, 10, 27, 60, 86, 120, 240, 360, 480})
    for (int k = 0; k <= 40; ++k)
      for (double type : {0, 1}) {
        const double share = 0.0005 * std::pow(1000.0, k / 40.0), pv = 313180;
        loans.push_back({n, -share * pv, pv, type});
      }
  for (uint32_t r = 0; r < loans.size(); ++r) {
    const Loan& l = loans[r];
    sheet.setValue(r, 0, Value(l.n));
    sheet.setValue(r, 1, Value(l.pmt));
    sheet.setValue(r, 2, Value(l.pv));
    sheet.setValue(r, 3, Value(l.type));
    sheet.setFormula(r, 4,
                     "=RATE(A" + std::to_string(r + 1) + ",B" + std::to_string(r + 1) + ",C" + std::to_string(r + 1) +
                         ",0,D" + std::to_string(r + 1) + ")");
  }
  for (bool compiled : {false, true}) {
    SCOPED_TRACE(compiled ? "compiled road" : "general evaluator");
    host.setCompiledRecalculation(compiled);
    host.calculateFull();
    host.calculateFull();
    for (uint32_t r = 0; r < loans.size(); ++r) {
      const Loan& l = loans[r];
      const Value rate = sheet.value(r, 4);
      ASSERT_TRUE(rate.isNumber()) << "RATE(" << l.n << "," << l.pmt << "," << l.pv << ",0," << l.type << ") gives "
                                   << displayText(rate);
      EXPECT_LT(annuityResidual(rate.number(), l.n, l.pmt, l.pv, l.type), 1e-9L)
          << "RATE(" << l.n << "," << l.pmt << "," << l.pv << ",0," << l.type << ") = " << text(rate.number());
    }
  }
}

// Values from LibreOffice (soffice --convert-to csv of a book of these formulas); a guess picks among
// several roots, and arguments that have none give #NUM!.
TEST_F(SolverTest, RatesAndYieldsAsLibreOfficeGivesThem) {
  struct Case {
    const char* formula;
    double expected;
    double tolerance = 1e-12;  // relative
  } cases[] = {
      {"=RATE(86,-837,7151)", 0.117037966559899},
      {"=RATE(27,-138795.15,313180)", 0.443157983729225},
      {"=RATE(27,-138795.15,313180,0,0,0.4)", 0.443157983729225},
      {"=RATE(480,-0.5,1)", 0.5},
      {"=RATE(2,-0.5005,1)", 0.000666592633681472},
      {"=RATE(360,-1,2000,0,1)", -0.00779069443438331},
      {"=IRR({-1000,600,600,600})", 0.363096539475177},
      {"=IRR({-100,400,-300},0.05)", 0},
      {"=IRR({-100,400,-300},1.5)", 2},
      // LibreOffice stops its iteration of the yield sooner.
      {"=YIELD(DATE(2020,1,15),DATE(2040,1,15),0.05,30,100,2,0)", 0.180403675818477, 1e-9},
      {"=YIELD(DATE(2020,1,15),DATE(2050,1,15),0.2,400,100,1,1)", 0.0356188496479696, 1e-9},
  };
  for (const Case& c : cases) {
    const Value v = evaluate(c.formula);
    ASSERT_TRUE(v.isNumber()) << c.formula << " gives " << displayText(v);
    EXPECT_NEAR(v.number(), c.expected, c.tolerance * std::max(1.0, std::fabs(c.expected))) << c.formula;
  }
  for (const char* formula : {"=RATE(10,100,1000)", "=RATE(10,-100,-1000)", "=IRR({-100,-50})"})
    EXPECT_EQ(displayText(evaluate(formula)), "#NUM!") << formula;
}

// Cash flows of an outlay and n returns of a share of it, at periods (IRR) and on dates (XIRR): the
// present value at the rate answered is zero against the size of the flows.
TEST_F(SolverTest, IrrAndXirrAnswerRoots) {
  for (int n : {1, 2, 5, 30, 200})
    for (int k = 0; k <= 24; ++k) {
      const double share = 0.01 * std::pow(200.0, k / 24.0);
      std::string flows = "{-1", dates = "{43831";
      for (int i = 1; i <= n; ++i) flows += "," + text(share), dates += "," + std::to_string(43831 + 91 * i);
      flows += "}", dates += "}";
      for (bool dated : {false, true}) {
        const std::string formula = dated ? "=XIRR(" + flows + "," + dates + ")" : "=IRR(" + flows + ")";
        const Value rate = evaluate(formula);
        ASSERT_TRUE(rate.isNumber()) << formula << " gives " << displayText(rate);
        long double value = -1, size = 1;
        for (int i = 1; i <= n; ++i) {
          const long double t = dated ? 91.0L * i / 365 : i, discount = std::pow(1 + (long double)rate.number(), -t);
          value += share * discount, size += share * discount;
        }
        EXPECT_LT(std::fabs(value) / size, 1e-9L) << formula << " = " << text(rate.number());
      }
    }
}

// Bonds priced from far below par to near the sum of their payments (a yield of 0): the yield answered
// prices the bond at the price given.
TEST_F(SolverTest, YieldsPriceTheBondAtItsPrice) {
  const std::string settlement = "DATE(2020,1,15)", maturity = "DATE(2050,3,1)", first = "DATE(2020,9,1)",
                    issue = "DATE(2019,12,1)";
  for (double price = 0.5; price < 240; price *= 1.6)
    for (int frequency : {1, 2, 4}) {
      const std::string args = "," + text(0.05) + "," + text(price) + ",100," + std::to_string(frequency) + ",0)";
      const Value y = evaluate("=YIELD(" + settlement + "," + maturity + args);
      ASSERT_TRUE(y.isNumber()) << "YIELD at " << price << " gives " << displayText(y);
      const Value priced = evaluate("=PRICE(" + settlement + "," + maturity + ",0.05," + text(y.number()) + ",100," +
                                    std::to_string(frequency) + ",0)");
      EXPECT_NEAR(priced.number(), price, 1e-9 * price) << "YIELD at " << price << " = " << text(y.number());
      const Value odd = evaluate("=ODDFYIELD(" + settlement + "," + maturity + "," + issue + "," + first + args);
      ASSERT_TRUE(odd.isNumber()) << "ODDFYIELD at " << price << " gives " << displayText(odd);
      const Value oddPriced = evaluate("=ODDFPRICE(" + settlement + "," + maturity + "," + issue + "," + first +
                                       ",0.05," + text(odd.number()) + ",100," + std::to_string(frequency) + ",0)");
      EXPECT_NEAR(oddPriced.number(), price, 1e-9 * price) << "ODDFYIELD at " << price << " = " << text(odd.number());
    }
}

}  // namespace
}  // namespace vexa::host
