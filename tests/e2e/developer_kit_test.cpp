// The add-in's developer-kit data exports after a whole simulation: inputs and outputs named by name or
// address, counted from 1, statuses 71 and 72, raw values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <vexa/host/host.h>
#include <vexa/win/library.h>
#include <vexa/win/testing.h>
#include <vexa/xll/application.h>

#include "addin_in_host_test.h"
#include "vexa/cli/engine_probe.h"
#include "vexa/cli/simulation_session.h"
#include "vxk/model_info.h"
#include "vxk/sample_statistics.h"

namespace {

using namespace vexa;

using StatisticsExport = int16_t(const char*, int16_t, int32_t, SampleStatistics*);
using DataExport = int16_t(const char*, int16_t, int32_t, double*);
using CountExport = int16_t(int32_t, int32_t*);
using NameAndAddressExport = int16_t(int32_t, char*, char*);

// Second argument of the data exports, telling whether the string before it is a name or a cell
// address.
constexpr int16_t kByName = 0;
constexpr int16_t kByAddress = 1;

class DeveloperKitTest : public e2e::AddinInHostTest {
 protected:
  // Manual calculation is set before the formulas go in, so later recalculation waits for an
  // explicit calculate(). Rows and columns count from 0: (0, 1) is B1, the one output, fed by the
  // inputs in A1 and A2.
  DeveloperKitTest() {
    openAddin();
    addin_.emplace(win::Library::load(env_.binDirectory(), "KESTRA32.XLL"));
    host_.setCalculationMode(host::CalculationMode::Manual);
    host::Sheet& sheet = host_.addWorkbook("Model.xlsx").addSheet("Model");
    sheet.setFormula(0, 0, "=VexaNormal(10,2,VexaName(\"Demand\"))");
    sheet.setFormula(1, 0, "=VexaUniform(0,1,VexaName(\"Noise\"))");
    sheet.setFormula(0, 1, "=VexaOutput(\"Profit\")+A1*2+A2");
  }

  // Export is a plain function type, so the result is a function pointer into the library addin_
  // holds. The name is only a string: the compiler can't check that the signature fits it.
  template <typename Export>
  Export* entry(const char* name) {
    return addin_->bind<Export>(name);
  }

  std::optional<win::Library> addin_;
};

TEST_F(DeveloperKitTest, ExportsCountFromOneAndNameTheirFailures) {
  cli::SimulationSettings settings;
  settings.iterations = 100;
  settings.simulations = 2;
  settings.seed = 17;
  const cli::SimulationOutcome outcome = session_->simulate(settings);
  ASSERT_EQ(outcome.status, 0);
  // The checks below index statistics[0] and statistics[1], so the test stops here on any other
  // size.
  ASSERT_EQ(outcome.statistics.size(), 2u);

  auto outputStatistics = entry<StatisticsExport>("VexaGetOutputStatistics");
  auto inputStatistics = entry<StatisticsExport>("VexaGetInputStatistics");
  SampleStatistics stats{};
  // Each name exists, but on the other side: Profit is an output and Demand an input, so both
  // lookups end in 71.
  EXPECT_EQ(inputStatistics("Profit", kByName, 1, &stats), 71);
  EXPECT_EQ(outputStatistics("Demand", kByName, 1, &stats), 71);
  for (int32_t simulation : {1, 2}) {
    // The lower-case spelling finds "Profit" too.
    EXPECT_EQ(outputStatistics("profit", kByName, simulation, &stats), 0);
    // The export counts simulations from 1, the vector from 0: simulation 2 is statistics[1].
    EXPECT_DOUBLE_EQ(stats.mean, outcome.statistics[simulation - 1].mean);
  }
  EXPECT_EQ(outputStatistics("'[Model.xlsx]Model'!$B$1", kByAddress, 2, &stats), 0);
  EXPECT_DOUBLE_EQ(stats.mean, outcome.statistics[1].mean);

  // Starts at -1 so that the 0 expected next must have been written by the call.
  int32_t count = -1;
  EXPECT_EQ(entry<CountExport>("VexaGetNumDataPoints")(0, &count), 0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(entry<CountExport>("VexaGetNumDataPoints")(1, &count), 0);
  EXPECT_EQ(count, 100);
  std::vector<double> values(100);
  EXPECT_EQ(entry<DataExport>("VexaGetOutputData")("Profit", kByName, 1, values.data()), 0);
  // The engine's own indices count from 0, so its simulation 0 is the export's simulation 1.
  const std::vector<float> stored = engine_->storedValues(1, 0, 0, 100);
  // Widening a float to double is exact, hence equality without a tolerance.
  for (std::size_t i = 0; i < values.size(); ++i) EXPECT_EQ(values[i], double(stored[i])) << i;

  auto nameAndAddress = entry<NameAndAddressExport>("VexaGetInputNameAndAddressFromIndex");
  std::vector<char> name(VXK_MODEL_INFO_TEXT_BUFFER), address(VXK_MODEL_INFO_ADDRESS_BUFFER);
  // With two inputs the valid indices are 1 and 2; 0 and 3 lie just outside.
  EXPECT_EQ(nameAndAddress(0, name.data(), address.data()), 72);
  EXPECT_EQ(nameAndAddress(3, name.data(), address.data()), 72);
  EXPECT_EQ(nameAndAddress(1, name.data(), address.data()), 0);
  EXPECT_STREQ(name.data(), "Demand");
  EXPECT_STREQ(address.data(), "'[Model.xlsx]Model'!$A$1");
  address[0] = '\0';
  // A null name buffer is accepted, and the address is still filled in.
  EXPECT_EQ(entry<NameAndAddressExport>("VexaGetOutputNameAndAddressFromIndex")(1, nullptr, address.data()), 0);
  EXPECT_STREQ(address.data(), "'[Model.xlsx]Model'!$B$1");

  // A statistics function written after the run has no cached record: it reads the engine's results.
  host::Sheet& sheet = *host_.workbook("Model.xlsx")->sheet("Model");
  sheet.setFormula(0, 3, "=VexaMean(\"Profit\",2)");
  sheet.setFormula(1, 3, "=VexaMean(\"Profit\",3)");
  // Under manual calculation the two new cells get their values here.
  host_.calculate();
  ASSERT_TRUE(sheet.value(0, 3).isNumber());
  EXPECT_NEAR(sheet.value(0, 3).number(), outcome.statistics[1].mean, 1e-9 * std::fabs(outcome.statistics[1].mean));
  // The run had two simulations, so asking for the third gives #N/A.
  EXPECT_EQ(sheet.value(1, 3), host::Value(host::ErrorCode::NA));
}

}  // namespace
