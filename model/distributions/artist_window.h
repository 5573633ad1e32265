// The Distribution Artist window: the curve drawn with the mouse on a plot of xMin..xMax against 0..1, the
// panel of "X Min", "X Max", "# Markers", "Curve Type" and "Marker Drag Style", and the pop-up menu
// "mnuArtist" whose commands clear, smooth or copy the curve, make a distribution of it (shown in a new
// Define Distribution window) or fit it (as curve data of a fit tab). Saved with its tab (".art").
#pragma once

#include <QWidget>

#include <filesystem>
#include <memory>

#include <QMdiSubWindow>
#include <QPointer>

#include "artist.h"
#include "error_codes.h"
#include "window_list.h"

class QLineEdit;
class QMdiSubWindow;
class QRadioButton;

namespace vxkmodel {

class Distribution;
class WinArtist;
class WinDistribution;

// The plot: a box with labelled axes and grid lines, the curve and its markers.
class ArtistCanvas : public QWidget {
  Q_OBJECT
 public:
  explicit ArtistCanvas(WinArtist& window);
  // The plot box inside the widget.
  QRect plotBox() const;
  // The point (1..250) and value of a place in the widget.
  int PointAt(QPoint at) const;
  double ValueAt(QPoint at) const;
  // The widget place of point i at a value.
  QPointF Place(int point, double value) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  WinArtist& window_;
};

class WinArtist : public ModelWindow, public std::enable_shared_from_this<WinArtist> {
 public:
  WinArtist();
  ~WinArtist() override;

  ErrorCode Init(Windows& parent, const std::filesystem::path& inputFile, Distribution* initDist, int32_t initCurveType);
  // -4000 while a curve is drawn or a marker dragged.
  ErrorCode SaveToDisk(const std::filesystem::path& outputFile);

  WindowKind Kind() const override { return WindowKind::Artist; }
  QWidget* Form() override;
  void DrawWindowCaption() override;
  void WinMsg(int32_t, const vexa::automation::Variant&, const vexa::automation::Variant&) override {}
  void CloseWindow() override;

  ArtistCurve& curve() { return curve_; }
  ArtistCanvas& canvas() { return *canvas_; }
  QWidget& form() { return *form_; }
  // Moves the panel's controls to the curve's settings.
  void ShowSettings();
  void SetCurveType(int32_t type);
  void SetNumMarks(int16_t n);
  // -1 when the user keeps the curve.
  int ClearCurve(bool showConfirmDlg);
  void SmoothCurve();
  void CopyPoints(bool onlyMarkedPoints);
  // The plot as a picture on the clipboard; false while the curve is not complete.
  bool CopyGraph();
  // Edit Copy on the plot copies it as CopyGraph does; the window handles no other edit.
  int16_t DoEditOperation(int op, QWidget* control, bool& wasHandled) override;
  // The drawn curve as a General or Cumul distribution in a new Define Distribution window of the tab.
  std::shared_ptr<WinDistribution> CreateDistribution();
  // The curve's 250 points as curve data of a fit tab (a new one from the model tab), then fitted.
  ErrorCode FitCurve();
  // The artist tools are usable exactly when the curve is complete.
  bool ToolsEnabled() const { return curve_.state() == ArtistCurve::kComplete; }
  void ShowPopupMenu(QPoint globalAt);
  // False for the press that brings the window to the front.
  bool TakesClicks() const { return !activatingPress_; }
  void Changed();
  // The curve became complete or empty: the frame's artist tools follow.
  void ConfigureMenus();

 private:
  void ReadText(QLineEdit* edit, double& target);

  Windows* parent_ = nullptr;
  ArtistCurve curve_;
  bool silenced_ = false;
  bool closed_ = false;
  bool activatingPress_ = false;
  // Owned by the sub-window once it is in the frame's area; the frame may delete both before the window.
  QPointer<QWidget> form_;
  QPointer<QMdiSubWindow> sub_;
  ArtistCanvas* canvas_ = nullptr;
  QLineEdit* xMin_ = nullptr;
  QLineEdit* xMax_ = nullptr;
  QLineEdit* marks_ = nullptr;
  QRadioButton* types_[3] = {};
  QRadioButton* styles_[2] = {};
};

}  // namespace vxkmodel
