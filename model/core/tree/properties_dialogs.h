// The modal dialogs "Input Properties" and "Output Properties" over an input's or an output's name, collect and
// lock flags or output range, with the checks of their OK buttons, and the About box. The checks are plain
// functions; the forms are thin views over them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "error_codes.h"

namespace vxkmodel {

class Application;
class ModelCell;

inline constexpr char kUseDefaultCellName[] = "Use Default Cell Name";

// What the user left in a dialog; the name is the combo's text, or the list item.
struct InputPropertiesFields {
  std::string name;
  bool collect = false;
  bool locked = false;
};
struct OutputPropertiesFields {
  std::string name;
  bool memberOfRange = false;
  std::string rangeName;
  std::string rangeIndex;
};

// A refused OK: the message and the control that gets the focus.
struct FieldProblem {
  std::string message;
  std::string control;
};
std::optional<FieldProblem> CheckInputProperties(const InputPropertiesFields& fields);
std::optional<FieldProblem> CheckOutputProperties(const OutputPropertiesFields& fields);

namespace FormInputProperties {
// 0 on OK with the arguments set, -4003 on Cancel, -4009 when the program is busy. With a cell, OK also needs
// the cell's formula to be the one the model knows.
ErrorCode ShowDialog(Application& application, std::string& name, bool& collect, bool& locked, ModelCell* confirm);
}  // namespace FormInputProperties

namespace FormOutputProperties {
ErrorCode ShowDialog(Application& application, std::string& name, std::string& rangeName, int32_t& rangeIndex,
                     ModelCell* confirm);
}  // namespace FormOutputProperties

namespace FormAbout {
// -4009 when busy, else the box until OK, and 0.
ErrorCode ShowDialog(Application& application);
}  // namespace FormAbout

}  // namespace vxkmodel
