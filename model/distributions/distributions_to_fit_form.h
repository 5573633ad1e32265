// The form "Specify Distributions To Fit" over a fit tab's choice: in estimate mode the families the fitting
// library allows for the data and the two kinds of bound, in predefined mode up to 25 distributions defined
// in the form's definition frame. It works on copies; TryAccept checks the bounds and stores the copies back.
#pragma once

#include <QDialog>

#include <array>
#include <memory>
#include <vector>

#include "catalogue.h"
#include "distributions_to_fit.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;

namespace vxkmodel {

class FormDistributionsToFit : public QDialog {
  Q_OBJECT
 public:
  FormDistributionsToFit(DistributionsToFit& choice, bool discreteData, QWidget* parent = nullptr);
  ~FormDistributionsToFit() override;

  void TryAccept();
  bool saveAsDefault() const;
  // The rows of the list as shown.
  std::vector<std::string> Rows() const;
  void SelectAll(bool select);
  // The list's click: the Lognorm guard and the working selections.
  void ListClicked();
  // "Add -->" with the definition frame's family, name and parameters.
  void AddPredefined();
  void DeleteCurrent();

 private:
  struct Predefined {
    std::unique_ptr<Distribution> dist;
    bool selected = false;
  };
  void Enable();
  void ShowFamilyParameters();
  int32_t LimitType(bool upper) const;

  DistributionsToFit& choice_;
  bool discrete_;
  bool silenced_ = false;
  std::array<bool, dist_id::Last + 1> selected_{};
  std::vector<Predefined> predefined_;
  // Per list row: a family id (estimate mode) or a predefined index.
  std::vector<int> rowItems_;

  QRadioButton *estimate_, *predefinedMode_;
  QGroupBox *lower_, *upper_, *definition_;
  QButtonGroup *lowerTypes_, *upperTypes_;
  QLineEdit *lowerFixed_, *upperFixed_;
  QListWidget* list_;
  QPushButton *selectAll_, *clearAll_, *delete_;
  QComboBox* family_;
  QLineEdit* name_;
  std::array<QLabel*, 5> parameterLabels_{};
  std::array<QLineEdit*, 5> parameters_{};
  QCheckBox* saveDefault_;
};

}  // namespace vxkmodel
