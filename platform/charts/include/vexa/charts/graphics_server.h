// The charting library's drawing services: a server of views, each a display list of drawing calls in world
// units (y upwards), with fonts and text sizes, lines and their styles, 2-D and 3-D boxes, symbols, polygons,
// the inverting mode in which drawing a call twice erases it, printing (to PDF) and picture files. The calls
// keep the library's names; a failed call changes nothing and drawing goes on.
#pragma once

#include <QColor>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "vexa/charts/draw_call.h"

class QPainter;
class QRectF;

namespace vexa::charts {

// The 16-colour palette; a value above 15 is an RGB value written 0xBBGGRR.
QColor paletteColour(int32_t colour);

struct View {
  double width = 0, height = 0;  // world extents
  std::vector<DrawCall> calls;
  int repaints = 0;  // repaint requests since the view was opened
  int lastPaintCode = 0;
};

// Picture formats of GSPicWrite.
inline constexpr int kPictureAny = 2;       // by the file's extension: PNG, BMP, JPG, SVG or PDF
inline constexpr int kPictureMetafile = 3;  // a scalable picture: SVG
inline constexpr int kPictureBitmap = 4;    // BMP

class GraphicsServer {
 public:
  // World height of every view; its width follows the view's shape.
  static constexpr double kWorldHeight = 1000;
  // Height of the drawing font at size 100 %, in world units.
  static constexpr double kFontHeight = 60;

  void GSOpenServer(const std::string& name, const std::string& mode);
  void GSCloseServer();
  bool isOpen() const { return open_; }
  void GSSelectPalette(int palette) { palette_ = palette; }

  // A new view of the given shape (device pixels), world height kWorldHeight; returns its id (from 1).
  int openView(int pixelWidth, int pixelHeight);
  void GSCloseWin(int view);
  void GSUseView(int view, int flags);
  int currentView() const { return current_; }
  void GSClearView(int flags);
  // Keeps the first `count` calls of a view and drops those drawn after them.
  void truncateView(int view, std::size_t count);
  void GSWinPaint(int code);
  double GSGetVXExt() const;
  double GSGetVYExt() const;
  double GSGetWXExt(int a, int b) const;
  double GSGetWYExt(int a, int b) const;

  // Fonts: font numbers 1 to 3 name the one drawing font; attribute 32 is bold.
  void GSLoadRFont(int font, int attributes, double sizePercent, int reserved);
  double GSGetRTextWid(int font, int attributes, const std::string& text) const;
  double GSGetRTextHt(int font, int attributes, const std::string& text) const;
  void GSSetBG(int32_t colour) { background_ = colour; }
  // (1, 1) draws from (x, y) across; (3, 330) draws it rotated upwards; (1, 257) draws it across on its box
  // filled in the background colour, so that it reads whole over whatever lies below.
  void GSRText(double x, double y, int a, int b, int32_t colour, const std::string& text);

  void GSLineAbs(double x1, double y1, double x2, double y2, int lineKind, int lineStyle, int32_t colour);
  void GSBox2D(double x, double y, double width, double height, int style, int32_t colour);
  void GSBox3D(double x, double y, double width, double height, double depth, int style, int32_t colour);
  void GSSizeSymbol(double size) { symbolSize_ = size; }
  void GSSymbol(double x, double y, int symbol, int32_t colour);

  void GSFixPos(double x, double y);
  void GSDataDim(int count, int dimensions);
  // `vertices`: count (x, y) offsets from the origin, as pairs.
  void GSDataAmp(int count, int dimensions, const double* vertices);
  void GSPolyFill(int pattern, int32_t colour);
  void GSPolyVec(int flags, int lineStyle, int32_t colour);

  // 2 inverting, 0 normal.
  void GSSetROP(int mode) { inverting_ = mode == 2; }

  // Printing goes to a PDF file, one page per copy (at least one).
  void setPrinterFile(std::filesystem::path file) { printerFile_ = std::move(file); }
  const std::filesystem::path& printerFile() const { return printerFile_; }
  bool GSOpenPrn(const std::string& a, const std::string& b, int flags);
  double GSGetPrnWid(int units) const;
  double GSGetPrnHt(int units) const;
  void GSPrnSetup(double left, double top, double right, double bottom, int a, int b);
  bool GSPrnOut(int a, int copies, int b);
  void GSClosePrn();
  // The last placement given to GSPrnSetup (page units).
  const std::vector<double>& printPlacement() const { return placement_; }

  // Writes the current view: true when the file was written.
  bool GSPicWrite(int format, const std::filesystem::path& file) const;
  // A view as an SVG document in memory (the clipboard's picture); empty for an unknown view.
  std::string svgPicture(int view) const;

  // The drawing log of a view (empty for an unknown view).
  const std::vector<DrawCall>& log(int view) const;
  const View* view(int id) const;
  // Replays a view onto a painter, fitted into `target` (device coordinates).
  void render(int view, QPainter& painter, const QRectF& target) const;
  // The view's shape in device pixels as opened.
  int pixelWidth(int view) const;
  int pixelHeight(int view) const;

 private:
  View* currentViewRecord();
  void add(DrawCall call);

  bool open_ = false;
  int palette_ = 0;
  std::map<int, View> views_;
  std::map<int, std::pair<int, int>> pixels_;
  int nextView_ = 1;
  int current_ = 0;
  double fontSize_ = kFontHeight * 0.8;
  int fontAttributes_ = 0;
  int32_t background_ = 15;
  double symbolSize_ = 15;
  bool inverting_ = false;
  double originX_ = 0, originY_ = 0;
  std::vector<std::pair<double, double>> vertices_;
  std::filesystem::path printerFile_;
  bool printerOpen_ = false;
  std::vector<double> placement_;
};

// The process's one server, as the programs use it.
GraphicsServer& graphicsServer();

}  // namespace vexa::charts
