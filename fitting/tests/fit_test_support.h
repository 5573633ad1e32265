// The fixture of the fit tests: data sets, fits and their results made through the exports and freed at
// the end of each test.
#pragma once

#include <map>
#include <vector>

#include "fit_result.h"
#include "input_data_set.h"
#include "tailrix.h"
#include "test_support.h"

namespace tailrix::testing {

class FitTest : public ::testing::Test {
 protected:
  ~FitTest() override {
    for (int32_t handle : results_) ResultFree(handle);
    for (int32_t handle : inputs_) InputFree(handle);
    for (int32_t handle : distributions_) DistFree(handle);
  }

  int32_t Sample(std::vector<double> values) {
    int32_t handle = 0;
    EXPECT_EQ(InputDefine(SampledValues, 0, 0, static_cast<int32_t>(values.size()), values.data(), &handle), 0);
    inputs_.push_back(handle);
    return handle;
  }
  // Whole numbers, one per observation, as the (value, count) pairs of a discrete sample.
  int32_t Counted(const std::vector<double>& observations) {
    std::map<double, double> counts;
    for (double x : observations) counts[x] += 1;
    std::vector<double> pairs;
    for (const auto& [value, count] : counts) {
      pairs.push_back(value);
      pairs.push_back(count);
    }
    int32_t handle = 0;
    EXPECT_EQ(InputDefine(SampledValues, 1, 0, static_cast<int32_t>(counts.size()), pairs.data(), &handle), 0);
    inputs_.push_back(handle);
    return handle;
  }
  int32_t Curve(int16_t kind, std::vector<double> points) {
    int32_t handle = 0;
    EXPECT_EQ(InputDefine(kind, 0, 0, static_cast<int32_t>(points.size() / 2), points.data(), &handle), 0);
    inputs_.push_back(handle);
    return handle;
  }
  int32_t Distribution(int32_t id, std::vector<double> arguments = {}, double shift = 0) {
    int32_t handle = 0;
    EXPECT_EQ(DistNew(&handle), 0);
    EXPECT_EQ(DistDefault(handle, id), 0);
    for (std::size_t i = 0; i < arguments.size(); ++i) DistSetArg(handle, static_cast<int16_t>(i), arguments[i]);
    DistSetShiftFactor(handle, shift);
    distributions_.push_back(handle);
    return handle;
  }
  // Fits id to the input (estimated unless mode is 0 with given arguments) and keeps the code.
  int32_t Fit(int32_t input, int32_t id, int16_t* code = nullptr, int16_t mode = 1, std::vector<double> arguments = {},
              double shift = 0) {
    int32_t result = 0;
    int16_t status = FitDistribution(input, mode, Distribution(id, std::move(arguments), shift), &result);
    if (code != nullptr) *code = status;
    if (result != 0) results_.push_back(result);
    return result;
  }
  static std::vector<double> Arguments(int32_t result) {
    std::vector<double> arguments(5);
    DistGetArgs(result, arguments.data());
    return arguments;
  }
  static const FitResultRecord& Record(int32_t result) { return *ResultOfHandle(result); }

  BoundLibraries libraries_;
  std::vector<int32_t> inputs_, distributions_, results_;
};

}  // namespace tailrix::testing
