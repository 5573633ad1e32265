/*
 * Keeps the model's correlation matrices in step with the correlation sheets of the open workbooks
 * and with the correlation functions in the cells' formulas. The collection owns the matrices and
 * each matrix owns its instances, while instances and inputs only point at each other. Rescan
 * fills the collection from the sheets, and AttachInput then links inputs whose formulas name a
 * matrix. In the other direction WriteToWorkbook stores a matrix and SetCorrelation rewrites an
 * input's formula. WorksheetIndex ties a matrix to its numbered names on the sheet, so Renumber
 * has to follow each matrix written or deleted.
 */
#include "correlation_matrices.h"

#include <algorithm>
#include <cmath>

#include <vexa/automation/dispatch.h>
#include <vexa/automation/errors.h>

#include "application.h"
#include "engine_link.h"
#include "excel_application.h"
#include "internationalization.h"
#include "model.h"
#include "model_program.h"
#include "project.h"
#include "vb_util.h"
#include "vxk_lib.h"
#include "xl_correlations.h"

namespace vxkmodel {
namespace {

// A plain pointer that the program keeps owning. Callers test it for null or hand it on to
// XLCorrelations.
ExcelApplication* ExcelOf(const Model& model) { return model.project().Parent().program().excel.get(); }

// An instance without a name counts as the default one, so a function with an empty instance
// argument finds it.
bool IsDefault(const std::string& name) { return name.empty() || UpperCase(name) == kDefaultInstance; }

// A cell of the sheet as a coefficient: a number (an empty cell is 0, a text that reads as a number that
// number) within -1..+1, else NotAvailableValue.
double Coefficient(const vexa::automation::Variant& value) {
  using vexa::automation::VariantType;
  double number = NotAvailableValue;
  switch (value.type()) {
    case VariantType::Empty: number = 0; break;
    case VariantType::Int16:
    case VariantType::Int32:
    case VariantType::Double: number = value.toDouble(); break;
    case VariantType::String:
      if (const std::string text = value.toString(); IsNumeric(text)) number = std::stod(Trim(text));
      break;
    default: break;
  }
  // Values out of range are not cut to the nearest limit: 1.2 becomes NotAvailableValue, while -1
  // and 1 themselves are kept.
  return std::fabs(number) > 1 ? NotAvailableValue : number;
}

// The key of the matrix a correlation function names: "M" in the input's own workbook, or "'Book 1.xlsx'!M"
// (as CorrelationFunctionText writes it) and "Book1.xlsx!M" in another.
std::string MatrixKey(const std::string& reference, const std::string& inputWorkbook) {
  const std::string text = Trim(reference);
  // The last "!" divides the text, so one inside a quoted workbook name stays part of that name.
  const std::size_t bang = text.rfind('!');
  if (bang == std::string::npos) return inputWorkbook + "!" + text;
  std::string workbook = text.substr(0, bang);
  // Quotes are removed only as a pair; a single one at either end stays in the name.
  if (workbook.size() >= 2 && workbook.front() == '\'' && workbook.back() == '\'') {
    workbook = workbook.substr(1, workbook.size() - 2);
    // Inside the quotes a doubled apostrophe stands for one: 'A''s.xlsx'!M gives A's.xlsx!M. The
    // search goes on behind the apostrophe that was kept, so four in a row become two and not one.
    for (std::size_t at = workbook.find("''"); at != std::string::npos; at = workbook.find("''", at + 1))
      workbook.erase(at, 1);
  }
  return workbook + "!" + text.substr(bang + 1);
}

}  // namespace

// ---- instances ----------------------------------------------------------------------------------------------

ModelCorrelationInstance::ModelCorrelationInstance(ModelCorrelation& parent, std::string name)
    : Parent(&parent), Name(std::move(name)), Inputs(static_cast<std::size_t>(std::max<int>(parent.size, 0))) {}

// Null means a free position as well as one out of range, so callers can pass any number.
ModelInput* ModelCorrelationInstance::InputAt(int pos) const {
  return pos >= 1 && pos <= static_cast<int>(Inputs.size()) ? Inputs[static_cast<std::size_t>(pos - 1)] : nullptr;
}

// Only links the objects and leaves the formula alone; SetCorrelation is the way to change the
// formula too. An occupied position is refused before anything changes, even when it holds the
// same input.
ErrorCode ModelCorrelationInstance::AddInput(ModelInput& input, int pos) {
  if (pos < 1 || pos > static_cast<int>(Inputs.size())) return errors::IndexOutOfRange;
  ModelInput*& slot = Inputs[static_cast<std::size_t>(pos - 1)];
  if (slot) return errors::PositionOccupied;
  slot = &input;
  input.CorrelationInstance = this;
  input.CorrelationPosition = pos;
  input.Correlated = true;
  return 0;
}

// Frees the slot and nothing else: the input's own fields and its formula stay as they are, unlike
// in DetachAll.
ErrorCode ModelCorrelationInstance::RemoveInput(int pos) {
  if (pos < 1 || pos > static_cast<int>(Inputs.size())) return errors::IndexOutOfRange;
  Inputs[static_cast<std::size_t>(pos - 1)] = nullptr;
  return 0;
}

ErrorCode ModelCorrelationInstance::ApplyToInputs() {
  // Stops at the first failure; inputs handled before it keep their new formulas.
  for (std::size_t i = 0; i < Inputs.size(); ++i)
    if (Inputs[i])
      if (const ErrorCode code = SetCorrelation(*Inputs[i], this, static_cast<int>(i) + 1)) return code;
  return 0;
}

ErrorCode ModelCorrelationInstance::DetachAll() {
  for (ModelInput*& input : Inputs) {
    if (!input) continue;
    if (const ErrorCode code = SetCorrelation(*input, nullptr, 0)) return code;
    // Emptied only after the formula was rewritten, so after a failure the remaining inputs are
    // still listed and the call can be repeated.
    input = nullptr;
  }
  return 0;
}

void ModelCorrelationInstance::Terminate() {
  for (ModelInput*& input : Inputs) {
    // An input may belong to another instance by now, and that link must survive. Formulas are not
    // touched here.
    if (input && input->CorrelationInstance == this) input->CorrelationInstance = nullptr;
    input = nullptr;
  }
}

std::string ModelCorrelationInstance::displayString() const { return Name.empty() ? kDefaultInstance : Name; }

std::string ModelCorrelationInstance::KeyName() const { return "corInstance:" + Parent->Name + ":" + Name; }

// ---- matrices -----------------------------------------------------------------------------------------------

ModelCorrelation::~ModelCorrelation() {
  // The inputs outlive their instance, so their pointers to it are cleared before it is freed.
  for (auto& instance : Instances) instance->Terminate();
}

// Missing cells become 0, so an empty vector gives an all-zero matrix, its diagonal included.
// Instances take their number of slots from size when they are made and are not resized here, so
// the size has to be set before instances are added.
void ModelCorrelation::SetValues(const std::vector<double>& rowMajor, int n) {
  size = static_cast<int16_t>(std::max(n, 0));
  values_ = rowMajor;
  values_.resize(static_cast<std::size_t>(size) * static_cast<std::size_t>(size), 0);
}

// In upper case, so that two matrices whose names differ only in letter case count as the same.
// Item() raises the text it is given in the same way.
std::string ModelCorrelation::Key() const { return UpperCase(WorkbookName + "!" + Name); }

std::string ModelCorrelation::DescriptionString() const {
  return Name + " (" + std::to_string(size) + "x" + std::to_string(size) + ")";
}

std::string ModelCorrelation::NodeKey() const { return "correlation:" + WorkbookName + "!" + Name; }

int ModelCorrelation::Compare(const ModelCorrelation& other) const {
  if (&other == this) return 0;
  return UpperCase(other.DescriptionString()) < UpperCase(DescriptionString()) ? -1 : 1;
}

// The matrix keeps ownership; the pointer is valid only until that instance is removed.
ModelCorrelationInstance* ModelCorrelation::Instance(const std::string& name) const {
  for (const auto& instance : Instances)
    if (EqualsNoCase(instance->Name, name)) return instance.get();
  return nullptr;
}

ErrorCode ModelCorrelation::AddInstance(const std::string& name, ModelCorrelationInstance*& instance) {
  instance = nullptr;
  if (Instance(name)) return errors::InstanceExists;
  auto added = std::make_unique<ModelCorrelationInstance>(*this, name);
  auto place = Instances.end();
  if (UpperCase(name) == kDefaultInstance) {
    place = Instances.begin();
  } else {
    // The same order as in CorrelationCopy::CreateInstance: the default instance first, the others
    // by name in upper case. The window's copy and the matrix thus number their instances alike.
    place = std::find_if(Instances.begin(), Instances.end(), [&](const auto& other) {
      return UpperCase(other->Name) != kDefaultInstance && UpperCase(other->Name) > UpperCase(name);
    });
  }
  // Taken before the move. The object itself stays where it is, so the pointer also survives later
  // insertions into the vector.
  instance = added.get();
  Instances.insert(place, std::move(added));
  return 0;
}

ErrorCode ModelCorrelation::RemoveAllInstances() {
  while (!Instances.empty()) {
    // The formulas are rewritten while the instance still exists. If that fails, this instance and
    // those before it stay in the matrix.
    if (const ErrorCode code = Instances.back()->DetachAll()) return code;
    Instances.back()->Terminate();
    Instances.pop_back();
  }
  return 0;
}

ErrorCode ModelCorrelation::AttachInput(ModelInput& input, const std::string& instanceName, int pos,
                                        bool createIfNotThere, ModelCorrelationInstance*& instance) {
  instance = Instance(instanceName);
  if (!instance) {
    if (!createIfNotThere) return errors::InstanceNotFound;
    if (const ErrorCode code = AddInstance(instanceName, instance)) return code;
  }
  // The instance is already set here, so the caller gets it even when the position is refused, and
  // one newly made stays in the matrix.
  return instance->AddInput(input, pos);
}

ErrorCode ModelCorrelation::ApplyToInputs() {
  for (const auto& instance : Instances)
    if (const ErrorCode code = instance->ApplyToInputs()) return code;
  return 0;
}

// Follows the sheet's names for number k: first the matrix's name, then its description, then the
// range that bears the matrix's name. A failure may leave the object partly filled, so it is fit
// for use only after 0; Rescan drops it otherwise. Instances are not read here.
ErrorCode ModelCorrelation::ReadFromWorkbook(const std::string& workbook, int k) {
  ExcelApplication* excel = ExcelOf(Parent->model());
  XLCorrelations::Object sheet;
  if (!excel || !XLCorrelations::FindCorrelationSheet(*excel, workbook, sheet, false))
    return errors::CorrelationSheetNotFound;
  WorkbookName = workbook;
  WorksheetIndex = static_cast<int16_t>(k);
  const std::optional<std::string> name = XLCorrelations::SheetNameText(sheet, "MatrixName_" + std::to_string(k));
  if (!name) return errors::MatrixNameNotRead;
  Name = *name;
  const std::optional<std::string> description =
      XLCorrelations::SheetNameCellText(sheet, "Description_" + std::to_string(k));
  if (!description) return errors::DescriptionNotRead;
  Description = *description;
  const auto cells = XLCorrelations::NamedRangeValues(*excel, workbook, Name);
  if (!cells || cells->empty()) return errors::MatrixRangeNotRead;
  const int n = static_cast<int>(cells->size());
  // The number of rows gives n and the first row's width is checked against it: a range of 3 rows
  // and 4 columns is refused.
  if (static_cast<int>(cells->front().size()) != n) return errors::MatrixNotSquare;
  // Sizes the matrix with zeros first, so that the cells set below exist.
  SetValues({}, n);
  for (int i = 1; i <= n; ++i) {
    setValue(i, i, 1);
    // Only the lower triangle counts: the sheet's upper triangle may hold anything.
    for (int j = 1; j < i; ++j) {
      const double value = Coefficient((*cells)[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(j - 1)]);
      setValue(i, j, value);
      setValue(j, i, value);
    }
  }
  return 0;
}

ErrorCode ModelCorrelation::WriteToWorkbook() {
  // The headings on the sheet come from the first instance alone, which is the default one
  // whenever the matrix has it.
  const ModelCorrelationInstance* first = Instances.empty() ? nullptr : Instances.front().get();
  std::vector<std::string> labels;
  for (int i = 1; i <= size; ++i) {
    const ModelInput* input = first ? first->InputAt(i) : nullptr;
    labels.push_back(input ? CorrelationDisplayString(*input, WorkbookName) : "-----");
  }
  int k = 0;
  if (const ErrorCode code = XLCorrelations::WriteMatrix(ExcelOf(Parent->model()), WorkbookName, Name, Description,
                                                         size, values_, labels, k))
    return code;
  // WriteMatrix has put the number it used into k. The workbook's other matrices from k on move up
  // by one: with 1, 2 and 3 there and k = 2, the old 2 and 3 become 3 and 4. This matrix is left
  // out because it takes k itself.
  Parent->Renumber(WorkbookName, k, 1, this);
  WorksheetIndex = static_cast<int16_t>(k);
  return 0;
}

ErrorCode ModelCorrelation::Delete(bool deleteEmptyCorrelationSheet) {
  // Every member's formula must lose its correlation function before the matrix's name goes: a cell left
  // with VexaCorrmat(M, ...) of a name that no longer exists could not be simulated.
  if (const ErrorCode code = RemoveAllInstances()) return code;
  // If this fails, the matrix stays in the collection, but its instances are already gone.
  if (const ErrorCode code = XLCorrelations::DeleteMatrix(ExcelOf(Parent->model()), WorkbookName, WorksheetIndex,
                                                          deleteEmptyCorrelationSheet))
    return code;
  // Closes the gap in the numbering: after number 2 of 4 is deleted, 3 and 4 become 2 and 3. It
  // has to run before Remove, as it reads this object's members.
  Parent->Renumber(WorkbookName, WorksheetIndex + 1, -1, this);
  (void)Parent->Remove(*this);
  // The collection owned this matrix, so Remove has destroyed it. No member may be used from here
  // on, and callers must drop their pointers to it as well.
  return 0;
}

ErrorCode ModelCorrelation::CheckConsistencyWithExcel(int initOrApply) {
  for (const auto& instance : Instances)
    for (ModelInput* input : instance->Inputs)
      if (input)
        if (const ErrorCode result = input->Parent->CheckConsistencyWithExcel(initOrApply, 1)) return result;
  return 1;
}

// Refused while the matrix itself is open in the correlation window, and also while the cell of
// any of its inputs, in any instance, is being edited in an open window.
bool ModelCorrelation::OKToEditInInterface() const {
  if (BeingEditedInCorrelationWindow) return false;
  for (const auto& instance : Instances)
    for (const ModelInput* input : instance->Inputs)
      if (input && input->Parent->BeingEditedInOpenWindow()) return false;
  return true;
}

// ---- the collection -----------------------------------------------------------------------------------------

ModelCorrelations::~ModelCorrelations() { Clear(); }

// Counts from 1 and gives null for any index out of range.
ModelCorrelation* ModelCorrelations::Item(int index) const {
  return index >= 1 && index <= Count() ? items_[static_cast<std::size_t>(index - 1)].get() : nullptr;
}

ModelCorrelation* ModelCorrelations::Item(const std::string& key) const {
  for (const auto& item : items_)
    if (item->Key() == UpperCase(key)) return item.get();
  return nullptr;
}

// Each matrix's destructor writes to the inputs it still holds, so the inputs must still exist
// when the collection is emptied.
void ModelCorrelations::Clear() {
  while (!items_.empty()) items_.pop_back();
}

// Every pointer to a matrix or instance taken earlier is invalid after this call. The matrices
// come back without instances; AttachInput makes those again as the inputs are linked. Without
// Excel the collection is left empty and the result is still 0.
ErrorCode ModelCorrelations::Rescan() {
  Clear();
  ExcelApplication* excel = ExcelOf(model_);
  if (!excel || !excel->OLEReference()) return 0;
  std::vector<std::string> workbooks;
  try {
    auto books = vexa::automation::get(*excel->OLEReference(), "Workbooks").toObject();
    const int32_t count = vexa::automation::get(*books, "Count").toInt32();
    for (int32_t i = 1; i <= count; ++i)
      workbooks.push_back(vexa::automation::get(*vexa::automation::get(*books, "Item", {i}).toObject(), "Name").toString());
  } catch (const vexa::automation::AutomationError&) {
    // The names are collected before any matrix is read, so the collection is still empty at this
    // point.
    return errors::NoSpreadsheet;
  }
  for (const std::string& workbook : workbooks) {
    XLCorrelations::Object sheet;
    if (!XLCorrelations::FindCorrelationSheet(*excel, workbook, sheet, false)) continue;
    const int count = XLCorrelations::MatrixCount(sheet);
    for (int k = 1; k <= count; ++k) {
      auto matrix = std::make_unique<ModelCorrelation>(*this);
      const ErrorCode code = matrix->ReadFromWorkbook(workbook, k);
      // One unreadable matrix ends the whole scan; those read before it stay in the collection.
      if (code != 0) return code;
      // When two matrices have the same key, the first one read is kept.
      if (!Item(matrix->Key())) items_.push_back(std::move(matrix));
    }
  }
  return 0;
}

// Makes the matrix in memory only, with all coefficients 0 and no instances. The caller has to set
// the values and call WriteToWorkbook to bring it to the sheet.
ErrorCode ModelCorrelations::Add(const std::string& workbookName, const std::string& name,
                                 const std::string& description, int n, ModelCorrelation*& correlation) {
  correlation = nullptr;
  if (Item(workbookName + "!" + name)) return errors::NameInUse;
  auto added = std::make_unique<ModelCorrelation>(*this);
  added->WorkbookName = workbookName;
  added->Name = name;
  added->Description = description;
  added->SetValues({}, n);
  correlation = added.get();
  items_.push_back(std::move(added));
  return 0;
}

bool ModelCorrelations::Remove(ModelCorrelation& correlation) {
  // Looks for the object itself and not for its key. Erasing the entry destroys the matrix.
  const auto found = std::find_if(items_.begin(), items_.end(), [&](const auto& item) { return item.get() == &correlation; });
  if (found == items_.end()) return false;
  items_.erase(found);
  return true;
}

ErrorCode ModelCorrelations::AttachInput(ModelInput& input, const std::string& matrixText,
                                         const std::string& instanceName, int position,
                                         ModelCorrelationInstance*& instance) {
  instance = nullptr;
  const std::string workbook = input.Parent->workbook().Name;
  // The workbook's name is needed for the key of a matrix that the formula names without a
  // workbook.
  if (workbook.empty()) return errors::WorkbookNotIdentified;
  ModelCorrelation* correlation = Item(MatrixKey(matrixText, workbook));
  if (!correlation) return errors::CorrelationNotFound;
  // Creates the instance when it is missing, since Rescan brings back matrices without any. The
  // input's formula already holds the function and is not changed.
  return correlation->AttachInput(input, IsDefault(instanceName) ? kDefaultInstance : instanceName, position, true,
                                  instance);
}

// Only looks things up: unlike AttachInput it does not make a missing instance. The three results
// are set together after every check has passed, so a failure leaves them null, null and 0.
ErrorCode ModelCorrelations::ResolveCorrelationString(const std::string& text, const std::string& workbookName,
                                                      ModelCorrelation*& correlation,
                                                      ModelCorrelationInstance*& instance, int& position) const {
  correlation = nullptr;
  instance = nullptr;
  position = 0;
  std::string function;
  std::vector<std::string> arguments;
  if (VxkLib::SplitFunctionArguments(text, true, function, arguments) != 0) return errors::FormulaSyntaxError;
  if (UpperCase(function) != "VEXACORRMAT") return errors::NotCorrmatFunction;
  if (arguments.size() < 2 || arguments.size() > 3) return errors::WrongNumberOfArguments;
  ModelCorrelation* matrix = Item(MatrixKey(arguments[0], workbookName));
  if (!matrix) return errors::CorrelationNotFound;
  const std::string place = Trim(arguments[1]);
  if (!IsNumeric(place)) return errors::PositionNotNumeric;
  const double number = std::stod(place);
  // The number stays a double until it is known to lie within 1..size, so 1E+10 is refused as too
  // large before it could overflow an int. 0 and 2.5 are refused here.
  if (number < 1 || number != std::floor(number)) return errors::IllegalPosition;
  if (number > matrix->size) return errors::PositionTooLarge;
  const std::string name = arguments.size() == 3 ? Unquote(Trim(arguments[2])) : std::string(kDefaultInstance);
  ModelCorrelationInstance* found = matrix->Instance(IsDefault(name) ? kDefaultInstance : name);
  if (!found) return errors::InstanceNotFound;
  correlation = matrix;
  instance = found;
  position = static_cast<int>(number);
  return 0;
}

void ModelCorrelations::Renumber(const std::string& workbookName, int fromIndex, int delta,
                                 const ModelCorrelation* except) {
  // `fromIndex` itself is included, and matrices of other workbooks keep their numbers because
  // each sheet counts on its own.
  for (const auto& item : items_)
    if (item.get() != except && EqualsNoCase(item->WorkbookName, workbookName) && item->WorksheetIndex >= fromIndex)
      item->WorksheetIndex = static_cast<int16_t>(item->WorksheetIndex + delta);
}

// ---- inputs -------------------------------------------------------------------------------------------------

std::string CorrelationFunctionText(const ModelCorrelationInstance& instance, int position,
                                    const std::string& inputWorkbook) {
  const ModelCorrelation& matrix = *instance.Parent;
  const std::string list = Separators().ListSeparator;
  std::string reference = matrix.Name;
  // The workbook is named only when it differs from the input's own. Position 2 of matrix M in
  // "Book 1.xlsx", used from another workbook with a comma as separator, gives VexaCorrmat('Book
  // 1.xlsx'!M,2).
  if (UpperCase(matrix.WorkbookName) != UpperCase(inputWorkbook))
    reference = "'" + matrix.WorkbookName + "'!" + matrix.Name;
  std::string text = "VexaCorrmat(" + reference + list + std::to_string(position);
  // The default instance is left out; ResolveCorrelationString puts it back when there are only
  // two arguments.
  if (!IsDefault(instance.Name)) text += list + Quote(instance.Name);
  return text + ")";
}

// Rewrites the formula first and sets the input's fields only after that has worked, so a failure
// leaves the input as it was. A null instance takes the correlation out. The instance's own slots
// are not touched; the caller keeps them in step, as DetachAll does.
ErrorCode SetCorrelation(ModelInput& input, ModelCorrelationInstance* instance, int position) {
  ModelCell& cell = *input.Parent;
  const std::string old = input.GetDefinition().CorrelationString;
  const std::string wanted = instance ? CorrelationFunctionText(*instance, position, cell.workbook().Name) : "";
  // The distribution's own text changes only where its correlation argument stands, so that taking the
  // correlation out again gives back the formula as it was.
  std::string function = input.FunctionString();
  if (!old.empty()) {
    // Searches from the end, so an earlier occurrence of the same text is left alone. If the known
    // text is not there at all, nothing is changed.
    const auto at = function.rfind(old);
    if (at == std::string::npos) return errors::FormulaSyntaxError;
    if (!wanted.empty()) {
      function.replace(at, old.size(), wanted);
    } else {
      // The argument goes with the separator in front of it and the blanks around that.
      std::size_t from = at;
      while (from > 0 && function[from - 1] == ' ') --from;
      const std::string list = Separators().ListSeparator;
      // The length test keeps the subtraction from wrapping below 0. With a comma as separator,
      // F(0,1 , VexaCorrmat(M,2)) loses the blank, the comma and the blank before it, which leaves
      // F(0,1).
      if (from >= list.size() && function.compare(from - list.size(), list.size(), list) == 0) from -= list.size();
      while (from > 0 && function[from - 1] == ' ') --from;
      function.erase(from, at + old.size() - from);
    }
  } else if (!wanted.empty()) {
    // Goes in before the last character, so the text has to end with its closing parenthesis:
    // F(0,1) becomes F(0,1,VexaCorrmat(M,2)).
    function.insert(function.size() - 1, Separators().ListSeparator + wanted);
  }
  // A text that stays the same is not written to the cell again, but the fields below are still
  // set.
  if (function != input.FunctionString())
    if (const ErrorCode code = cell.ReplaceFormulaText(function, input.StartPos, input.EndPos)) return code;
  input.CorrelationInstance = instance;
  input.CorrelationPosition = instance ? position : 0;
  input.Correlated = instance != nullptr;
  return 0;
}

std::string CorrelationDisplayString(const ModelInput& input, const std::string& workbook) {
  const ModelCell& cell = *input.Parent;
  // Whether the cell lies in the given workbook, in any letter case, decides the form of its
  // address. An input with a name shows it on a second line.
  std::string text = EqualsNoCase(cell.workbook().Name, workbook) ? cell.QualifiedAddress(true)
                                                                   : cell.QualifiedAddress(false);
  if (const std::string name = input.Name(); !name.empty()) text += "\n" + name;
  return text;
}

}  // namespace vxkmodel
