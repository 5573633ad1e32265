// The form "Chi-Sq Binning Options" over a fit tab's bins: the number of bins ("auto" or 2..1000), the bin
// style, the range of equal intervals with its open ends, and the custom grid of bin edges (1000 rows: a
// bin's minimum, "<=x<=" or " <x<=", its maximum; typing a minimum ends the bin above it).
#pragma once

#include <QDialog>

#include "bin_options.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;

namespace vexa::ui {
class Grid;
}

namespace vxkmodel {

class FitTabHost;

class FormBinOptions : public QDialog {
  Q_OBJECT
 public:
  FormBinOptions(BinOptions& options, FitTabHost& host, QWidget* parent = nullptr);
  // OK: the checks, and the entry stored into the options when they pass.
  void TryAccept();
  bool saveAsDefault() const;
  vexa::ui::Grid& customGrid() { return *custom_; }

 private:
  BinOptionsEntry Collect() const;
  void Enable();
  void CustomEdited(int column, int row);

  BinOptions& options_;
  FitTabHost& host_;
  QComboBox* bins_;
  QButtonGroup* styles_;
  QCheckBox *warning_, *firstOpen_, *lastOpen_, *autoRange_, *saveDefault_;
  QLineEdit *minimum_, *maximum_;
  vexa::ui::Grid* custom_;
};

}  // namespace vxkmodel
