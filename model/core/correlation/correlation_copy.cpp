/*
 * Edits one matrix apart from the model: InitNew or InitFrom fills the copy, the editing methods
 * change it, and Matches tells whether it still equals a given matrix. Coefficients lie row by row
 * in one vector whose stride is n_, so n_, values_ and the slots of every instance have to change
 * together. Slots are filled through SetInput, which relies on Mark to move the being-edited flag
 * from the old input to the new one. Positions and instance numbers count from 1 and are lowered
 * by one only where a vector is indexed.
 */
#include "correlation_copy.h"

#include <algorithm>
#include <cstdio>

#include "model.h"
#include "vb_util.h"

namespace vxkmodel {
namespace {

// Accepts null so that callers can pass a free slot without testing it. The mark is a plain flag
// and not a count, so the last call for an input decides.
void Mark(ModelInput* input, bool editing) {
  if (input) input->BeingEditedInCorrelationWindow = editing;
}

}  // namespace

void CorrelationCopy::InitNew(const std::vector<ModelInput*>& inputs, int n, const std::string& book) {
  // Must come first: the assignment to instances below drops the old slots, and inputs still
  // marked there could no longer be reached.
  ReleaseAll();
  name = "NewMatrix";
  description.clear();
  workbook = book;
  n_ = n;
  // n_ is already set here because Index uses it as the stride. Off-diagonal cells start at 0.
  values_.assign(static_cast<std::size_t>(n) * static_cast<std::size_t>(n), 0);
  for (int i = 1; i <= n; ++i) values_[Index(i, i)] = 1;
  instances = {InstanceRecord{kDefaultInstance, std::vector<ModelInput*>(static_cast<std::size_t>(n))}};
  activeInstance = 1;
  // Fewer inputs than n leave the remaining slots free; inputs beyond n are ignored.
  for (int i = 1; i <= n && i <= static_cast<int>(inputs.size()); ++i) SetInput(1, i, inputs[static_cast<std::size_t>(i - 1)]);
}

void CorrelationCopy::InitFrom(const ModelCorrelation& matrix) {
  ReleaseAll();
  name = matrix.Name;
  description = matrix.Description;
  workbook = matrix.WorkbookName;
  n_ = matrix.size;
  values_ = matrix.coefficients();
  instances.clear();
  for (const auto& instance : matrix.Instances) {
    // The record is added with its n_ empty slots first, since SetInput addresses it by its
    // number. InputAt gives null beyond an instance's own slots, which simply leaves the position
    // free here.
    instances.push_back({instance->Name, std::vector<ModelInput*>(static_cast<std::size_t>(n_))});
    for (int i = 1; i <= n_; ++i) SetInput(static_cast<int>(instances.size()), i, instance->InputAt(i));
  }
  // A matrix without instances still gets the default one, because active() needs an instance to
  // refer to.
  if (instances.empty()) instances.push_back({kDefaultInstance, std::vector<ModelInput*>(static_cast<std::size_t>(n_))});
  activeInstance = 1;
}

bool CorrelationCopy::Matches(const ModelCorrelation& matrix) const {
  if (name != matrix.Name || description != matrix.Description || workbook != matrix.WorkbookName ||
      n_ != matrix.size || values_ != matrix.coefficients())
    return false;
  // The instances as InitFrom makes them.
  std::vector<InstanceRecord> held;
  for (const auto& instance : matrix.Instances) {
    InstanceRecord& record = held.emplace_back(InstanceRecord{instance->Name, {}});
    for (int i = 1; i <= n_; ++i) record.inputs.push_back(instance->InputAt(i));
  }
  // The same fallback as in InitFrom; without it an untouched copy of a matrix that has no
  // instances would count as changed.
  if (held.empty()) held.push_back({kDefaultInstance, std::vector<ModelInput*>(static_cast<std::size_t>(n_))});
  // With both end iterators a different number of instances also counts as a difference. Order and
  // letter case of the names matter, and inputs are compared by address.
  return std::equal(
      held.begin(), held.end(), instances.begin(), instances.end(),
      [](const InstanceRecord& a, const InstanceRecord& b) { return a.name == b.name && a.inputs == b.inputs; });
}

std::string CorrelationCopy::CellText(int row, int col) const {
  const double value = coefficient(row, col);
  if (value == NotAvailableValue) return "?";
  // As long as the number needs: a typed 1E+300 is shown whole, not cut into a fixed cell buffer.
  const int length = std::snprintf(nullptr, 0, "%.3f", value);
  // One character more than the text, for the terminating null that snprintf writes; pop_back
  // takes it off again. -0.5 gives "-0.500": length 6, buffer 7.
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  std::snprintf(text.data(), text.size(), "%.3f", value);
  text.pop_back();
  return text;
}

void CorrelationCopy::SetCoefficient(int row, int col, const std::string& text) {
  const double value = IsNumeric(text) ? std::stod(Trim(text)) : NotAvailableValue;
  values_[Index(row, col)] = value;
  values_[Index(col, row)] = value;
}

// Takes the cells as given, without mirroring them or setting the diagonal, so the caller has to
// pass a symmetric matrix. A short vector is filled up with 0, a long one cut to n x n.
void CorrelationCopy::SetCoefficients(const std::vector<double>& rowMajor) {
  values_ = rowMajor;
  values_.resize(static_cast<std::size_t>(n_) * static_cast<std::size_t>(n_), 0);
}

std::string CorrelationCopy::Label(int pos) const {
  // active() indexes without a check, so a copy with no valid active instance shows the bare
  // position number instead.
  if (activeInstance < 1 || activeInstance > static_cast<int>(instances.size())) return std::to_string(pos);
  const ModelInput* input = active().inputs[static_cast<std::size_t>(pos - 1)];
  return input ? CorrelationDisplayString(*input, workbook) : "-----";
}

std::string CorrelationCopy::CornerText() const {
  std::string text = name + " (" + std::to_string(n_) + "x" + std::to_string(n_) + ")";
  if (UpperCase(active().name) != kDefaultInstance) text += "\n" + active().name;
  return text;
}

void CorrelationCopy::SetInput(int instance, int pos, ModelInput* input) {
  ModelInput*& slot = instances[static_cast<std::size_t>(instance - 1)].inputs[static_cast<std::size_t>(pos - 1)];
  // Unmarking before marking matters when the same input is put into its slot again: it ends up
  // marked.
  Mark(slot, false);
  slot = input;
  Mark(slot, true);
}

ErrorCode CorrelationCopy::InsertRowsColumns(int at, int k, int maxSize) {
  if (n_ + k > maxSize) return errors::CorrelationTooLarge;
  // The size check above has already passed, and nothing was changed before it, so a refused
  // insertion leaves the copy as it was.
  if (at < 1 || at > n_) at = n_ + 1;
  for (InstanceRecord& record : instances)
    record.inputs.insert(record.inputs.begin() + (at - 1), static_cast<std::size_t>(k), nullptr);
  const int old = n_;
  const std::vector<double> before = values_;
  n_ += k;
  values_.assign(static_cast<std::size_t>(n_) * static_cast<std::size_t>(n_), 0);
  // Maps an old position to its new one. With at = 2 and k = 1, position 1 stays and 2 becomes 3;
  // row and column 2 keep the zeros from assign. The old cells are read with the old stride from
  // before.
  const auto moved = [&](int i) { return i < at ? i : i + k; };
  for (int i = 1; i <= old; ++i)
    for (int j = 1; j <= old; ++j)
      values_[Index(moved(i), moved(j))] =
          before[static_cast<std::size_t>(i - 1) * static_cast<std::size_t>(old) + static_cast<std::size_t>(j - 1)];
  for (int i = 1; i <= n_; ++i) values_[Index(i, i)] = 1;
  return 0;
}

ErrorCode CorrelationCopy::DeleteRowsColumns(int first, int last) {
  const int d = last - first + 1;
  if (first < 1 || last > n_ || d < 1) return errors::UnknownError;
  if (n_ - d < 2) return errors::MatrixTooSmall;
  for (InstanceRecord& record : instances) {
    // The marks go before the slots are erased, while the inputs can still be reached.
    for (int i = first; i <= last; ++i) Mark(record.inputs[static_cast<std::size_t>(i - 1)], false);
    record.inputs.erase(record.inputs.begin() + (first - 1), record.inputs.begin() + last);
  }
  const int old = n_;
  const std::vector<double> before = values_;
  n_ -= d;
  values_.assign(static_cast<std::size_t>(n_) * static_cast<std::size_t>(n_), 0);
  // The reverse of the mapping used for insertion: after positions 2..3 of 5 are deleted, d is 2
  // and new position 2 reads old position 4.
  const auto source = [&](int i) { return i < first ? i : i + d; };
  for (int i = 1; i <= n_; ++i)
    for (int j = 1; j <= n_; ++j)
      values_[Index(i, j)] = before[static_cast<std::size_t>(source(i) - 1) * static_cast<std::size_t>(old) +
                                    static_cast<std::size_t>(source(j) - 1)];
  return 0;
}

void CorrelationCopy::DetachInputs(int first, int last) {
  for (int i = std::max(first, 1); i <= std::min(last, n_); ++i) SetInput(activeInstance, i, nullptr);
}

int CorrelationCopy::InstanceIndex(const std::string& instanceName) const {
  for (std::size_t i = 0; i < instances.size(); ++i)
    if (EqualsNoCase(instances[i].name, instanceName)) return static_cast<int>(i) + 1;
  return 0;
}

ErrorCode CorrelationCopy::CreateInstance(const std::string& instanceName) {
  if (static_cast<int>(instances.size()) >= kMaxInstances) return errors::TooManyInstances;
  if (InstanceIndex(instanceName) != 0) return errors::InstanceExists;
  auto place = instances.begin();
  // The default instance goes first and the others follow by name in upper case. It has to be
  // skipped in the search because "[" sorts after the capital letters, so a new "A" would
  // otherwise land before it. With "[DEFAULT]", "B" and "D", a new "C" becomes number 3.
  if (UpperCase(instanceName) != kDefaultInstance)
    place = std::find_if(instances.begin(), instances.end(), [&](const InstanceRecord& record) {
      return UpperCase(record.name) != kDefaultInstance && UpperCase(record.name) > UpperCase(instanceName);
    });
  place = instances.insert(place, {instanceName, std::vector<ModelInput*>(static_cast<std::size_t>(n_))});
  activeInstance = static_cast<int>(place - instances.begin()) + 1;
  return 0;
}

ErrorCode CorrelationCopy::DeleteInstance(int index) {
  if (index < 1 || index > static_cast<int>(instances.size())) return errors::IndexOutOfRange;
  if (instances.size() == 1) return errors::LastInstance;
  for (ModelInput* input : instances[static_cast<std::size_t>(index - 1)].inputs) Mark(input, false);
  instances.erase(instances.begin() + (index - 1));
  activeInstance = std::max(index - 1, 1);
  return 0;
}

ErrorCode CorrelationCopy::RenameInstance(int index, const std::string& newName) {
  if (index < 1 || index > static_cast<int>(instances.size())) return errors::IndexOutOfRange;
  // Finding the instance itself is allowed, so a name can be changed in letter case alone.
  if (const int other = InstanceIndex(newName); other != 0 && other != index) return errors::InstanceExists;
  instances[static_cast<std::size_t>(index - 1)].name = newName;
  return 0;
}

ErrorCode CorrelationCopy::AddInputs(const std::vector<ModelInput*>& inputs, AddMode mode, int p, int maxSize) {
  const int m = static_cast<int>(inputs.size());
  if (mode == AddMode::Cancel) return errors::Cancelled;
  if (m == 0 || p < 1 || p > n_ + 1) return errors::UnknownError;
  // Fixed before the insertion, which raises n_.
  if (mode == AddMode::Append) p = n_ + 1;
  // Replace adds only the positions the inputs run past the end: from p = n - 1, three inputs take n - 1, n
  // and one new position n + 1.
  const int added = mode == AddMode::Replace ? std::max(0, m + p - n_ - 1) : m;
  // The only step that can still fail, so it runs before any slot changes. For Replace the new
  // positions go to the end, and the loop below then fills old and new slots alike.
  if (added > 0)
    if (const ErrorCode code = InsertRowsColumns(mode == AddMode::Replace ? n_ + 1 : p, added, maxSize)) return code;
  for (int j = 0; j < m; ++j) SetInput(activeInstance, p + j, inputs[static_cast<std::size_t>(j)]);
  return 0;
}

// Writes through the stored pointers, also from the destructor, so inputs held here must still
// exist then. The instances themselves stay, with empty slots.
void CorrelationCopy::ReleaseAll() {
  for (InstanceRecord& record : instances)
    for (ModelInput*& input : record.inputs) {
      Mark(input, false);
      input = nullptr;
    }
}

}  // namespace vxkmodel
