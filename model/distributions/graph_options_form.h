// The "Graph Format" dialog over a graph's entries (five pages: Type, Scaling, Style, Titles, Delimiters),
// and the pop-up picker from which its picture boxes take colours, fill patterns, symbols and line styles.
#pragma once

#include <QDialog>

#include <array>

#include "graph_options.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QTabWidget;
class QToolButton;

namespace vxkmodel {

// The picker's modes.
enum PickerMode : int { kPickColour = 1, kPickPattern = 2, kPickSymbol = 3, kPickLineStyle = 4 };

// The picture of a colour, fill pattern, symbol or line style with that index, as the graphs draw it.
QPixmap StylePicture(int mode, int index, QSize size);
// The button shows the picture and keeps the index (its property "index").
void SetStylePicture(QToolButton& button, int mode, int index);
int StyleIndex(const QToolButton& button);

class FormGSPopup : public QDialog {
  Q_OBJECT
 public:
  FormGSPopup(int mode, QWidget* parent = nullptr);
  int selection() const { return selection_; }
  QToolButton& choice(int index) const;
  int choices() const { return static_cast<int>(choices_.size()); }

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  std::vector<QToolButton*> choices_;
  int selection_ = -1;
};

// Opens the picker beside the button; true (and the button's picture changed) when a choice was made.
bool ShowPopUp(int mode, QToolButton& source);

class FormGraphOptions : public QDialog {
  Q_OBJECT
 public:
  explicit FormGraphOptions(GraphOptionsEntries& entries, QWidget* parent = nullptr);

  // OK: the checks (each failure shown on its page, the dialog staying open), then the entries stored.
  bool TryAccept();
  QTabWidget& tabs() const { return *tabs_; }
  // A control by its name ("ComboBins", "TextXMin", ...).
  template <class T>
  T& control(const char* name) const { return *findChild<T*>(name); }

 private:
  void Enable();
  void Collect();
  void CurveStyleChanged(int row);

  GraphOptionsEntries& entries_;
  QTabWidget* tabs_;
  QButtonGroup *curveType_, *delimiters_;
  QComboBox *bins_, *histMin_, *histMax_;
  std::array<QCheckBox*, 2> auto_{}, showFactor_{}, grid_{};
  std::array<QLineEdit*, 2> min_{}, max_{};
  std::array<QComboBox*, 2> factor_{}, ticks_{};
  std::array<QComboBox*, 2> curveStyle_{};
  std::array<QToolButton*, 2> curveColour_{}, pointStyle_{}, lineStyle_{}, fillPattern_{};
  QToolButton *foreground_, *background_, *shading_;
  QComboBox *mainTitle_, *mainTitleStyle_, *axisTitleStyle_;
  QLineEdit *xTitle_, *yTitle_;
  QCheckBox *legend_, *mean_, *saveDefault_;
};

// Shows the dialog modally on the entries: false for Cancel.
bool ShowGraphOptionsForm(QWidget* owner, GraphOptionsEntries& entries);

}  // namespace vxkmodel
