// The automation class "VexaResults.graphServer": a client in the spreadsheet draws one graph of the results
// on show off-screen and takes it from the clipboard as a picture, or takes its chart data in the form the
// spreadsheet's chart builder uses, and reads single result values (scenario texts, filters, targets, the
// number of output ranges). It works on the results already loaded; it never starts a run.
#pragma once

#include <QMdiSubWindow>
#include <QPointer>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include <vexa/automation/dispatch.h>

namespace vxkrslts {

struct ResultsProgram;

inline constexpr char kGraphServerProgId[] = "VexaResults.graphServer";

// What graphSingleResult is asked to draw; sizes in points, graph types 0 histogram, 1 and 2 cumulative
// ascending and descending, 3 and 4 sensitivity (4 in the second display mode), 5 the summary graph of the
// output's range.
struct SingleGraphRequest {
  bool isOutput = true;
  int32_t varIndex = 1, simIndex = 1;
  int16_t graphType = 0, graphXLFormat = 0;
  double graphHeight = 200, graphWidth = 300;
  double xDelimiter1 = 0, xDelimiter2 = 0, xMin = 0, xMax = 0;
  int16_t xScaleFactor = 0;
  std::string graphTitle;
};

class GraphServer : public vexa::automation::Dispatch {
 public:
  explicit GraphServer(ResultsProgram& program) : program_(program) {}

  vexa::automation::Variant invoke(std::string_view member, vexa::automation::CallKind kind,
                                   std::span<vexa::automation::Argument> args) override;

  // Draws one graph in the work graph and copies it to the clipboard, or prepares its chart data; false
  // when the variable cannot be graphed that way.
  bool graphSingleResult(const SingleGraphRequest& request);
  // Draws the summary graph of an output range (from 1), copies it to the clipboard and closes it; false
  // when no output belongs to the range.
  bool graphRangeResult(int32_t rangeIndex, int32_t simIndex, const std::string& graphTitle);
  // Minimises the results window, or gives it back the states it had.
  void setResultsWindowState(bool minimize);

 private:
  ResultsProgram& program_;
  Qt::WindowStates mainWindowState_ = Qt::WindowNoState;
  // The child window active at the minimise: a minimised frame has no active child to ask at the restore.
  QPointer<QMdiSubWindow> child_;
  Qt::WindowStates childWindowState_ = Qt::WindowNoState;
};

}  // namespace vxkrslts
