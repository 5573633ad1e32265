// Replaying a view onto a QPainter, and the picture and printer devices built on it.
#include <QBuffer>
#include <QFile>
#include <QFontMetricsF>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QPolygonF>
#include <QSvgGenerator>

#include <algorithm>
#include <cmath>

#include "text_font.h"
#include "vexa/charts/graphics_server.h"

namespace vexa::charts {
namespace {

// The printer: an A4 portrait page at 300 dots per inch.
constexpr int kPrinterDpi = 300;
// The page measured in printer dots: 8.27 by 11.69 inches at 300 per inch gives 2481 by 3507.
// GSPrnSetup takes its placement in the same units.
constexpr double kPageWidth = 8.27 * kPrinterDpi;
constexpr double kPageHeight = 11.69 * kPrinterDpi;

Qt::PenStyle lineStyle(int style) {
  static const Qt::PenStyle kStyles[] = {Qt::SolidLine, Qt::DashLine, Qt::DotLine, Qt::DashDotLine, Qt::DashDotDotLine};
  // Out-of-range styles are first pulled to 0 or 8, then the five styles repeat: 5 is solid again,
  // 8 is dash-dot, and -1 is solid.
  return kStyles[std::clamp(style, 0, 8) % 5];
}

Qt::BrushStyle pattern(int style) {
  static const Qt::BrushStyle kPatterns[] = {
      Qt::SolidPattern, Qt::HorPattern,       Qt::VerPattern,    Qt::FDiagPattern,  Qt::BDiagPattern,
      Qt::CrossPattern, Qt::DiagCrossPattern, Qt::Dense4Pattern, Qt::Dense5Pattern, Qt::Dense6Pattern};
  // Clamping keeps the index inside the table: -1 fills solid and 12 is drawn as pattern 9.
  return kPatterns[std::clamp(style, 0, 9)];
}

QPen pen(int32_t colour, int lineKind, int style) {
  // Widths are in world units, because renderView scales the painter, so lines grow and shrink
  // with the picture.
  QPen result(paletteColour(colour), lineKind == 4 ? 4.0 : 1.5, lineStyle(style));
  // A flat cap ends a line exactly at its end point; Qt's default square cap would lengthen it by
  // half the pen width at each end.
  result.setCapStyle(Qt::FlatCap);
  return result;
}

// Turns each recorded call into painter operations. It expects a painter already scaled to world
// units, so all it changes in the coordinates is the direction of y.
class Replayer {
 public:
  Replayer(QPainter& painter, double height) : painter_(painter), height_(height) {}

  // World y grows upwards and painter y downwards: in a view 1000 high, y = 100 lands at 900.
  QPointF at(double x, double y) const { return {x, height_ - y}; }

  void draw(const DrawCall& call) {
    switch (call.kind) {
      case DrawKind::Line:
        painter_.setPen(pen(call.colour, call.lineKind, call.style));
        painter_.drawLine(at(call.x, call.y), at(call.x2, call.y2));
        break;
      case DrawKind::Box2D: box(call.x, call.y, call.x2, call.y2, call.style, paletteColour(call.colour)); break;
      case DrawKind::Box3D: {
        const QColor front = paletteColour(call.colour);
        const double d = call.size;
        painter_.setPen(QPen(front.darker(160), 1));
        painter_.setBrush(front.darker(130));
        // The top face is the box's upper edge joined to the same edge moved right and up by d.
        // For a box at (0, 0), 20 wide and 50 high with d = 5, its corners are (0, 50), (5, 55),
        // (25, 55) and (20, 50).
        painter_.drawPolygon(
            QPolygonF({at(call.x, call.y + call.y2), at(call.x + d, call.y + call.y2 + d),
                       at(call.x + call.x2 + d, call.y + call.y2 + d), at(call.x + call.x2, call.y + call.y2)}));
        // The right-hand face, built the same way from the right edge.
        painter_.drawPolygon(
            QPolygonF({at(call.x + call.x2, call.y), at(call.x + call.x2 + d, call.y + d),
                       at(call.x + call.x2 + d, call.y + call.y2 + d), at(call.x + call.x2, call.y + call.y2)}));
        // The front comes last so that its border lies over the edges it shares with the two
        // darker faces.
        box(call.x, call.y, call.x2, call.y2, call.style, front);
        break;
      }
      case DrawKind::Symbol: symbol(call); break;
      case DrawKind::PolyFill: {
        // A fill has no outline of its own; an outline takes a separate PolyVec call with the same
        // vertices.
        painter_.setPen(Qt::NoPen);
        painter_.setBrush(QBrush(paletteColour(call.colour), pattern(call.style)));
        painter_.drawPolygon(polygon(call));
        break;
      }
      case DrawKind::PolyVec:
        // A curve is drawn heavy, so that a dotted or dashed one still reads at any size.
        painter_.setPen(pen(call.colour, 4, call.style));
        painter_.setBrush(Qt::NoBrush);
        painter_.drawPolyline(polygon(call));
        break;
      case DrawKind::Text: text(call); break;
    }
  }

 private:
  QPolygonF polygon(const DrawCall& call) const {
    QPolygonF points;
    for (const auto& [x, y] : call.vertices) points << at(x, y);
    return points;
  }

  void box(double x, double y, double w, double h, int style, const QColor& colour) {
    // QRectF starts at the upper left corner, which is y + h in the world. With y = 100, h = 300
    // and a view height of 1000, the rectangle runs from 600 down to 900.
    const QRectF rect(at(x, y + h), QSizeF(w, h));
    // The tint is tested first and wins over the other style bits: no border, no hatching, and
    // what was drawn earlier shows through.
    if (style & kBoxTinted) {
      QColor thin = colour;
      thin.setAlphaF(0.3);
      painter_.fillRect(rect, thin);
      return;
    }
    const bool solid = (style & kBoxSolid) != 0 || (style & kBoxFilledNoBorder) != 0;
    painter_.setPen((style & kBoxFilledNoBorder) ? QPen(Qt::NoPen) : QPen(colour, 1.5));
    // With neither solid flag set, the low four bits choose the hatching. A value of 0 there still
    // fills solid, since that is the first pattern, and 10 to 15 end up as 9.
    painter_.setBrush(QBrush(colour, solid ? Qt::SolidPattern : pattern(style & 0x0F)));
    painter_.drawRect(rect);
  }

  void symbol(const DrawCall& call) {
    const QPointF c = at(call.x, call.y);
    const double s = call.size;
    const QColor colour = paletteColour(call.colour);
    painter_.setPen(QPen(colour, 1.5));
    // Symbols 0 to 7 are filled and 8 upwards are the same shapes as outlines: 3 is a filled
    // diamond and 11 (11 % 8 = 3) an open one. Negative numbers leave a remainder of zero or less,
    // so they give an ellipse or the dash of the default case.
    const bool filled = call.symbol < 8;
    painter_.setBrush(filled ? QBrush(colour) : QBrush(Qt::NoBrush));
    switch (call.symbol % 8) {
      case 0: painter_.drawEllipse(c, s / 2, s / 2); break;
      case 1: painter_.drawRect(QRectF(c.x() - s / 2, c.y() - s / 2, s, s)); break;
      case 2:
        // The offsets are in painter direction, because c is already flipped: minus y is up, which
        // puts the tip on top.
        painter_.drawPolygon(
            QPolygonF({c + QPointF(0, -s / 2), c + QPointF(s / 2, s / 2), c + QPointF(-s / 2, s / 2)}));
        break;
      case 3:
        painter_.drawPolygon(
            QPolygonF({c + QPointF(0, -s / 2), c + QPointF(s / 2, 0), c + QPointF(0, s / 2), c + QPointF(-s / 2, 0)}));
        break;
      case 4:
        painter_.drawLine(c + QPointF(-s / 2, -s / 2), c + QPointF(s / 2, s / 2));
        painter_.drawLine(c + QPointF(-s / 2, s / 2), c + QPointF(s / 2, -s / 2));
        break;
      case 5:  // pointing down at the spot
        // The tip rather than the middle sits on c, and the body stands a full s above it.
        painter_.drawPolygon(QPolygonF({c + QPointF(-s / 2, -s), c + QPointF(s / 2, -s), c}));
        break;
      case 6:
        painter_.drawLine(c + QPointF(-s / 2, 0), c + QPointF(s / 2, 0));
        painter_.drawLine(c + QPointF(0, -s / 2), c + QPointF(0, s / 2));
        break;
      default: painter_.drawLine(c + QPointF(-s / 2, 0), c + QPointF(s / 2, 0)); break;
    }
  }

  void text(const DrawCall& call) {
    const QFont font = drawingFont(call.size, call.fontAttributes);
    painter_.setFont(font);
    painter_.setPen(paletteColour(call.colour));
    // The recorded y is the bottom of the text, but drawText expects the baseline, so the text is
    // raised by the descent to keep letters such as "g" above y.
    const double descent = QFontMetricsF(font).descent();
    // The background box uses the same textWidth and height that callers get when measuring, so it
    // covers just the area they laid out. It is painted before the letters, which would otherwise
    // be hidden.
    if (call.opaque)
      painter_.fillRect(QRectF(at(call.x, call.y + call.size),
                               QSizeF(textWidth(call.text, call.size, call.fontAttributes), call.size)),
                        paletteColour(call.background));
    // Saved and restored so that the shift and turn of one text do not carry over to the next
    // call.
    painter_.save();
    painter_.translate(at(call.x, call.y));
    // Minus 90 degrees turns counter-clockwise, so the text reads upwards from its point and the
    // descent shift moves it to the left.
    if (call.rotated) painter_.rotate(-90);
    painter_.drawText(QPointF(0, -descent), QString::fromStdString(call.text));
    painter_.restore();
  }

  QPainter& painter_;
  double height_;
};

void renderView(const View& view, QPainter& painter, const QRectF& target) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  // Painted before the transform is set, since target is in the caller's units and not in world
  // units.
  painter.fillRect(target, Qt::white);
  painter.translate(target.topLeft());
  // Maps the world onto the target: a 1500 by 1000 view on 600 by 400 scales by 0.4 both ways. The
  // two factors are independent, so a target of other proportions stretches the picture.
  painter.scale(target.width() / view.width, target.height() / view.height);
  // Set after scaling and therefore in world units; it keeps drawing that reaches past the view
  // off the rest of the page.
  painter.setClipRect(QRectF(0, 0, view.width, view.height));
  Replayer replayer(painter, view.height);
  // The order of the log is the painting order, so later calls cover earlier ones.
  for (const DrawCall& call : view.calls) replayer.draw(call);
  painter.restore();
}

}  // namespace

QFont drawingFont(double height, int attributes) {
  QFont font(QStringLiteral("DejaVu Sans"));
  // The letters take three quarters of the height: 48 gives a pixel size of 36. Qt needs a size
  // above zero, so very small heights are raised to 1.
  font.setPixelSize(std::max(1, static_cast<int>(std::lround(height * 0.75))));
  font.setBold((attributes & 32) != 0);
  return font;
}

double textWidth(const std::string& text, double height, int attributes) {
  // Measured at a large size and scaled, so that small sizes keep their proportions.
  constexpr double kReference = 400;
  const QFontMetricsF metrics(drawingFont(kReference, attributes));
  // The advance grows in proportion to the height: at 48 the reference width is multiplied by
  // 0.12. Measuring at 48 directly would bring in the rounding done by drawingFont.
  return metrics.horizontalAdvance(QString::fromStdString(text)) * height / kReference;
}

void GraphicsServer::render(int id, QPainter& painter, const QRectF& target) const {
  // An unknown id paints nothing at all, not even the white ground.
  if (const View* v = view(id)) renderView(*v, painter, target);
}

namespace {

bool writeSvg(const View& v, int w, int h, QIODevice& device) {
  QSvgGenerator svg;
  svg.setOutputDevice(&device);
  svg.setSize(QSize(w, h));
  // A view box equal to the size makes one drawing unit one pixel.
  svg.setViewBox(QRect(0, 0, w, h));
  svg.setTitle(QStringLiteral("Graph"));
  QPainter painter;
  if (!painter.begin(&svg)) return false;
  renderView(v, painter, QRectF(0, 0, w, h));
  // Ended explicitly, so that the document is complete and its success known before the caller
  // reads the device.
  return painter.end();
}

}  // namespace

std::string GraphicsServer::svgPicture(int id) const {
  const View* v = view(id);
  if (!v) return {};
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  return writeSvg(*v, pixelWidth(id), pixelHeight(id), buffer) ? buffer.data().toStdString() : std::string();
}

// Writes the current view. The format decides first: a metafile is SVG and a bitmap is BMP
// whatever the file is called; only kPictureAny looks at the suffix, and a suffix not handled
// below, such as ".jpeg", gives PNG.
bool GraphicsServer::GSPicWrite(int format, const std::filesystem::path& file) const {
  const View* v = view(current_);
  if (!v) return false;
  const QString name = QString::fromStdString(file.string());
  const std::string suffix = [&] {
    std::string s = file.extension().string();
    // tolower is undefined for negative values, which a plain char can hold for non-ASCII letters,
    // hence the cast.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  }();
  const int w = pixelWidth(current_), h = pixelHeight(current_);
  if (format == kPictureMetafile || (format == kPictureAny && suffix == ".svg")) {
    QFile out(name);
    return out.open(QIODevice::WriteOnly | QIODevice::Truncate) && writeSvg(*v, w, h, out);
  }
  if (format == kPictureAny && suffix == ".pdf") {
    QPdfWriter pdf(name);
    pdf.setPageSize(QPageSize(QSizeF(w, h), QPageSize::Point));
    pdf.setPageMargins(QMarginsF());
    // At 72 dots per inch one dot is one point, so the page of w by h points matches the drawing
    // area.
    pdf.setResolution(72);
    QPainter painter;
    if (!painter.begin(&pdf)) return false;
    renderView(*v, painter, QRectF(0, 0, w, h));
    return painter.end();
  }
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    // The inner block ends the painter before the image is saved.
    QPainter painter(&image);
    renderView(*v, painter, QRectF(0, 0, w, h));
  }
  const char* kind = format == kPictureBitmap ? "BMP" : (suffix == ".bmp" ? "BMP" : suffix == ".jpg" ? "JPG" : "PNG");
  return image.save(name, kind);
}

bool GraphicsServer::GSOpenPrn(const std::string&, const std::string&, int) {
  printerOpen_ = !printerFile_.empty();
  // Every opening drops the previous placement, so GSPrnSetup has to be called after GSOpenPrn.
  placement_.clear();
  return printerOpen_;
}

double GraphicsServer::GSGetPrnWid(int) const { return kPageWidth; }
double GraphicsServer::GSGetPrnHt(int) const { return kPageHeight; }

void GraphicsServer::GSPrnSetup(double left, double top, double right, double bottom, int, int) {
  placement_ = {left, top, right, bottom};
}

bool GraphicsServer::GSPrnOut(int, int copies, int) {
  const View* v = view(current_);
  if (!printerOpen_ || !v) return false;
  QPdfWriter pdf(QString::fromStdString(printerFile_.string()));
  pdf.setResolution(kPrinterDpi);
  pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
  QPainter painter;
  if (!painter.begin(&pdf)) return false;
  // Without a placement the view fills the page width and keeps its proportions: 1500 by 1000
  // becomes 2481 by 1654 dots from the top left corner.
  const QRectF target = placement_.size() == 4
                            ? QRectF(QPointF(placement_[0], placement_[1]), QPointF(placement_[2], placement_[3]))
                            : QRectF(0, 0, kPageWidth, kPageWidth * v->height / v->width);
  for (int copy = 0; copy < std::max(1, copies); ++copy) {
    // The first page exists once painting begins, so a new one is needed only before later copies.
    // A count below 1 still prints one.
    if (copy > 0) pdf.newPage();
    renderView(*v, painter, target);
  }
  return painter.end();
}

// The placement is kept and can still be read after closing.
void GraphicsServer::GSClosePrn() { printerOpen_ = false; }

}  // namespace vexa::charts
