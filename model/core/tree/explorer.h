// The model tab's explorer tree: one "Outputs" and one "Inputs" branch per workbook, the output ranges, the
// outputs and the inputs of the model, each node keyed by its type word and what leads back to its object.
// The nodes are laid out from the model as it is, in the explorer's order, and the selection is read back as
// the model's objects.
#pragma once

#include <QPointer>
#include <vexa/ui/tree_view.h>

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace vxkmodel {

class Model;
class ModelCorrelation;
class ModelCorrelationInstance;
class ModelInput;
class ModelOutput;
class ModelOutputRange;
class ModelWorkbook;

enum NodeType : int32_t {
  kNoNode = 0, kOutputRoot = 1, kOutputRangeNode = 2, kOutputNode = 3, kInputRoot = 4, kInputNode = 5,
  kCorrelationRoot = 6, kCorrelationNode = 7, kCorrelationInstanceNode = 8
};

using NodeObject = std::variant<std::monostate, ModelWorkbook*, ModelOutputRange*, ModelOutput*, ModelInput*,
                                ModelCorrelation*, ModelCorrelationInstance*>;

struct ExplorerNode {
  std::string parentKey;  // empty on the first level
  std::string key;
  std::string text;
};

// The selected items: their objects and types in selection order, and the mask of the types present (bit n
// for type n).
struct ExplorerSelection {
  std::vector<NodeObject> objects;
  std::vector<NodeType> types;
  uint32_t mask = 0;
  int count() const { return static_cast<int>(types.size()); }
};

class Explorer {
 public:
  explicit Explorer(Model& model) : model_(model) {}

  // The tree control the nodes go into; none keeps them here only.
  void SetTree(vexa::ui::TreeView* tree) { tree_ = tree; }
  vexa::ui::TreeView* tree() const { return tree_.data(); }

  void Clear();
  // Lays the nodes out afresh from the model, keeping the selection of the nodes that are still there.
  void Rebuild();
  // The nodes in tree order (each parent before its children, siblings in order).
  const std::vector<ExplorerNode>& Nodes() const { return nodes_; }

  static NodeType TypeOfKey(const std::string& key);
  NodeObject GetNodeObject(const std::string& key) const;
  ExplorerSelection GetSelectedItems() const;
  std::vector<ModelInput*> GetSelectedInputs() const;

 private:
  void Add(const std::string& parentKey, const std::string& key, const std::string& text, NodeObject object);
  // The "Correlations" branch: the matrices in the order of their texts, each with its named instances.
  void AddCorrelations();

  Model& model_;
  QPointer<vexa::ui::TreeView> tree_;  // the frame's, which may go first when the program ends
  std::vector<ExplorerNode> nodes_;
  std::vector<std::pair<std::string, NodeObject>> objects_;
};

}  // namespace vxkmodel
