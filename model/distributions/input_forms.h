// The Qt forms of a fit tab's data commands: "Input Data Options", "Generate Input Data" and "Transform
// Data". Each shows an entry (input_dialogs.h), keeps its enabling rules, and on OK checks it: a failed
// check shows its message, focuses the field and keeps the form open.
#pragma once

#include <QDialog>

#include <map>
#include <string>

#include "input_dialogs.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;

namespace vxkmodel {

class FormInputDataOptions : public QDialog {
  Q_OBJECT
 public:
  FormInputDataOptions(InputData& data, QWidget* parent = nullptr);
  // OK: checks the entry and closes as accepted when it passes.
  void TryAccept();
  const InputDataOptionsEntry& entry() const { return entry_; }

 private:
  void Collect();
  void Enable();
  InputData& data_;
  InputDataOptionsEntry entry_;
  QRadioButton *grid_, *link_;
  QLineEdit* range_;
  QButtonGroup *types_, *filters_;
  QRadioButton *discrete_, *continuous_;
  QCheckBox *normalize_, *counted_, *autoRefit_, *saveDefault_;
  QLineEdit *xmin_, *xmax_, *stdDevs_;
  std::map<std::string, QWidget*> fields_;
};

class FormGenerate : public QDialog {
  Q_OBJECT
 public:
  FormGenerate(InputData& data, QWidget* parent = nullptr);
  void TryAccept();
  const GenerateEntry& entry() const { return entry_; }
  // Puts a family with its default arguments into the form (the list's choice).
  void ChooseFamily(const std::string& family);

 private:
  void ShowDistribution();
  void Collect();
  void Enable();
  InputData& data_;
  GenerateEntry entry_;
  QComboBox* families_;
  QLabel* labels_[5];
  QLineEdit* params_[5];
  QLineEdit *points_, *seed_;
  QGroupBox* seedFrame_;
  QRadioButton *fixed_, *random_;
};

class FormTransformData : public QDialog {
  Q_OBJECT
 public:
  FormTransformData(int32_t dataType, QWidget* parent = nullptr);
  void TryAccept();
  const TransformEntry& entry() const { return entry_; }

 private:
  void Collect();
  void Enable();
  int32_t dataType_;
  TransformEntry entry_;
  QRadioButton *x_, *y_;
  QButtonGroup* operations_;
  QLineEdit *a_, *b_;
};

}  // namespace vxkmodel
