// "Convergence Monitor": a thin view over the convergence monitor (vxkrslts/stats/convergence_monitor.h). It
// shows the grid of the outputs with their pictures, changes and statistics, and holds the threshold list
// and the auto-stop check box that the monitor reads before each tick.
#pragma once

#include <QFont>
#include <QString>
#include <QWidget>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "vxkrslts/stats/convergence_monitor.h"

class QCheckBox;
class QComboBox;
class QTableWidget;

namespace vxkrslts {

class ConvergenceWindow : public QWidget {
 public:
  explicit ConvergenceWindow(QWidget* parent = nullptr);

  // A new run: the grid's layout for these outputs.
  void layOut(const std::vector<std::string>& outputCells, const std::vector<std::string>& outputNames,
              bool developerKit);
  // The threshold (the list's text without its "%"; an empty text keeps the monitor's) and auto-stop.
  void applySettings(ConvergenceMonitor& monitor) const;
  // Shows the monitor's last test.
  void refresh(const ConvergenceMonitor& monitor);
  // Sets the list's text and the check box, as a run's settings do.
  void setSettings(float thresholdPercent, bool autoStop);

  QTableWidget& grid() { return *grid_; }
  // As tall as every row of the grid needs: the monitor shows all outputs at once.
  QSize sizeHint() const override;

  // Told when the user closes the window, with the auto-stop box's state; the window only hides.
  std::function<void(bool autoStop)> closed;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void setPicture(int row, const std::string& picture);
  // Widens the columns to their texts and the window to its grid, as far as its frame allows.
  void fitFigures();

  QComboBox* threshold_ = nullptr;
  QCheckBox* autoStop_ = nullptr;
  QTableWidget* grid_ = nullptr;
  // Each cell's text as last measured and its width in measuredFont_ (-1: not yet), row by row: a refresh
  // measures only the texts that changed.
  std::vector<std::pair<QString, int>> measured_;
  QFont measuredFont_;
};

}  // namespace vxkrslts
