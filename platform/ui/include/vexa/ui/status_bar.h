// The status bar of a main window: panels addressed by key, each with a text, a width in pixels and a bevel,
// one bold switch for the whole bar; and the progress bar (0 to 100) that can be moved into a panel's place
// and back.
#pragma once

#include <QProgressBar>
#include <QStatusBar>

#include <string>
#include <vector>

class QLabel;

namespace vexa::ui {

enum class Bevel { None, Inset, Raised };

class StatusBar : public QStatusBar {
  Q_OBJECT

 public:
  // Pixels between two panels, and before the first.
  static constexpr int kPanelSpacing = 2;
  explicit StatusBar(QWidget* parent = nullptr);

  // Appends a panel; false when the key is taken.
  bool addPanel(const std::string& key, const std::string& text, int width, Bevel bevel = Bevel::Inset);
  int panelCount() const { return static_cast<int>(panels_.size()); }
  // The panel's position from 0, -1 for an unknown key.
  int panelIndex(const std::string& key) const;

  // Unknown keys read as empty or 0 and are ignored by the setters.
  std::string text(const std::string& key) const;
  void setText(const std::string& key, const std::string& text);
  int panelWidth(const std::string& key) const;
  void setPanelWidth(const std::string& key, int width);
  Bevel bevel(const std::string& key) const;
  void setBevel(const std::string& key, Bevel bevel);
  void setBold(bool bold);
  bool bold() const;
  // The rectangle of the panel at `index` in the bar's coordinates (empty for a bad index).
  QRect panelRect(int index) const;

 private:
  struct Panel {
    std::string key;
    QLabel* label;
    Bevel bevel;
  };
  const Panel* panel(const std::string& key) const;

  QWidget* row_;
  std::vector<Panel> panels_;
};

class ProgressBar : public QProgressBar {
  Q_OBJECT

 public:
  explicit ProgressBar(QWidget* parent = nullptr);
  // Moves the bar into another window at a rectangle of that window (a status bar panel), or back.
  void placeIn(QWidget* parent, QRect area);
};

}  // namespace vexa::ui
