// The tree's events and its pop-up menu: a right click on an output, input or output range offers new graphs
// of that variable, a tornado or summary graph, an overlay on the active graph, a fit in the model program
// and the graph windows already open for it; the report-window tools then open their window on that variable.
#pragma once

#include <QObject>
#include <QPoint>

#include <cstdint>
#include <string>

namespace vxkrslts {

class MainWindow;
struct ResultsProgram;

// The tool whose picture shows a graph of this type, display and style; empty when none does.
std::string GraphPictureTool(int16_t graphType, int16_t displayUsing, int16_t style);

class TreeCommands : public QObject {
 public:
  TreeCommands(ResultsProgram& program, MainWindow& window);

  // The variable of a tree node key (outputs, then inputs; minus the first output for a range; 0 none).
  int32_t IDSelectedOutputInputFromTreeView(const std::string& key) const;
  // A mouse button released over the tree at `position` (pixels of the tree control).
  void treeMouseUp(Qt::MouseButton button, QPoint position);
  void addAndEnableTreeViewPopUpCommands(int32_t variable);
  // Brings up report window `kind` (1 summary to 5 scenarios), or the window captioned `key` when `isGraph`,
  // on the node's variable.
  void activateDataFromTreeControl(const std::string& key, int16_t kind, bool isGraph);
  void resetTreePopupStatus();
  // The fit command: the results of the selected nodes go to the model program, chosen in the select-variables
  // dialog when the run had several simulations.
  void fitSelectedNodes();

  // Where the pop-up menu last went (screen pixels) and the node it was for.
  QPoint popupPosition() const { return popupPosition_; }
  const std::string& popupKey() const { return popupKey_; }

 private:
  // Activates the window of this caption, moving to its tab when it waits on another one.
  bool activateWindowByCaption(const std::string& caption);
  void toolClicked(const std::string& tool);

  ResultsProgram& program_;
  MainWindow& window_;
  QPoint popupPosition_;
  std::string popupKey_;
};

}  // namespace vxkrslts
