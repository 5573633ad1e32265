// The texts of the model program's error codes: the own table, the composed texts, the two foreign ranges and
// the fall-back; and the number under which a code reaches an automation caller.
#include <gtest/gtest.h>

#include <cstring>

#include <vexa/automation/errors.h>

#include "error_codes.h"

namespace vxkmodel {
namespace {

struct CodeText {
  ErrorCode code;
  const char* text;
};

// Every code of the program with its text as the user sees it.
const CodeText kExpected[] = {
    {-4000, "Unknown Error"},
    {-4001, "Debug Error"},
    {-4002, "Index out of range"},
    {-4003, "Action cancelled"},
    {-4005, "Object reference is nothing"},
    {-4006, "Edit operation failed"},
    {-4007, "Control is disabled"},
    {-4008, "Invalid paper size"},
    {-4009, "Application is busy performing another action"},
    {-4011, "Invalid Pointer"},
    {-4101, "Could not load denslib32.dll"},
    {-4102, "Could not load vxklib32.dll"},
    {-4103, "Could not load Tailrix.dll"},
    {-4104, "Could not load CorvCompF.dll"},
    {-4105, "Could not load CorvGraph.xla Excel add-in"},
    {-4106, "Could not load VexaRep.xla Excel add-in"},
    {-4107, "Could not find KESTRA\\SYSTEM directory"},
    {-4108, "Invalid VEXA directory"},
    {-4109, "Could not register drag and drop format"},
    {-4110, "Could not register communication window message"},
    {-4111, "Vxklib error"},
    {-4113, "The VEXA-Results application is not running."},
    {-4114, "Could not initialize VEXA-Results application."},
    {-4115, "Could not clear simulation results"},
    {-4117, "Could not load toolbar file"},
    {-4201, "Could not create directory"},
    {-4202, "Could not create file"},
    {-4203, "Could not open file"},
    {-4204, "Illegal file name"},
    {-4205, "Invalid file format"},
    {-4206, "Error writing to file"},
    {-4207, "Error reading from file"},
    {-4208, "Invalid temporary directory"},
    {-4209, "Could not load review file"},
    {-4210, "Could not save review file"},
    {-4211, "Missing defaults stream"},
    {-4212, "Missing defaults directory"},
    {-4213, "Missing defaults file"},
    {-4214, "Unsupported file extension"},
    {-4216, "Workbook has no VEXA settings"},
    {-4300, "There is no open project"},
    {-4301, "Project id not found"},
    {-4302, "Tab id not found"},
    {-4303, "Invalid tab type"},
    {-4304, "Project must have at least one tab"},
    {-4305, "Cannot delete model tab"},
    {-4306, "Only one model tab allowed per project"},
    {-4307, "Cannot rename model tab"},
    {-4308, "The wrong tab is active for this action to proceed"},
    {-4309, "The inputs and outputs table must be shown in the model tab"},
    {-4310, "Only one inputs and outputs table may be show at a time"},
    {-4311, "Inputs and outputs table does not exist"},
    {-4312, "There is a maximum of 32 per project"},
    {-4400, "Invalid number of data points"},
    {-4401, "Could not locate Excel link"},
    {-4402, "Illegal Excel link function"},
    {-4403, "Data set is not linked"},
    {-4404, "No distributions selected to fit"},
    {-4405, "The maximum number of predefined distributions is 25"},
    {-4406, "Missing Name"},
    {-4407, "Cannot edit linked cell"},
    {-4408, "Invalid linked Excel range"},
    {-4409, "Distribution is not linked to fit."},
    {-4500, "Invalid distribution"},
    {-4501, "Invalid distribution type"},
    {-4502, "Missing argument"},
    {-4503, "Invalid argument"},
    {-4504, "Argument must be integral"},
    {-4505, "Wrong number of arguments"},
    {-4506, "Syntax error in formula"},
    {-4507, "Error parsing Excel formula"},
    {-4508, "Table reference must be in a single row or column"},
    {-4600, "Missing explorer node"},
    {-4601, "Could not create explorer node"},
    {-4602, "Missing parent explorer node"},
    {-4603, "Illegal number of outputs"},
    {-4604, "Invalid selection"},
    {-4605, "Output not in range"},
    {-4606, "Workbook already exists"},
    {-4607, "Worksheet already exists"},
    {-4608, "Cell already exists"},
    {-4609, "Formula already has an output function"},
    {-4610, "Error scanning for outputs and inputs"},
    {-4700, "Correlation matrix does not exist"},
    {-4701, "Correlation matrix is limited to 73 inputs"},
    {-4702, "Correlation matrix instance deos not exist"},
    {-4703, "Correlation matrix instance already exists"},
    {-4704, "Must have at least one instance of a correlation matrix"},
    {-4705, "There is a limit of 255 instances of a single correlation matrix"},
    {-4706, "Correlation window must be displayed in the model tab"},
    {-4707, "Not a valid VexaCorrmat function"},
    {-4708, "Correlation worksheet not found"},
    {-4709, "Correlation matrix name not found"},
    {-4710, "Correlation matrix range not found"},
    {-4711, "Correlation matrix description not found"},
    {-4712, "Correlation matrix must be square"},
    {-4713, "Input already correlated"},
    {-4714, "Correlation matrix must be at least 2x2"},
    {-4715, "Non-numeric correlation matrix position"},
    {-4716, "Illegal correlation matrix position"},
    {-4717, "Matrix position larger than matrix size"},
    {-4718, "Correlation position is occupied by another input"},
    {-4719, "Duplicate correlation matrix position"},
    {-4720, "Cell being edited in open window"},
    {-4721, "Cannot correlate SimTable functions"},
    {-4800, "Blank curve"},
    {-4801, "Invalid histogram range"},
    {-4802, "Invalid curve source"},
    {-4803, "Could not create Excel graph"},
    {-4804, "No curves to graph"},
    {4805, "Invalid graph type"},
    {-4900, "Missing Excel.Application object"},
    {-4901, "Error writing Excel formula"},
    {-4902, "Excel workbook does not exist"},
    {-4903, "Could not find Excel window"},
    {-4904, "Invalid Excel reference"},
    {-4905, "Could not add rows to spreadsheet"},
    {-4906, "Could no identify Excel workbook"},
    {-4907, "Name is already in use"},
    {-4908, "Could not create defined name"},
    {-4909, "Could not delete defined name"},
    {-4910, "Could not read defined name"},
    {-4911, "Could not create Excel worksheet"},
    {-4912, "Could not delete Excel worksheet"},
    {-4913, "Could not open Excel workbook"},
    {-4914, "Cell is locked"},
    {-4915, "Cell formula has changed"},
    {-4916, "Could not evaluate expression"},
    {-5000, "Invalid function format"},
    {-5001, "Distribution was not successfully fit"},
};

TEST(ErrorCodesTest, EveryCodeHasItsText) {
  for (const CodeText& expected : kExpected) EXPECT_EQ(MessageForCode(expected.code), expected.text) << expected.code;
}

TEST(ErrorCodesTest, CodesWithoutATextNameTheirNumber) {
  EXPECT_EQ(MessageForCode(0), "");
  for (const ErrorCode code : {-4999, -4805, -4004, -2999, -7000, 1})
    EXPECT_EQ(MessageForCode(code), "Error Code = " + std::to_string(code)) << code;
}

TEST(ErrorCodesTest, TheCorrelationLimitFollowsTheSpreadsheetVersion) {
  SetCorrelationInputLimitSource([] { return 250; });
  EXPECT_EQ(MessageForCode(-4701), "Correlation matrix is limited to 250 inputs");
  SetCorrelationInputLimitSource({});
}

// -3999..-3000 go to the fitting library, -6999..-6000 to the compound-file library, each with its own text or
// none; an unloaded library gives no text.
TEST(ErrorCodesTest, ForeignRangesTakeTheirLibrariesTexts) {
  auto named = [](const char* library) {
    return [library](ErrorCode code, char* buffer, int32_t capacity) -> int32_t {
      if (code == -3500 || code == -6500) return 0;
      const std::string text = std::string(library) + " " + std::to_string(code);
      std::strncpy(buffer, text.c_str(), static_cast<std::size_t>(capacity));
      return static_cast<int32_t>(text.size());
    };
  };
  SetForeignErrorTexts(named("fit"), named("compound"));
  EXPECT_EQ(MessageForCode(-3000), "fit -3000");
  EXPECT_EQ(MessageForCode(-3999), "fit -3999");
  EXPECT_EQ(MessageForCode(-6000), "compound -6000");
  EXPECT_EQ(MessageForCode(-6999), "compound -6999");
  EXPECT_EQ(MessageForCode(-3500), "");
  EXPECT_EQ(MessageForCode(-6500), "");
  SetForeignErrorTexts({}, {});
  EXPECT_EQ(MessageForCode(-3022), "");
}

TEST(ErrorCodesTest, ARaisedCodeReachesTheCallerWithTheInterfaceNumberAndItsText) {
  EXPECT_EQ(AutomationErrorNumber(-4003), -2147217501);
  try {
    RaiseCode(-4309);
    FAIL() << "no error raised";
  } catch (const vexa::automation::AutomationError& error) {
    EXPECT_EQ(error.code(), -2147221504 + 4309);
    EXPECT_EQ(error.description(), "The inputs and outputs table must be shown in the model tab");
  }
}

}  // namespace
}  // namespace vxkmodel
