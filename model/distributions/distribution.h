// One probability distribution of the model program: a family and its arguments, as numbers and as the
// texts the user typed (a number, or a formula evaluated on a worksheet), optional X and P tables given as
// values, as text or as a worksheet reference, and a display name. It wraps one distribution object of the
// fitting library, which does all the mathematics, and makes the two texts of a distribution: the display
// text ("Normal(10, 1)") and the worksheet function ("VexaNormal(10, 1)").
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <tailrix.h>

#include "catalogue.h"
#include "error_codes.h"

namespace vxkmodel {

class EvaluationContext;
class RecordReader;
class RecordWriter;

// Argument indexes: 1..5 the parameters, 6 the shift, 7 the truncation minimum, 8 the maximum.
inline constexpr int kShiftIndex = 6, kTruncMinIndex = 7, kTruncMaxIndex = 8;
// Tables: 0 the X table, any other value the P table.
inline constexpr int kXTable = 0, kPTable = 1;
// A column reference is read to this many cells at most.
inline constexpr int32_t kLongestTableReference = 1001;

class Distribution {
 public:
  // A fresh library object of id 0 (None); throws when the fitting library cannot make one.
  Distribution();
  ~Distribution();
  Distribution(const Distribution&) = delete;
  Distribution& operator=(const Distribution&) = delete;

  std::string Name;
  std::string SimTableString;
  std::string XTableString, PTableString;
  std::string XTableRef, PTableRef;
  EvaluationContext* ExcelEvaluationContext = nullptr;
  bool DebugNoRounding = false;

  DistributionId distID() const;
  void setDistID(DistributionId id);
  // The family's default arguments; texts and tables cleared (not the name, not the references).
  void Default(DistributionId id);
  // The value of an argument index (error -4002 raised for another index); a failing truncation getter
  // gives 1.01E+300.
  double Args(int index) const;
  void SetArgs(int index, double value);
  bool Valid() const;
  bool IsDiscrete() const;
  double XToP(double x) const;
  double PToX(double p) const;
  double XtoY(double x) const;
  double roundingScale() { return CharacteristicScale(*this); }
  // The statistics record, fetched again after every change.
  const DistStatsRecord& Stats();
  void MarkStatsStale() { statsValid_ = false; }
  int32_t LibraryHandle() const { return handle_; }

  // Trims the text, makes a text that is neither a number nor begins with "=" a formula, and sets the value
  // (a formula evaluated on the worksheet; 1.01E+300 when it cannot be).
  void SetArgText(int index, const std::string& text);
  std::string GetArgText(int index) const;
  std::string ArgDisplayText(int index) const;
  // -4502 missing, -4503 invalid, -4504 not whole, else 0.
  static ErrorCode CheckArgValue(const std::string& text, double value, bool mustBeInteger);

  ErrorCode SetTable(int which, const std::vector<double>& values);
  // `maxSize` numbers split off the text at CR-LF; -4500 when one is not a number.
  ErrorCode SetTableString(int which, int32_t maxSize, const std::string& text);
  std::string GetTableString(int which) const;
  ErrorCode SetTableReference(int which, const std::string& reference);
  const std::string& GetTableReference(int which) const { return which == kXTable ? XTableRef : PTableRef; }
  // "{1,2,3}" in the user's syntax, or a reference.
  ErrorCode SetTableFromArrayText(int which, const std::string& text);
  std::string TableFunctionText(int which, bool inCurrentUsersLocale) const;

  std::string FunctionString(bool includeParameters) const;
  // The worksheet function text; 0 (and the text unchanged) also for an id the catalogue does not know.
  ErrorCode GetAtVexaFunctionString(std::string& funcStr, bool inCurrentUsersLocale, bool omitFinalParenthesis = false,
                                    int* numArgs = nullptr) const;

  ErrorCode Copy(Distribution& destination);
  // -4000 (nothing written) while a table comes from a reference. A table given as values is written as
  // its text, so that it is read back.
  ErrorCode WriteToFile(RecordWriter& file) const;
  // The argument texts are kept only when `recordedDecimalSeparator` is the user's; table texts are
  // converted to the user's separator and applied. -4207 for a record cut short.
  ErrorCode ReadFromFile(RecordReader& file, const std::string& recordedDecimalSeparator);

 private:
  static void CheckIndex(int index);
  std::string& TableText(int which) { return which == kXTable ? XTableString : PTableString; }
  std::string& TableRef(int which) { return which == kXTable ? XTableRef : PTableRef; }
  double ValueOfText(int index, const std::string& text) const;
  std::string ValueText(int index) const;

  int32_t handle_ = 0;
  std::array<std::string, 9> argTexts_{};  // 1..8
  DistStatsRecord stats_{};
  bool statsValid_ = false;
};

}  // namespace vxkmodel
