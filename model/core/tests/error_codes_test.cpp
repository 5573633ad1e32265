// The texts of the model program's error codes: each code's own text, the composed texts, the two foreign ranges and
// the fall-back; and the number under which a code reaches an automation caller.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <utility>

#include <vexa/automation/errors.h>

#include "error_codes.h"

namespace vxkmodel {
namespace {

// Every code the program returns tells the user something of its own: a text, not the number, and no text that
// another code has too. The foreign ranges' codes (the fitting library's) take theirs elsewhere.
TEST(ErrorCodesTest, EveryCodeOfTheProgramHasATextOfItsOwn) {
  // The list is kept by hand: a code added to the program is checked only once it is entered here,
  // and entering one twice fails the test as a repeated text.
  const ErrorCode codes[] = {errors::InsufficientData,
                             errors::FitCancelled,
                             errors::UnknownError,
                             errors::IndexOutOfRange,
                             errors::Cancelled,
                             errors::EditFailed,
                             errors::ControlDisabled,
                             errors::Busy,
                             errors::DensityLibraryNotLoaded,
                             errors::EngineNotLoaded,
                             errors::FittingLibraryNotLoaded,
                             errors::CompoundLibraryNotLoaded,
                             errors::NoSystemDirectory,
                             errors::DragDropFormatNotRegistered,
                             errors::MessageNotRegistered,
                             errors::EngineError,
                             errors::ResultsProgramNotStarted,
                             errors::CouldNotCreateDirectory,
                             errors::CouldNotCreateFile,
                             errors::CouldNotLoadToolbarFile,
                             errors::CouldNotOpenFile,
                             errors::IllegalFileName,
                             errors::InvalidFileFormat,
                             errors::WriteError,
                             errors::ReadError,
                             errors::InvalidTempDirectory,
                             errors::CouldNotLoadReview,
                             errors::MissingDefaultsStream,
                             errors::MissingDefaultsDirectory,
                             errors::UnsupportedFileExtension,
                             errors::NoWorkbookSettings,
                             errors::ProjectIdNotFound,
                             errors::InvalidTabType,
                             errors::LastTab,
                             errors::ModelTabNotDeletable,
                             errors::SecondModelTab,
                             errors::WrongTabActive,
                             errors::TooManyTabs,
                             errors::InvalidNumberOfDataPoints,
                             errors::LinkNotFound,
                             errors::NotLinked,
                             errors::NothingToFit,
                             errors::TooManyPredefined,
                             errors::MissingName,
                             errors::LinkedCell,
                             errors::InvalidDistribution,
                             errors::InvalidDistributionType,
                             errors::MissingArgument,
                             errors::InvalidArgument,
                             errors::ArgumentNotIntegral,
                             errors::WrongNumberOfArguments,
                             errors::FormulaSyntaxError,
                             errors::FormulaNotParsed,
                             errors::TableNotOneLine,
                             errors::MissingExplorerNode,
                             errors::IllegalNumberOfOutputs,
                             errors::InvalidSelection,
                             errors::OutputNotInRange,
                             errors::WorkbookExists,
                             errors::WorksheetExists,
                             errors::CellExists,
                             errors::FormulaHasOutput,
                             errors::ScanFailed,
                             errors::ExplorerNodeNotCreated,
                             errors::CorrelationNotFound,
                             errors::CorrelationTooLarge,
                             errors::InstanceNotFound,
                             errors::InstanceExists,
                             errors::LastInstance,
                             errors::TooManyInstances,
                             errors::NotModelTab,
                             errors::NotCorrmatFunction,
                             errors::CorrelationSheetNotFound,
                             errors::MatrixNameNotRead,
                             errors::MatrixRangeNotRead,
                             errors::DescriptionNotRead,
                             errors::MatrixNotSquare,
                             errors::InputAlreadyCorrelated,
                             errors::MatrixTooSmall,
                             errors::PositionNotNumeric,
                             errors::IllegalPosition,
                             errors::PositionTooLarge,
                             errors::PositionOccupied,
                             errors::CellBeingEdited,
                             errors::NoSpreadsheet,
                             errors::FormulaNotWritten,
                             errors::WorkbookNotOpen,
                             errors::InvalidReference,
                             errors::RowsNotAdded,
                             errors::WorkbookNotIdentified,
                             errors::NameInUse,
                             errors::NameNotCreated,
                             errors::NameNotDeleted,
                             errors::NameNotRead,
                             errors::SheetNotCreated,
                             errors::SheetNotDeleted,
                             errors::WorkbookNotOpened,
                             errors::CellLocked,
                             errors::FormulaChanged};
  // Maps each text to the first code that gave it, so that a repetition can name both codes.
  std::map<std::string, ErrorCode> seen;
  for (const ErrorCode code : codes) {
    // Skips -3999 to -3000, whose texts come from a library that this test does not set up; they
    // would all be empty and fail the next check.
    if (code > -4000 && code <= -3000) continue;
    const std::string text = MessageForCode(code);
    EXPECT_FALSE(text.empty()) << code;
    // The number alone is the fall-back for a code without a text, so meeting it here means that
    // the code's text is missing.
    EXPECT_NE(text, "Error Code = " + std::to_string(code)) << code;
    // `emplace` does not overwrite an entry. For a repeated text `added` is false and `at` points
    // to the earlier code, which the failure message then quotes.
    const auto [at, added] = seen.emplace(text, code);
    EXPECT_TRUE(added) << code << " says what " << at->second << " says: " << text;
  }
}

// The texts that the windows' own messages and the user's guide quote.
TEST(ErrorCodesTest, TheTextsQuotedElsewhereAreTheCodesOwn) {
  // The wording is spelled out because it is repeated in other places; a change to one of these
  // texts has to be made there as well.
  const std::pair<ErrorCode, const char*> quoted[] = {
      {errors::Cancelled, "Action cancelled"},
      {errors::NotLinked, "Data set is not linked"},
      {errors::FormulaChanged, "Cell formula has changed"},
      {errors::SheetNotDeleted, "Could not delete Excel worksheet"},
      {errors::NoSpreadsheet, "Missing Excel.Application object"},
  };
  for (const auto& [code, text] : quoted) EXPECT_EQ(MessageForCode(code), text) << code;
}

// Zero is no error and has an empty text, unlike an unknown code, which always shows at least its
// number.
TEST(ErrorCodesTest, CodesWithoutATextNameTheirNumber) {
  EXPECT_EQ(MessageForCode(0), "");
  // -2999 lies just above the fitting library's range and -7000 just below the compound-file
  // library's, so neither may be sent to a library. The others are unused codes among the
  // program's own and a positive one.
  for (const ErrorCode code : {-4999, -4805, -4004, -2999, -7000, 1})
    EXPECT_EQ(MessageForCode(code), "Error Code = " + std::to_string(code)) << code;
}

// The limit is not a fixed part of the text: it is asked from a function that the program
// supplies, here one that answers 250.
TEST(ErrorCodesTest, TheCorrelationLimitFollowsTheSpreadsheetVersion) {
  SetCorrelationInputLimitSource([] { return 250; });
  EXPECT_EQ(MessageForCode(-4701), "Correlation matrix is limited to 250 inputs");
  // The source is shared by the whole process, so it is taken away again and the tests that follow
  // do not see this one's limit.
  SetCorrelationInputLimitSource({});
}

// -3999..-3000 go to the fitting library, -6999..-6000 to the compound-file library, each with its own text or
// none; an unloaded library gives no text.
TEST(ErrorCodesTest, ForeignRangesTakeTheirLibrariesTexts) {
  auto named = [](const char* library) {
    return [library](ErrorCode code, char* buffer, int32_t capacity) -> int32_t {
      // One code in each range has no text; the function reports this by returning a length of 0
      // and leaves the buffer alone.
      if (code == -3500 || code == -6500) return 0;
      const std::string text = std::string(library) + " " + std::to_string(code);
      std::strncpy(buffer, text.c_str(), static_cast<std::size_t>(capacity));
      // The result is the length of the text without a terminator, for example 9 for "fit -3000".
      return static_cast<int32_t>(text.size());
    };
  };
  // The fitting library's function comes first and the compound-file library's second; swapping
  // them would exchange the names in the texts below.
  SetForeignErrorTexts(named("fit"), named("compound"));
  // The four codes are the first and last of each range, so a limit that is off by one sends a
  // code to the fall-back and fails here.
  EXPECT_EQ(MessageForCode(-3000), "fit -3000");
  EXPECT_EQ(MessageForCode(-3999), "fit -3999");
  EXPECT_EQ(MessageForCode(-6000), "compound -6000");
  EXPECT_EQ(MessageForCode(-6999), "compound -6999");
  // A code that its library has no text for stays empty; it does not fall back to the number as an
  // unknown code of the program does.
  EXPECT_EQ(MessageForCode(-3500), "");
  EXPECT_EQ(MessageForCode(-6500), "");
  // Empty functions stand for libraries that are not loaded. This also restores the shared state
  // for later tests, and the check after it shows that a missing library is not called.
  SetForeignErrorTexts({}, {});
  EXPECT_EQ(MessageForCode(-3022), "");
}

// Raising turns the program's negative code into an automation error, whose number is a fixed base
// less the code and whose description is the code's own text.
TEST(ErrorCodesTest, ARaisedCodeReachesTheCallerWithTheInterfaceNumberAndItsText) {
  // The base is -2147221504, and taking away -4003 adds 4003, which gives -2147217501.
  EXPECT_EQ(AutomationErrorNumber(-4003), -2147217501);
  try {
    RaiseCode(-4309);
    // Reached only when nothing was thrown; without it the test would pass silently, as the checks
    // are in the handler.
    FAIL() << "no error raised";
  } catch (const vexa::automation::AutomationError& error) {
    // Written as a sum to show the rule: the base plus 4309 is -2147217195.
    EXPECT_EQ(error.code(), -2147221504 + 4309);
    EXPECT_EQ(error.description(), "The inputs and outputs table must be shown in the model tab");
  }
}

}  // namespace
}  // namespace vxkmodel
