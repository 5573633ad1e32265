/*
 * Keeps the numbers of a distribution in one fitting library object and, beside it, the texts they
 * came from. SetArgText evaluates a text, hands the number to SetArgs and then stores the text;
 * the worksheet function takes the stored text first and formats the library's number only when
 * there is none. Tables follow the same pattern: a reference or text is kept here while the values
 * go to the library. Changes to arguments and tables mark the cached statistics stale. Formulas
 * and table references need ExcelEvaluationContext set beforehand.
 */
#include "distribution.h"

#include <cmath>
#include <stdexcept>

#include "binary_record.h"
#include "error_codes.h"
#include "evaluation_context.h"
#include "fitting_library.h"
#include "internationalization.h"
#include "number_text.h"

namespace vxkmodel {
namespace {

const FittingLibrary& Lib() { return Tailrix(); }

// Blank text gives an empty string. For " 12 " the first kept character is at 1 and the last at 2,
// so the length is 2 - 1 + 1 = 2.
std::string Trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

std::string StripLeadingEquals(const std::string& text) { return !text.empty() && text[0] == '=' ? text.substr(1) : text; }

// The search resumes after the inserted text, so a replacement that contains `from` is not
// replaced again. An empty `from` would match at every position and the loop would not end, hence
// the early return.
void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  if (from.empty()) return;
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) text.replace(at, from.size(), to);
}

// Counts matches that do not overlap. `what` must not be empty, since the search position would
// then stand still.
std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t count = 0;
  for (std::size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size()) ++count;
  return count;
}

// An infinity is not whole, but kNotAvailable (1.01E+300) is, so callers that care must test for
// it separately.
bool IsWhole(double value) { return std::isfinite(value) && std::floor(value) == value; }

}  // namespace

Distribution::Distribution() {
  if (!Lib().bound) throw std::runtime_error("the fitting library is not loaded");
  Lib().DistNew(&handle_);
}

// The evaluation context is borrowed: the pointer is dropped, not deleted, and its owner must keep
// it alive while formulas or references are read. The library object is owned and freed here,
// provided the library is still bound.
Distribution::~Distribution() {
  ExcelEvaluationContext = nullptr;
  if (handle_ && Lib().bound) Lib().DistFree(handle_);
}

// Guards both the library calls and argTexts_, whose nine slots leave slot 0 unused so that an
// index can be used directly.
void Distribution::CheckIndex(int index) {
  if (index < 1 || index > kTruncMaxIndex) RaiseCode(errors::IndexOutOfRange);
}

DistributionId Distribution::distID() const { return Lib().DistGetID(handle_); }
void Distribution::setDistID(DistributionId id) { Lib().DistSetID(handle_, id); }

void Distribution::Default(DistributionId id) {
  argTexts_.fill({});
  XTableString.clear();
  PTableString.clear();
  SimTableString.clear();
  // When the library has no defaults to give for the id, the family is still changed, without its
  // arguments being set here.
  if (Lib().DistDefault(handle_, id) != 0) Lib().DistSetID(handle_, id);
  MarkStatsStale();
}

double Distribution::Args(int index) const {
  CheckIndex(index);
  double value = kNotAvailable;
  switch (index) {
    case kShiftIndex:
      return Lib().DistGetShiftFactor(handle_);
    case kTruncMinIndex:
      return Lib().DistGetTruncationMin(handle_, &value) == 0 ? value : kNotAvailable;
    case kTruncMaxIndex:
      return Lib().DistGetTruncationMax(handle_, &value) == 0 ? value : kNotAvailable;
    default:
      // The library counts parameters from 0, so index 1 here is its argument 0.
      return Lib().DistGetArg(handle_, static_cast<int16_t>(index - 1));
  }
}

void Distribution::SetArgs(int index, double value) {
  CheckIndex(index);
  switch (index) {
    case kShiftIndex:
      Lib().DistSetShiftFactor(handle_, value);
      break;
    case kTruncMinIndex:
      Lib().DistSetTruncationMin(handle_, value);
      break;
    case kTruncMaxIndex:
      Lib().DistSetTruncationMax(handle_, value);
      break;
    default:
      Lib().DistSetArg(handle_, static_cast<int16_t>(index - 1), value);
  }
  // The number now stands alone: an older text would otherwise win in GetArgText and contradict
  // it. A caller that has a text for this value must store it after this call.
  argTexts_[static_cast<std::size_t>(index)].clear();
  MarkStatsStale();
}

// An id the catalogue does not know is invalid. Whole-number parameters are tested here, before
// the library's own check decides the rest; a count of 2.5 fails without reaching it.
bool Distribution::Valid() const {
  DistParamInfo info;
  if (!GetParamInfo(distID(), info)) return false;
  for (int i = 0; i < info.NumParams; ++i)
    if (info.ParamIsInteger[static_cast<std::size_t>(i)] && !IsWhole(Args(i + 1))) return false;
  return Lib().DistCheckArgs(handle_, kNotAvailable) == 0;
}

bool Distribution::IsDiscrete() const { return Lib().DistIsDiscrete(handle_) > 0; }
double Distribution::XToP(double x) const { return Lib().DistXToP(handle_, x); }
double Distribution::PToX(double p) const { return Lib().DistPToX(handle_, p); }
double Distribution::XtoY(double x) const { return Lib().DistXToY(handle_, x); }

// Fetches at most once between two changes. The reference points at the cached record, so the next
// fetch after a change overwrites what the caller sees; copy the record to compare before and
// after.
const DistStatsRecord& Distribution::Stats() {
  if (!statsValid_) {
    stats_ = DistStatsRecord{};
    Lib().DistGetStats(handle_, &stats_);
    statsValid_ = true;
  }
  return stats_;
}

double Distribution::ValueOfText(int index, const std::string& text) const {
  // An empty truncation bound means no bound, so the minimum becomes minus infinity and the
  // maximum plus infinity. For a parameter or the shift, empty means no value.
  if (text.empty()) return index == kTruncMinIndex ? kMinusInfinity : index == kTruncMaxIndex ? kPlusInfinity : kNotAvailable;
  if (text[0] != '=') {
    double value;
    TextToDouble(text, value);
    return value;
  }
  // A formula has a value only with a worksheet to evaluate it on. Without one, or when the result
  // is not a finite number, the argument becomes kNotAvailable while SetArgText still keeps the
  // formula.
  if (!ExcelEvaluationContext) return kNotAvailable;
  const auto value = ExcelEvaluationContext->Evaluate(text);
  return value && std::isfinite(*value) ? *value : kNotAvailable;
}

void Distribution::SetArgText(int index, const std::string& text) {
  CheckIndex(index);
  std::string trimmed = Trimmed(text);
  double ignored;
  if (!trimmed.empty() && !TextToDouble(trimmed, ignored) && trimmed[0] != '=') trimmed = "=" + trimmed;
  SetArgs(index, ValueOfText(index, trimmed));
  // Stored last because SetArgs clears the text of the index it sets.
  argTexts_[static_cast<std::size_t>(index)] = trimmed;
}

// Formats the library's number when no usable text is stored; empty when there is no value.
std::string Distribution::ValueText(int index) const {
  const double value = Args(index);
  if (value == kNotAvailable) return {};
  if (DebugNoRounding) return DoubleToText(value, NumberFormat::GeneralNumber);
  DistParamInfo info;
  const bool known = GetParamInfo(distID(), info);
  if (index <= 5 && !known) return {};
  // Shift and truncation have no display mode in the catalogue and use mode 2. That mode needs the
  // distribution's characteristic scale, which is computed only then.
  const int mode = index > 5 ? 2 : info.ParamDisplayMode[static_cast<std::size_t>(index - 1)];
  const double scale = mode == 2 ? CharacteristicScale(const_cast<Distribution&>(*this)) : 0;
  // A parameter goes into the cell's formula as the number it is, without the display's trailing zeros.
  return WithoutTrailingZeros(FormatNumber(value, mode, scale, 5));
}

std::string Distribution::GetArgText(int index) const {
  CheckIndex(index);
  const std::string& stored = argTexts_[static_cast<std::size_t>(index)];
  return stored.empty() ? ValueText(index) : stored;
}

std::string Distribution::ArgDisplayText(int index) const {
  CheckIndex(index);
  const std::string& stored = argTexts_[static_cast<std::size_t>(index)];
  double ignored;
  // A typed number is shown as typed, but a formula is shown by its value: with 3 in A1, "=A1"
  // displays as "3", while GetArgText still returns "=A1".
  if (!stored.empty() && stored[0] != '=' && TextToDouble(stored, ignored)) return stored;
  const std::string shown = ValueText(index);
  return shown.empty() ? "?" : shown;
}

ErrorCode Distribution::CheckArgValue(const std::string& text, double value, bool mustBeInteger) {
  // This test must come before the whole-number test, which 1.01E+300 would pass. The text tells
  // the two cases apart: blank is missing, anything else could not be evaluated.
  if (value == kNotAvailable) return Trimmed(text).empty() ? errors::MissingArgument : errors::InvalidArgument;
  if (mustBeInteger && !IsWhole(value)) return errors::ArgumentNotIntegral;
  return 0;
}

ErrorCode Distribution::SetTable(int which, const std::vector<double>& values) {
  which = which == kXTable ? kXTable : kPTable;
  // With text and reference cleared, GetTableString rebuilds its text from the values in the
  // library.
  TableText(which).clear();
  TableRef(which).clear();
  MarkStatsStale();
  // The library takes the size as a 16-bit integer, so a larger table is refused before the cast
  // could wrap.
  if (values.size() > 32767) return errors::InvalidDistribution;
  return Lib().DistSetTable(handle_, which, static_cast<int16_t>(values.size()), values.empty() ? nullptr : values.data());
}

ErrorCode Distribution::SetTableString(int which, int32_t maxSize, const std::string& text) {
  which = which == kXTable ? kXTable : kPTable;
  TableText(which) = text;
  TableRef(which).clear();
  MarkStatsStale();
  if (maxSize <= 0) return Lib().DistSetTable(handle_, which, 0, nullptr);
  if (maxSize > 32767) return errors::InvalidDistribution;
  std::vector<double> values;
  bool failed = false;
  std::string rest = text;
  // Each pass cuts one token off the front: "1\r\n2\r\n" with a maxSize of 2 gives "1" and then
  // "2". If the text runs out early, the remaining tokens are empty.
  for (int32_t i = 0; i < maxSize; ++i) {
    const auto end = rest.find("\r\n");
    const std::string token = end == std::string::npos ? rest : rest.substr(0, end);
    rest = end == std::string::npos ? std::string() : rest.substr(end + 2);
    double value;
    // A bad token still takes its place in the table, so later values keep their positions. The
    // table goes to the library all the same, and the failure is reported afterwards.
    if (!TextToDouble(token, value)) failed = true;
    values.push_back(value);
  }
  const ErrorCode code = Lib().DistSetTable(handle_, which, static_cast<int16_t>(values.size()), values.data());
  return failed ? errors::InvalidDistribution : code;
}

std::string Distribution::GetTableString(int which) const {
  which = which == kXTable ? kXTable : kPTable;
  const std::string& stored = which == kXTable ? XTableString : PTableString;
  if (!stored.empty()) return stored;
  int16_t count = 0;
  if (Lib().DistGetTableSize(handle_, static_cast<int16_t>(which), &count) != 0 || count <= 0) return {};
  std::vector<double> values(static_cast<std::size_t>(count));
  if (Lib().DistGetTable(handle_, static_cast<int16_t>(which), values.data()) != 0) return {};
  std::string text;
  // The last value is ended by CR-LF too, so counting the line ends gives the number of values, as
  // ReadFromFile does.
  for (double value : values) text += DoubleToText(value, NumberFormat::GeneralNumber) + "\r\n";
  return text;
}

ErrorCode Distribution::SetTableReference(int which, const std::string& reference) {
  which = which == kXTable ? kXTable : kPTable;
  MarkStatsStale();
  TableRef(which) = reference;
  TableText(which).clear();
  // The old values are emptied before the cells are read, so a reference that fails leaves an
  // empty table rather than stale numbers. The reference itself stays remembered.
  Lib().DistSetTable(handle_, which, 0, nullptr);
  if (!ExcelEvaluationContext) return errors::NoSpreadsheet;
  const auto range = ExcelEvaluationContext->Range(reference, kLongestTableReference);
  if (!range || range->rows < 1 || range->columns < 1) return errors::InvalidReference;
  // One row or one column is accepted: A1:A10 and A1:J1 pass, A1:B2 does not.
  if (range->rows > 1 && range->columns > 1) return errors::TableNotOneLine;
  // Only the cells read go to the library: a longer column is cut at its first cells, never padded.
  std::vector<double> values;
  bool failed = false;
  for (const std::string& text : range->texts) {
    if (values.size() >= static_cast<std::size_t>(kLongestTableReference)) break;
    double value;
    if (!TextToDouble(text, value)) failed = true;
    values.push_back(value);
  }
  const ErrorCode code =
      Lib().DistSetTable(handle_, which, static_cast<int16_t>(values.size()), values.empty() ? nullptr : values.data());
  if (code != 0) return code;
  return failed ? errors::InvalidDistribution : 0;
}

ErrorCode Distribution::SetTableFromArrayText(int which, const std::string& text) {
  which = which == kXTable ? kXTable : kPTable;
  const std::string trimmed = Trimmed(text);
  MarkStatsStale();
  TableText(which).clear();
  TableRef(which).clear();
  const LocaleSeparators& s = Separators();
  // Text that does not open with the user's array brace is taken as a worksheet reference.
  if (trimmed.compare(0, s.ArrayLeftBrace.size(), s.ArrayLeftBrace) != 0) return SetTableReference(which, trimmed);
  // The length is tested first so that a lone brace cannot serve as both ends, and the subtraction
  // below it cannot go under zero.
  if (trimmed.size() < s.ArrayLeftBrace.size() + s.ArrayRightBrace.size() ||
      trimmed.compare(trimmed.size() - s.ArrayRightBrace.size(), std::string::npos, s.ArrayRightBrace) != 0)
    return errors::InvalidArgument;
  std::string inner = trimmed.substr(s.ArrayLeftBrace.size(),
                                     trimmed.size() - s.ArrayLeftBrace.size() - s.ArrayRightBrace.size()) + "\r\n";
  // The array becomes the line form that SetTableString splits: "{1,2,3}" with a comma separator
  // turns into "1\r\n2\r\n3\r\n", whose three line ends give the size 3.
  ReplaceAll(inner, s.ArrayColumnSeparator, "\r\n");
  return SetTableString(which, static_cast<int32_t>(Count(inner, "\r\n")), inner);
}

std::string Distribution::TableFunctionText(int which, bool inCurrentUsersLocale) const {
  const std::string& reference = GetTableReference(which);
  if (!reference.empty()) return reference;
  const LocaleSeparators& s = Separators();
  const std::string left = inCurrentUsersLocale ? s.ArrayLeftBrace : "{";
  const std::string right = inCurrentUsersLocale ? s.ArrayRightBrace : "}";
  const std::string separator = inCurrentUsersLocale ? s.ArrayColumnSeparator : ",";
  std::string text = GetTableString(which);
  ReplaceAll(text, "\r\n", separator);
  // Every line end became a separator, so "1\r\n2\r\n" is now "1,2,"; the last one is dropped to
  // give "{1,2}".
  if (text.size() >= separator.size() && text.compare(text.size() - separator.size(), std::string::npos, separator) == 0)
    text.resize(text.size() - separator.size());
  return left + text + right;
}

std::string Distribution::FunctionString(bool includeParameters) const {
  const DistributionId id = distID();
  std::string text = DistNameFromID(id);
  DistParamInfo info;
  if (!includeParameters || !GetParamInfo(id, info)) return text;
  const std::string& list = Separators().ListSeparator;
  const LocaleSeparators& s = Separators();
  text += "(";
  bool any = false;
  auto item = [&](const std::string& part) {
    if (any) text += list + " ";
    text += part;
    any = true;
  };
  for (int i = 1; i <= info.NumParams; ++i) item(ArgDisplayText(i));
  if (info.HasXTable) item(s.ArrayLeftBrace + "x" + s.ArrayRightBrace);
  if (info.HasPTable) item(s.ArrayLeftBrace + "p" + s.ArrayRightBrace);
  text += ")";
  const double low = Args(kTruncMinIndex), high = Args(kTruncMaxIndex);
  // Either bound alone brings in the truncation part, and the open side is written as an infinity:
  // with only a maximum of 20 and a comma separator, " Trunc(-inf,20)".
  if (low != kMinusInfinity || high != kPlusInfinity)
    text += " Trunc(" + (low == kMinusInfinity ? std::string("-inf") : ArgDisplayText(kTruncMinIndex)) + list +
            (high == kPlusInfinity ? std::string("+inf") : ArgDisplayText(kTruncMaxIndex)) + ")";
  const double shift = Args(kShiftIndex);
  // A positive shift gets its plus sign here; a negative one brings its own minus with its text.
  if (shift > 0) text += " Shift=+" + ArgDisplayText(kShiftIndex);
  if (shift < 0) text += " Shift=" + ArgDisplayText(kShiftIndex);
  return text;
}

ErrorCode Distribution::GetAtVexaFunctionString(std::string& funcStr, bool inCurrentUsersLocale,
                                                bool omitFinalParenthesis, int* numArgs) const {
  const std::string separator = inCurrentUsersLocale ? Separators().ListSeparator + " " : ", ";
  const DistributionId id = distID();
  DistParamInfo info;
  // For an unknown id numArgs is left untouched as well as the text, so callers should initialise
  // both.
  if (!GetParamInfo(id, info)) return 0;
  std::string text = "Vexa" + DistNameFromID(id) + "(";
  int items = 0;
  auto item = [&](const std::string& part) {
    if (items > 0) text += separator;
    text += part;
    ++items;
  };
  // Parameters without a text or value are left out and not counted. Stored formulas lose their
  // "=", since they now stand inside another function: "=A1" is written as A1.
  for (int i = 1; i <= info.NumParams; ++i)
    if (const std::string arg = GetArgText(i); !arg.empty()) item(StripLeadingEquals(arg));
  if (id == dist_id::SimTable && !SimTableString.empty()) item(SimTableString);
  if (info.HasXTable) item(TableFunctionText(kXTable, inCurrentUsersLocale));
  if (info.HasPTable) item(TableFunctionText(kPTable, inCurrentUsersLocale));
  if (Args(kShiftIndex) != 0) item(" VexaShift(" + StripLeadingEquals(GetArgText(kShiftIndex)) + ")");
  const double low = Args(kTruncMinIndex), high = Args(kTruncMaxIndex);
  // Truncation counts as one item however many bounds it has. An open side stays empty but keeps
  // its separator, so that a lone maximum of 20 is still read as the second argument:
  // "VexaTruncate(, 20)".
  if (low != kMinusInfinity || high != kPlusInfinity)
    item("VexaTruncate(" + (low == kMinusInfinity ? std::string() : StripLeadingEquals(GetArgText(kTruncMinIndex))) +
         separator + (high == kPlusInfinity ? std::string() : StripLeadingEquals(GetArgText(kTruncMaxIndex))) + ")");
  if (!omitFinalParenthesis) text += ")";
  funcStr = text;
  if (numArgs) *numArgs = items;
  return 0;
}

ErrorCode Distribution::Copy(Distribution& destination) {
  destination.Name = Name;
  // These calls are for the texts. A formula may find no worksheet in the destination and give
  // kNotAvailable for the moment; the library copy below then puts in the source's numbers.
  for (int i = 1; i <= kTruncMaxIndex; ++i) destination.SetArgText(i, argTexts_[static_cast<std::size_t>(i)]);
  for (int which : {kXTable, kPTable}) {
    if (!GetTableReference(which).empty()) {
      // The destination takes the values read now, and no reference.
      if (const ErrorCode code = SetTableReference(which, GetTableReference(which)); code != 0) return code;
      destination.TableRef(which).clear();
      destination.TableText(which).clear();
      continue;
    }
    int16_t size = 0;
    if (Lib().DistGetTableSize(handle_, static_cast<int16_t>(which), &size) == 0)
      destination.SetTableString(which, size, GetTableString(which));
  }
  destination.SimTableString = SimTableString;
  // Comes after the texts and tables, because setting those also writes numbers into the
  // destination's library object.
  const ErrorCode code = Lib().DistCopy(destination.handle_, handle_);
  destination.MarkStatsStale();
  return code;
}

ErrorCode Distribution::WriteToFile(RecordWriter& file) const {
  if (!XTableRef.empty() || !PTableRef.empty()) return errors::UnknownError;
  file.String(Name);
  file.I16(distID());
  for (int i = 1; i <= kTruncMaxIndex; ++i) {
    file.F64(Args(i));
    file.String(argTexts_[static_cast<std::size_t>(i)]);
  }
  file.String(GetTableString(kXTable));
  file.String(GetTableString(kPTable));
  return 0;
}

ErrorCode Distribution::ReadFromFile(RecordReader& file, const std::string& recordedDecimalSeparator) {
  Name = file.String();
  const int16_t id = file.I16();
  // Checked before the id is applied, so a record cut short in its head does not change the
  // family.
  if (file.failed()) return errors::ReadError;
  setDistID(id);
  const std::string& current = Separators().DecimalSeparator;
  const bool sameLocale = recordedDecimalSeparator == current;
  for (int i = 1; i <= kTruncMaxIndex; ++i) {
    const double value = file.F64();
    const std::string text = file.String();
    if (file.failed()) return errors::ReadError;
    // The saved number is used as it is, so loading needs no worksheet even for formulas. The text
    // follows because SetArgs clears it; under another decimal separator it stays empty and the
    // number is formatted afresh.
    SetArgs(i, value);
    if (sameLocale) argTexts_[static_cast<std::size_t>(i)] = text;
  }
  // A braced list is evaluated from left to right, which keeps the X table first, as WriteToFile
  // wrote it. The positions also match kXTable and kPTable, used as indexes below.
  std::string tables[2] = {file.String(), file.String()};
  if (file.failed()) return errors::ReadError;
  for (int which : {kXTable, kPTable}) {
    std::string& text = tables[which];
    if (!sameLocale) ReplaceAll(text, recordedDecimalSeparator, current);
    // Applied at once: a predefined distribution read with its project must fit as it was saved.
    if (!text.empty()) SetTableString(which, static_cast<int32_t>(Count(text, "\r\n")), text);
  }
  MarkStatsStale();
  return 0;
}

}  // namespace vxkmodel
