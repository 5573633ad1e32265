// Inputs dragged from the model explorer to a correlation window: the explorer offers one selected input as
// a copy in the program's registered format; the window's grid takes drops in that format only.
#pragma once

#include <memory>

class QMimeData;

namespace vxkmodel {

class Model;

inline constexpr char kDragDropFormat[] = "VxkModelDragDropFormat";

// True when exactly one explorer item is selected and it is an input.
bool OKToStartDragDropOperation(Model& model);
// What a drag from the explorer carries: the bytes 1 and 0 in the program's format.
std::unique_ptr<QMimeData> ExplorerDragData();
// Lets the user drag an input node out of the model's explorer tree (once per tree).
void InstallExplorerDragSource(Model& model);

}  // namespace vxkmodel
