// Reaching the result windows from the Window menu, the tree pop-up's graph entries and the dialogs "Activate"
// (every open window) and "Move or Copy" (the active window to another sheet tab); cascading and tiling.
#pragma once

#include <QDialog>

#include <string>

class QCheckBox;
class QLineEdit;

namespace vexa::ui {
class ListBox;
}

namespace vxkrslts {

struct ResultsProgram;

// A Window menu text ("&3 Summary Statistics") or a tree pop-up entry ("1 Graph [Tab 2]"): the window of that
// caption gets the focus; true when one was found.
bool activateWindowFromMenu(ResultsProgram& program, const std::string& menuText);
void activateWindowFromDlgMoreWindows(ResultsProgram& program);
void moveOrCopyWindowToNewSheet(ResultsProgram& program);
// Cascades the child windows; tiles them one above the other (graphs redrawn at their new sizes).
void Arrange_All(ResultsProgram& program);
void Arrange_Graphs(ResultsProgram& program);

// dlgMoreWindows: the answer in its tag (empty for Cancel).
class MoreWindowsDialog : public QDialog {
 public:
  explicit MoreWindowsDialog(QWidget* parent);
  vexa::ui::ListBox& windowList() { return *windowList_; }
  std::string tag;

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  vexa::ui::ListBox* windowList_;
};

// dlgMoveOrCopyWindow: a new tab's name or an existing tab, and whether to copy; the answer in its tag.
class MoveOrCopyDialog : public QDialog {
 public:
  explicit MoveOrCopyDialog(QWidget* parent);
  vexa::ui::ListBox& sheetList() { return *sheetList_; }
  bool makeCopy() const;
  std::string tag;

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void newSheetNameChanged();
  vexa::ui::ListBox* sheetList_;
  QLineEdit* newSheetName_;
  QCheckBox* makeCopyOfWindow_;
};

}  // namespace vxkrslts
