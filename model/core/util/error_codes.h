// The model program's error codes and their texts. Every operation that can fail returns an ErrorCode
// (0 = success); the fitting library's codes (-3999..-3000) and the compound-file library's (-6999..-6000)
// take their texts from those libraries.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace vxkmodel {

using ErrorCode = int16_t;

namespace errors {
inline constexpr ErrorCode InsufficientData = -3011;
inline constexpr ErrorCode FitCancelled = -3077;
inline constexpr ErrorCode UnknownError = -4000;
inline constexpr ErrorCode IndexOutOfRange = -4002;
inline constexpr ErrorCode Cancelled = -4003;
inline constexpr ErrorCode EditFailed = -4006;
inline constexpr ErrorCode ControlDisabled = -4007;
inline constexpr ErrorCode Busy = -4009;
inline constexpr ErrorCode DensityLibraryNotLoaded = -4101;
inline constexpr ErrorCode EngineNotLoaded = -4102;
inline constexpr ErrorCode FittingLibraryNotLoaded = -4103;
inline constexpr ErrorCode CompoundLibraryNotLoaded = -4104;
inline constexpr ErrorCode NoSystemDirectory = -4107;
inline constexpr ErrorCode DragDropFormatNotRegistered = -4109;
inline constexpr ErrorCode MessageNotRegistered = -4110;
inline constexpr ErrorCode EngineError = -4111;
inline constexpr ErrorCode ResultsProgramNotStarted = -4114;
inline constexpr ErrorCode CouldNotCreateDirectory = -4201;
inline constexpr ErrorCode CouldNotCreateFile = -4202;
inline constexpr ErrorCode CouldNotLoadToolbarFile = -4117;
inline constexpr ErrorCode CouldNotOpenFile = -4203;
inline constexpr ErrorCode IllegalFileName = -4204;
inline constexpr ErrorCode InvalidFileFormat = -4205;
inline constexpr ErrorCode WriteError = -4206;
inline constexpr ErrorCode ReadError = -4207;
inline constexpr ErrorCode InvalidTempDirectory = -4208;
inline constexpr ErrorCode CouldNotLoadReview = -4209;
inline constexpr ErrorCode MissingDefaultsStream = -4211;
inline constexpr ErrorCode MissingDefaultsDirectory = -4212;
inline constexpr ErrorCode UnsupportedFileExtension = -4214;
inline constexpr ErrorCode NoWorkbookSettings = -4216;
inline constexpr ErrorCode ProjectIdNotFound = -4301;
inline constexpr ErrorCode InvalidTabType = -4303;
inline constexpr ErrorCode LastTab = -4304;
inline constexpr ErrorCode ModelTabNotDeletable = -4305;
inline constexpr ErrorCode SecondModelTab = -4306;
inline constexpr ErrorCode WrongTabActive = -4308;
inline constexpr ErrorCode TooManyTabs = -4312;
inline constexpr ErrorCode InvalidNumberOfDataPoints = -4400;
inline constexpr ErrorCode LinkNotFound = -4401;
inline constexpr ErrorCode NotLinked = -4403;
inline constexpr ErrorCode NothingToFit = -4404;
inline constexpr ErrorCode TooManyPredefined = -4405;
inline constexpr ErrorCode MissingName = -4406;
inline constexpr ErrorCode LinkedCell = -4407;
inline constexpr ErrorCode InvalidDistribution = -4500;
inline constexpr ErrorCode InvalidDistributionType = -4501;
inline constexpr ErrorCode MissingArgument = -4502;
inline constexpr ErrorCode InvalidArgument = -4503;
inline constexpr ErrorCode ArgumentNotIntegral = -4504;
inline constexpr ErrorCode WrongNumberOfArguments = -4505;
inline constexpr ErrorCode FormulaSyntaxError = -4506;
inline constexpr ErrorCode FormulaNotParsed = -4507;
inline constexpr ErrorCode TableNotOneLine = -4508;
inline constexpr ErrorCode MissingExplorerNode = -4600;
inline constexpr ErrorCode IllegalNumberOfOutputs = -4603;
inline constexpr ErrorCode InvalidSelection = -4604;
inline constexpr ErrorCode OutputNotInRange = -4605;
inline constexpr ErrorCode WorkbookExists = -4606;
inline constexpr ErrorCode WorksheetExists = -4607;
inline constexpr ErrorCode CellExists = -4608;
inline constexpr ErrorCode FormulaHasOutput = -4609;
inline constexpr ErrorCode ScanFailed = -4610;
inline constexpr ErrorCode ExplorerNodeNotCreated = -4601;
inline constexpr ErrorCode CorrelationNotFound = -4700;
inline constexpr ErrorCode CorrelationTooLarge = -4701;
inline constexpr ErrorCode InstanceNotFound = -4702;
inline constexpr ErrorCode InstanceExists = -4703;
inline constexpr ErrorCode LastInstance = -4704;
inline constexpr ErrorCode TooManyInstances = -4705;
inline constexpr ErrorCode NotModelTab = -4706;
inline constexpr ErrorCode NotCorrmatFunction = -4707;
inline constexpr ErrorCode CorrelationSheetNotFound = -4708;
inline constexpr ErrorCode MatrixNameNotRead = -4709;
inline constexpr ErrorCode MatrixRangeNotRead = -4710;
inline constexpr ErrorCode DescriptionNotRead = -4711;
inline constexpr ErrorCode MatrixNotSquare = -4712;
inline constexpr ErrorCode InputAlreadyCorrelated = -4713;
inline constexpr ErrorCode MatrixTooSmall = -4714;
inline constexpr ErrorCode PositionNotNumeric = -4715;
inline constexpr ErrorCode IllegalPosition = -4716;
inline constexpr ErrorCode PositionTooLarge = -4717;
inline constexpr ErrorCode PositionOccupied = -4718;
inline constexpr ErrorCode CellBeingEdited = -4720;
inline constexpr ErrorCode NoSpreadsheet = -4900;
inline constexpr ErrorCode FormulaNotWritten = -4901;
inline constexpr ErrorCode WorkbookNotOpen = -4902;
inline constexpr ErrorCode InvalidReference = -4904;
inline constexpr ErrorCode RowsNotAdded = -4905;
inline constexpr ErrorCode WorkbookNotIdentified = -4906;
inline constexpr ErrorCode NameInUse = -4907;
inline constexpr ErrorCode NameNotCreated = -4908;
inline constexpr ErrorCode NameNotDeleted = -4909;
inline constexpr ErrorCode NameNotRead = -4910;
inline constexpr ErrorCode SheetNotCreated = -4911;
inline constexpr ErrorCode SheetNotDeleted = -4912;
inline constexpr ErrorCode WorkbookNotOpened = -4913;
inline constexpr ErrorCode CellLocked = -4914;
inline constexpr ErrorCode FormulaChanged = -4915;
}  // namespace errors

// The text of a code: empty for 0; "Error Code = <n>" for a code without a text of its own.
std::string MessageForCode(ErrorCode code);

// Where the texts of the two foreign ranges come from: the loaded libraries' text routines, each writing at
// most `capacity` bytes and returning the length written (0: no text). Unset sources give no text.
using ForeignErrorText = std::function<int32_t(ErrorCode code, char* buffer, int32_t capacity)>;
void SetForeignErrorTexts(ForeignErrorText fittingLibrary, ForeignErrorText compoundLibrary);
// Where the limit that -4701 names comes from (the spreadsheet's version decides it).
void SetCorrelationInputLimitSource(std::function<int()> limit);

// The automation error number under which a code reaches a caller in another process.
int32_t AutomationErrorNumber(ErrorCode code);
// Raises the code as an automation error with its text, for members that cannot return a code.
[[noreturn]] void RaiseCode(ErrorCode code);

}  // namespace vxkmodel
