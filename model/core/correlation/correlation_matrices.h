// The model's correlation matrices: each a named square table of rank-correlation coefficients kept on the
// correlation sheet of one workbook, with its instances (groups of inputs that share the coefficients; the
// group without a name is "[DEFAULT]"). Which input stands at which position is written in the input's own
// formula as a VexaCorrmat call. Rebuilt with the model: first the matrices from the workbooks, then the
// inputs the scan found attached to them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "error_codes.h"

namespace vxkmodel {

class Model;
class ModelCorrelation;
class ModelCorrelations;
class ModelInput;

// The value a coefficient holds when the text or number it came from is no coefficient.
inline constexpr double NotAvailableValue = -1.0E+300;
inline constexpr const char* kDefaultInstance = "[DEFAULT]";

class ModelCorrelationInstance {
 public:
  ModelCorrelationInstance(ModelCorrelation& parent, std::string name);

  ModelCorrelation* Parent;
  std::string Name;
  // Slot i - 1 holds the input at position i; null for a free position.
  std::vector<ModelInput*> Inputs;

  ModelInput* InputAt(int pos) const;
  // -4002 outside 1..n, -4718 for a taken position.
  ErrorCode AddInput(ModelInput& input, int pos);
  ErrorCode RemoveInput(int pos);
  // Writes the correlation function into every member's formula; stops at the first failure.
  ErrorCode ApplyToInputs();
  // Takes the correlation function out of every member's formula; the first failure stops it and is returned
  // (the members already detached stay detached).
  ErrorCode DetachAll();
  // The members forget the instance and the slots empty.
  void Terminate();

  std::string displayString() const;
  std::string KeyName() const;
};

class ModelCorrelation {
 public:
  explicit ModelCorrelation(ModelCorrelations& parent) : Parent(&parent) {}
  ~ModelCorrelation();

  ModelCorrelations* Parent;
  std::string Name, WorkbookName, Description;
  int16_t WorksheetIndex = 0;
  int16_t size = 0;
  // In collection order: "[DEFAULT]" first, the others by name without regard to case.
  std::vector<std::unique_ptr<ModelCorrelationInstance>> Instances;
  bool BeingEditedInCorrelationWindow = false;

  double values(int row, int col) const { return values_[Index(row, col)]; }
  void setValue(int row, int col, double value) { values_[Index(row, col)] = value; }
  // Row by row, n * n values.
  const std::vector<double>& coefficients() const { return values_; }
  void SetValues(const std::vector<double>& rowMajor, int n);

  std::string Key() const;
  std::string DescriptionString() const;
  std::string NodeKey() const;
  // -1 when the other's description sorts first (without regard to case), 1 after it, 0 for this matrix.
  int Compare(const ModelCorrelation& other) const;

  ModelCorrelationInstance* Instance(const std::string& name) const;
  // -4703 for a name already there (any case).
  ErrorCode AddInstance(const std::string& name, ModelCorrelationInstance*& instance);
  ErrorCode RemoveAllInstances();
  ErrorCode AttachInput(ModelInput& input, const std::string& instanceName, int pos, bool createIfNotThere,
                        ModelCorrelationInstance*& instance);
  ErrorCode ApplyToInputs();

  // Block k of the workbook's correlation sheet.
  ErrorCode ReadFromWorkbook(const std::string& workbook, int k);
  ErrorCode WriteToWorkbook();
  // The members' correlation functions, the block on the sheet and the matrix's names go; the matrix leaves
  // its collection (and is destroyed) only when everything before succeeded.
  ErrorCode Delete(bool deleteEmptyCorrelationSheet);
  // 1 when every member's cell still holds the formula the model knows, else the first cell's answer.
  ErrorCode CheckConsistencyWithExcel(int initOrApply);
  bool OKToEditInInterface() const;

 private:
  std::size_t Index(int row, int col) const {
    return static_cast<std::size_t>(row - 1) * static_cast<std::size_t>(size) + static_cast<std::size_t>(col - 1);
  }
  std::vector<double> values_;
};

class ModelCorrelations {
 public:
  explicit ModelCorrelations(Model& model) : model_(model) {}
  ~ModelCorrelations();

  Model& model() const { return model_; }
  int Count() const { return static_cast<int>(items_.size()); }
  // 1-based; null outside.
  ModelCorrelation* Item(int index) const;
  // By "WORKBOOK!NAME" without regard to case; null when missing.
  ModelCorrelation* Item(const std::string& key) const;
  const std::vector<std::unique_ptr<ModelCorrelation>>& items() const { return items_; }

  // Reads the matrices of every open workbook's correlation sheet.
  ErrorCode Rescan();
  // -4907 when the workbook already has a matrix of that name.
  ErrorCode Add(const std::string& workbookName, const std::string& name, const std::string& description, int n,
                ModelCorrelation*& correlation);
  bool Remove(ModelCorrelation& correlation);
  // The scan's correlation of an input: the matrix text, the instance name and the position.
  ErrorCode AttachInput(ModelInput& input, const std::string& matrixText, const std::string& instanceName,
                        int position, ModelCorrelationInstance*& instance);
  ErrorCode ResolveCorrelationString(const std::string& text, const std::string& workbookName,
                                     ModelCorrelation*& correlation, ModelCorrelationInstance*& instance,
                                     int& position) const;
  // Renumbers the other matrices of a workbook around a block added (+1 from k on) or removed (-1 above k).
  void Renumber(const std::string& workbookName, int fromIndex, int delta, const ModelCorrelation* except);
  void Clear();

  static std::string RootKey() { return "correlationroot:"; }

 private:
  Model& model_;
  std::vector<std::unique_ptr<ModelCorrelation>> items_;
};

// "VexaCorrmat(" matrix, position[, "instance"] ")" in the user's list separator, the matrix named with its
// workbook when the input lies in another one.
std::string CorrelationFunctionText(const ModelCorrelationInstance& instance, int position,
                                    const std::string& inputWorkbook);
// Writes the input's correlation into its formula (none removes it) and keeps the input's fields.
ErrorCode SetCorrelation(ModelInput& input, ModelCorrelationInstance* instance, int position);
// The label of an input on the sheet and in the window: its address (with the workbook when it lies in another
// one than `workbook`), then a line break and its name.
std::string CorrelationDisplayString(const ModelInput& input, const std::string& workbook);

}  // namespace vxkmodel
