/*
 * Turns the model's outputs, inputs and correlations into a keyed tree and turns the selected keys
 * back into model objects. Rebuild works through Add, which records each node and its object and
 * mirrors it in the tree view if there is one, so the lists are filled even without a view. The
 * word before the colon in a key tells the node's type. The objects are plain pointers into the
 * model, so the tree must be rebuilt or cleared when the model drops any of them.
 */
#include "explorer.h"

#include <algorithm>

#include <vexa/ui/tree_view.h>

#include "io_table.h"
#include "correlation_matrices.h"
#include "model.h"
#include "project.h"
#include "vb_util.h"

namespace vxkmodel {
namespace {

bool RangeNameOrder(const ModelOutputRange* a, const ModelOutputRange* b) {
  return UpperCase(a->Name) < UpperCase(b->Name);
}

// Cells in model order; within a range, outputs by their position first.
void SortOutputs(std::vector<ModelOutput*>& outputs) {
  // Compare is positive when its own object comes first, hence the test for greater than zero. The
  // same convention holds for the cells and matrices sorted below.
  std::stable_sort(outputs.begin(), outputs.end(),
                   [](const ModelOutput* a, const ModelOutput* b) { return a->Compare(*b) > 0; });
}

}  // namespace

void Explorer::Clear() {
  nodes_.clear();
  objects_.clear();
  if (tree_) tree_->clear();
}

// Parents must be added before their children, because the view is given the parent's key at once;
// Rebuild keeps to this order.
void Explorer::Add(const std::string& parentKey, const std::string& key, const std::string& text, NodeObject object) {
  nodes_.push_back({parentKey, key, text});
  objects_.emplace_back(key, object);
  if (tree_) tree_->addNode(parentKey, key, text);
}

void Explorer::Rebuild() {
  // Taken before Clear empties the view. Keys are kept rather than objects, since they can be
  // matched against the new nodes.
  const std::vector<std::string> selected = tree_ ? tree_->selectedKeys() : std::vector<std::string>();
  if (tree_) tree_->setRedraw(false);
  Clear();

  std::vector<ModelOutputRange*> spanning;
  for (const auto& range : model_.OutputRanges)
    if (range->SpansMultipleWorkbooks()) spanning.push_back(range.get());
  std::sort(spanning.begin(), spanning.end(), RangeNameOrder);
  const auto addRange = [&](const std::string& parentKey, ModelOutputRange* range) {
    Add(parentKey, range->NodeKey(), range->Name, range);
    // Sorted in a copy, so the range's own list keeps its order.
    std::vector<ModelOutput*> members = range->Outputs;
    SortOutputs(members);
    for (ModelOutput* output : members) Add(range->NodeKey(), output->NodeKey(), output->displayString(), output);
  };
  // A range over several workbooks belongs under no single one, so it becomes a root of its own,
  // ahead of the workbooks.
  for (ModelOutputRange* range : spanning) addRange("", range);

  for (const auto& workbook : model_.Workbooks) {
    std::vector<ModelOutputRange*> ranges;
    for (const auto& range : model_.OutputRanges)
      if (range->CommonWorkbook() == workbook.get()) ranges.push_back(range.get());
    std::sort(ranges.begin(), ranges.end(), RangeNameOrder);
    std::vector<ModelOutput*> outputs;
    // Outputs with a range name are left out here because they appear under their range.
    for (const auto& sheet : workbook->Worksheets)
      for (const auto& cell : sheet->Cells)
        if (cell->Output && cell->Output->RangeName.empty()) outputs.push_back(cell->Output.get());
    if (ranges.empty() && outputs.empty()) continue;
    const std::string root = workbook->KeyName(false);
    Add("", root, workbook->displayString(false), workbook.get());
    for (ModelOutputRange* range : ranges) addRange(root, range);
    SortOutputs(outputs);
    for (ModelOutput* output : outputs) Add(root, output->NodeKey(), output->displayString(), output);
  }

  // A second pass gives inputs their own roots after all the outputs. A workbook with both appears
  // twice, and KeyName(false) and KeyName(true) supply the two keys.
  for (const auto& workbook : model_.Workbooks) {
    std::vector<ModelCell*> cells;
    for (const auto& sheet : workbook->Worksheets)
      for (const auto& cell : sheet->Cells)
        if (!cell->Inputs.empty()) cells.push_back(cell.get());
    if (cells.empty()) continue;
    // Cells are sorted, not inputs, so several inputs in one cell stay together in their own
    // order.
    std::stable_sort(cells.begin(), cells.end(), [](const ModelCell* a, const ModelCell* b) { return a->Compare(*b) > 0; });
    const std::string root = workbook->KeyName(true);
    Add("", root, workbook->displayString(true), workbook.get());
    for (ModelCell* cell : cells)
      for (const auto& input : cell->Inputs) Add(root, input->NodeKey(), input->displayString(), input.get());
  }

  AddCorrelations();

  if (tree_) {
    // Roots are expanded and set bold, except ranges that are roots, which stay plain. Matrices
    // are expanded at whatever level they stand.
    for (const ExplorerNode& node : nodes_) {
      if (TypeOfKey(node.key) == kCorrelationNode) tree_->setExpanded(node.key, true);
      if (!node.parentKey.empty()) continue;
      tree_->setExpanded(node.key, true);
      if (TypeOfKey(node.key) != kOutputRangeNode) tree_->setBold(node.key, true);
    }
    for (const ExplorerNode& node : nodes_)
      if (TypeOfKey(node.key) == kOutputRangeNode) tree_->setExpanded(node.key, true);
    for (const std::string& key : selected) tree_->setSelected(key, true);
    if (!nodes_.empty()) tree_->setFirstVisible(nodes_.front().key);
    tree_->setRedraw(true);
  }
}

void Explorer::AddCorrelations() {
  const ModelCorrelations& correlations = model_.Correlations();
  if (correlations.Count() == 0) return;
  // The root carries an empty object, so GetNodeObject answers for it just as for an unknown key;
  // only the key's type tells them apart.
  Add("", ModelCorrelations::RootKey(), "Correlations", {});
  std::vector<ModelCorrelation*> matrices;
  for (const auto& matrix : correlations.items()) matrices.push_back(matrix.get());
  std::stable_sort(matrices.begin(), matrices.end(),
                   [](const ModelCorrelation* a, const ModelCorrelation* b) { return b->Compare(*a) < 0; });
  for (ModelCorrelation* matrix : matrices) {
    Add(ModelCorrelations::RootKey(), matrix->NodeKey(), matrix->DescriptionString(), matrix);
    // A lone default instance adds nothing to its matrix, so it gets no node. Two instances, or
    // one with another name, are all listed.
    const bool onlyDefault = matrix->Instances.size() == 1 && matrix->Instances.front()->displayString() == kDefaultInstance;
    if (onlyDefault) continue;
    for (const auto& instance : matrix->Instances)
      Add(matrix->NodeKey(), instance->KeyName(), instance->displayString(), instance.get());
  }
}

// The whole word before the first colon must match, case included, so "outputrange:" is not taken
// for "output:". A key without a colon has no type, even if it is exactly "output".
NodeType Explorer::TypeOfKey(const std::string& key) {
  static const std::pair<const char*, NodeType> kTypes[] = {
      {"outputroot", kOutputRoot},         {"outputrange", kOutputRangeNode}, {"output", kOutputNode},
      {"inputroot", kInputRoot},           {"input", kInputNode},             {"correlationroot", kCorrelationRoot},
      {"correlation", kCorrelationNode},   {"corInstance", kCorrelationInstanceNode}};
  const std::string word = key.substr(0, key.find(':'));
  if (word.size() == key.size()) return kNoNode;
  for (const auto& [name, type] : kTypes)
    if (word == name) return type;
  return kNoNode;
}

NodeObject Explorer::GetNodeObject(const std::string& key) const {
  for (const auto& [nodeKey, object] : objects_)
    if (nodeKey == key) return object;
  return {};
}

// types and objects run in parallel, one entry per selected key, while mask has one bit per type:
// two outputs and an input give three entries but two bits.
ExplorerSelection Explorer::GetSelectedItems() const {
  ExplorerSelection selection;
  // The model's selection is the inputs and outputs table's while that table has it.
  if (model_.SelectionMode == 1) {
    // If the table is not open the selection is empty; the tree's own selection is not used
    // instead.
    PTab* tab = model_.project().IOTab();
    if (WinIOTable* table = tab ? WinIOTable::Of(*tab) : nullptr) (void)table->GetSelectedItems(selection);
    return selection;
  }
  if (!tree_) return selection;
  for (const std::string& key : tree_->selectedKeys()) {
    const NodeType type = TypeOfKey(key);
    selection.types.push_back(type);
    selection.objects.push_back(GetNodeObject(key));
    selection.mask |= 1u << type;
  }
  return selection;
}

// Counts only input nodes themselves: selecting a workbook's root does not bring in the inputs
// beneath it.
std::vector<ModelInput*> Explorer::GetSelectedInputs() const {
  std::vector<ModelInput*> inputs;
  const ExplorerSelection selection = GetSelectedItems();
  for (const NodeObject& object : selection.objects)
    if (auto* const* input = std::get_if<ModelInput*>(&object)) inputs.push_back(*input);
  return inputs;
}

}  // namespace vxkmodel
