// The correlation window's working copy of one matrix: name, description and workbook, n positions with
// their symmetric coefficients (1 on the diagonal), and the instances with the inputs at each position. Every
// change of a slot moves the inputs' being-edited marks, so that an input held here cannot join another
// matrix. Nothing reaches the model before the window applies the copy.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "correlation_matrices.h"
#include "error_codes.h"

namespace vxkmodel {

// The most instances one matrix may have.
inline constexpr int kMaxInstances = 255;

// How dropped inputs join the matrix: over the positions from p on, as new positions at p, or at the end.
enum class AddMode : int16_t { Cancel = 0, Replace = 1, Insert = 2, Append = 3 };

struct InstanceRecord {
  std::string name;
  std::vector<ModelInput*> inputs;  // slot i - 1 for position i; null = free
};

class CorrelationCopy {
 public:
  CorrelationCopy() = default;
  CorrelationCopy(const CorrelationCopy&) = delete;
  CorrelationCopy& operator=(const CorrelationCopy&) = delete;
  // Every mark this copy set is cleared.
  ~CorrelationCopy() { ReleaseAll(); }

  // A new matrix "NewMatrix" (the identity) with the inputs at positions 1..n of "[DEFAULT]".
  void InitNew(const std::vector<ModelInput*>& inputs, int n, const std::string& workbook);
  void InitFrom(const ModelCorrelation& matrix);
  // True when the copy holds what the matrix holds: name, description, workbook, coefficients and instances.
  bool Matches(const ModelCorrelation& matrix) const;

  std::string name, description, workbook;
  int size() const { return n_; }
  double coefficient(int row, int col) const { return values_[Index(row, col)]; }
  const std::vector<double>& coefficients() const { return values_; }
  // The text of a cell: three decimals, "?" for a cell that holds no number; a number of any size whole.
  std::string CellText(int row, int col) const;
  // The typed text of a cell: a number (any size) or, for anything else, no number; both symmetric cells.
  void SetCoefficient(int row, int col, const std::string& text);
  void SetCoefficients(const std::vector<double>& rowMajor);

  std::vector<InstanceRecord> instances;
  int activeInstance = 1;  // 1-based
  const InstanceRecord& active() const { return instances[static_cast<std::size_t>(activeInstance - 1)]; }
  // The heading of position i: the active instance's input, "-----" when free.
  std::string Label(int pos) const;
  // The grid's corner: name and size, and the active instance's name unless it is "[DEFAULT]".
  std::string CornerText() const;
  // Puts an input (or none) at a position of an instance, moving the marks.
  void SetInput(int instance, int pos, ModelInput* input);

  // k new positions at `at` (outside 1..n: after the last): 0 off the diagonal. -4701 beyond maxSize.
  ErrorCode InsertRowsColumns(int at, int k, int maxSize);
  // Positions first..last go; -4714 when fewer than 2 would remain.
  ErrorCode DeleteRowsColumns(int first, int last);
  // The active instance's positions first..last become free.
  void DetachInputs(int first, int last);
  // -4705 at the limit, -4703 for a name already there (any case); the new instance becomes the active one.
  ErrorCode CreateInstance(const std::string& instanceName);
  // -4002 outside 1..count, -4704 for the last one; the one before becomes active.
  ErrorCode DeleteInstance(int index);
  // -4002 outside 1..count, -4703 for a name another instance holds.
  ErrorCode RenameInstance(int index, const std::string& newName);
  // 1-based index of an instance by name (any case); 0 when there is none.
  int InstanceIndex(const std::string& instanceName) const;
  // Places m inputs from position p of the active instance: Replace adds max(0, m + p - n - 1) positions at
  // the end, Insert and Append (p = n + 1) add m positions at p. The inputs take positions p .. p + m - 1.
  ErrorCode AddInputs(const std::vector<ModelInput*>& inputs, AddMode mode, int p, int maxSize);

  // Clears every mark and empties every slot.
  void ReleaseAll();

 private:
  std::size_t Index(int row, int col) const {
    return static_cast<std::size_t>(row - 1) * static_cast<std::size_t>(n_) + static_cast<std::size_t>(col - 1);
  }
  int n_ = 0;
  std::vector<double> values_;
};

}  // namespace vxkmodel
