// The older road's whole run (xDoSim): output names from the calling macro sheet's column X, outputs
// collected by evaluating each name, a fresh seed when the run needs no scan, and clean-up at the end.
#include <gtest/gtest.h>

#include <string>

#include "addin_fixture.h"
#include "exports.h"
#include "run_state.h"

namespace kestra::testing {
namespace {

class OlderRoadTest : public AddinTest {
 protected:
  OlderRoadTest() {
    useEngine(FakeEngine::Complete);
    xlAutoOpen();
    host_.answer(xlfCaller, [this](const HostCall&, XLOPER* r) { *r = host_.reference(3, 0, 0, 0, 0); });
    // Column X of the macro sheet: the count, then the names.
    host_.answer(xlCoerce, [this](const HostCall& call, XLOPER* r) {
      // A cell of the column asked for as a reference is that reference.
      for (uint16_t row = 0; row <= 2; ++row)
        if (call.arguments.size() == 2 && call.arguments[1] == "int:" + std::to_string(xltypeRef) &&
            call.arguments[0] == "ref:3!" + std::to_string(row) + ",23:" + std::to_string(row) + ",23") {
          *r = host_.reference(3, row, 23, row, 23);
          return;
        }
      if (call.arguments[0] == "ref:3!0,23:0,23") {
        r->xltype = xltypeNum;
        r->val.num = 2;
      } else if (call.arguments[0] == "ref:3!1,23:1,23") {
        *r = host_.text("Profit");
      } else if (call.arguments[0] == "ref:3!2,23:2,23") {
        *r = host_.text("Cost");
      } else {
        r->xltype = xltypeNum;
        r->val.num = 4;
      }
    });
    host_.answer(xlfEvaluate, [](const HostCall&, XLOPER* r) {
      r->xltype = xltypeNum;
      r->val.num = 4;
    });
  }
};

TEST_F(OlderRoadTest, RunsEveryIterationAndCollectsTheNamedOutputs) {
  const std::size_t mark = engineLog().size();
  char macro[] = "";
  // Monte Carlo, one simulation, no sample collection: no scan is needed, so the seed is a fresh one.
  EXPECT_EQ(DoSim1(1, 3, 0, macro, 0, 0, 0, 0, 2, 5, 2, 0, 0), 0);
  const std::string log = engineLog().substr(mark);
  EXPECT_NE(log.find("StartRun(1,3,3,2);StartSim;"), std::string::npos) << log;
  const std::string iteration = "StartOutput;OutputRange(2);EndOutput;";
  EXPECT_NE(log.find("StartSim;" + iteration + iteration + iteration + "EndSim;EndRun;"), std::string::npos) << log;
  EXPECT_EQ(log.find("SetSeed(5,"), std::string::npos) << log;
  EXPECT_EQ(host_.calls(xlcCalculateNow).size(), 3u);
  EXPECT_EQ(host_.calls(xlfEvaluate).size(), 6u);
  EXPECT_EQ(host_.calls(xlfEvaluate)[1].arguments[0], "str:Cost");
  EXPECT_FALSE(kestra::Run().runInProgress);
  EXPECT_FALSE(kestra::Run().runStarted);
  EXPECT_TRUE(boxes_.shown().empty());
}

TEST_F(OlderRoadTest, NoSimulationsIsRefusedAsAParameterError) {
  char macro[] = "";
  EXPECT_EQ(DoSim1(0, 3, 0, macro, 0, 0, 0, 0, 2, 5, 2, 0, 0), 1);
  ASSERT_EQ(boxes_.shown().size(), 1u);
  EXPECT_EQ(host_.calls(xlcCalculateNow).size(), 0u);
  EXPECT_FALSE(kestra::Run().runInProgress);
}

}  // namespace
}  // namespace kestra::testing
