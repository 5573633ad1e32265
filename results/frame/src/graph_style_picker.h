// The style pickers of the graph dialogs: a picker field shows a colour, fill pattern, point symbol or line
// style and keeps its index in its tag; a click on it opens the style popup ("FormGSPopup"), whose pictures
// are the drawing's own styles, and the choice goes into the field.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QPixmap>

#include <functional>

class QAbstractButton;

namespace vxkrslts {

// The popup's display modes, and how many styles each offers.
enum class StyleMode { Colour = 1, Pattern = 2, Symbol = 3, Line = 4 };
int StyleCount(StyleMode mode);

// A picture of a style as the graphs draw it (a colour swatch in colour mode).
QPixmap StyleSample(StyleMode mode, int index, QSize size);

// Where the popup goes on the screen (pixels): right of the field and 300 twips below its top, moved up and left
// so that it stays 500 twips inside the screen, and never above or left of it.
QPoint PopupPlace(const QRect& field, const QSize& popup, const QSize& screen);

class StylePicker : public QLabel {
 public:
  StylePicker(StyleMode mode, const QString& name, QWidget* parent = nullptr);

  StyleMode mode() const { return mode_; }
  void setMode(StyleMode mode);
  // The index kept in the tag (-1 none).
  int index() const;
  // SetStylePicture: the field shows the style (a disabled field shows nothing) and its tag takes the index.
  void setIndex(int index);
  // Called after the user chose a style in the popup.
  std::function<void(int)> onPicked;

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void showStyle();
  StyleMode mode_;
};

// FormGSPopup: the styles of one mode as pictures; a click chooses, Escape leaves without a choice.
class StylePopup : public QDialog {
 public:
  explicit StylePopup(QWidget* parent = nullptr);
  // ShowPopUp: true when a style was chosen, which the field then shows.
  bool showPopUp(StyleMode mode, StylePicker& field);
  int selectedStyleIndex() const { return selected_; }

 private:
  int selected_ = -1;
};

}  // namespace vxkrslts
