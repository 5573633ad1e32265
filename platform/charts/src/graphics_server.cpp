/*
 * Records drawing as a list of calls per view instead of painting it at once; rendering later
 * replays that list. The drawing methods fill in a DrawCall and hand it to add, which appends it
 * to the current view or, in inverting mode, cancels an equal earlier call. Font, symbol size,
 * background, origin and polygon vertices are state left by earlier calls, so setters must run
 * before the drawing they affect. Views and their pixel sizes sit in two maps under the same ids,
 * which opening and closing keep in step.
 */
#include "vexa/charts/graphics_server.h"

#include <QFont>
#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

#include "text_font.h"

namespace vexa::charts {
namespace {

// log returns a reference, so an unknown view needs an empty list that outlives the call.
const std::vector<DrawCall> kNoCalls;

}  // namespace

// Values 0 to 15 pick from the table, whose entries hold red in the high byte; other values are
// packed the opposite way, red in the low byte. So 4 gives 0x800000, a dark red, and 255 gives
// full red.
QColor paletteColour(int32_t colour) {
  static const QRgb kPalette[16] = {0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000, 0xC0C0C0,
                                    0x808080, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF};
  if (colour >= 0 && colour < 16) return QColor(kPalette[colour]);
  // Unsigned, so that the shifts are also well defined for a negative colour; the top byte is
  // ignored.
  const auto value = static_cast<uint32_t>(colour);
  return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

void GraphicsServer::GSOpenServer(const std::string&, const std::string&) { open_ = true; }

// nextView_ keeps counting, so an id from before the close is not handed out again afterwards.
void GraphicsServer::GSCloseServer() {
  open_ = false;
  views_.clear();
  pixels_.clear();
  current_ = 0;
}

int GraphicsServer::openView(int pixelWidth, int pixelHeight) {
  const int id = nextView_++;
  View& view = views_[id];
  view.height = kWorldHeight;
  // The world height is fixed and the width follows the pixel proportions: 600 by 400 pixels at a
  // height of 1000 gives a width of 1500. Raising both sizes to at least 1 keeps the division from
  // meeting zero.
  view.width = kWorldHeight * std::max(1, pixelWidth) / std::max(1, pixelHeight);
  pixels_[id] = {std::max(1, pixelWidth), std::max(1, pixelHeight)};
  current_ = id;
  return id;
}

void GraphicsServer::GSCloseWin(int view) {
  views_.erase(view);
  pixels_.erase(view);
  // Closing a view that is not current leaves the current one selected; closing the current one
  // selects no other in its place.
  if (current_ == view) current_ = 0;
}

void GraphicsServer::GSUseView(int view, int) {
  // An unknown id is ignored, and drawing goes on in the view that was current before.
  if (views_.count(view)) current_ = view;
}

View* GraphicsServer::currentViewRecord() {
  auto found = views_.find(current_);
  return found == views_.end() ? nullptr : &found->second;
}

void GraphicsServer::GSClearView(int) {
  if (View* view = currentViewRecord()) view->calls.clear();
}

void GraphicsServer::truncateView(int view, std::size_t count) {
  auto found = views_.find(view);
  // Only shortens the list: a count at or beyond its length must not append empty calls.
  if (found != views_.end() && found->second.calls.size() > count) found->second.calls.resize(count);
}

void GraphicsServer::GSWinPaint(int code) {
  if (View* view = currentViewRecord()) {
    ++view->repaints;
    view->lastPaintCode = code;
  }
}

double GraphicsServer::GSGetVXExt() const { return views_.count(current_) ? views_.at(current_).width : 0; }
double GraphicsServer::GSGetVYExt() const { return views_.count(current_) ? views_.at(current_).height : 0; }
double GraphicsServer::GSGetWXExt(int, int) const { return GSGetVXExt(); }
double GraphicsServer::GSGetWYExt(int, int) const { return GSGetVYExt(); }

void GraphicsServer::GSLoadRFont(int, int attributes, double sizePercent, int) {
  // A size of zero or less changes nothing, so the earlier size and attributes both stay in force.
  if (sizePercent <= 0) return;
  fontSize_ = kFontHeight * sizePercent / 100;
  fontAttributes_ = attributes;
}

// The height comes from the last GSLoadRFont but the weight from the argument, while GSRText draws
// with the loaded attributes. The width matches the drawn text only if both agree on bold.
double GraphicsServer::GSGetRTextWid(int, int attributes, const std::string& text) const {
  return textWidth(text, fontSize_, attributes);
}

double GraphicsServer::GSGetRTextHt(int, int, const std::string&) const { return fontSize_; }

void GraphicsServer::GSRText(double x, double y, int a, int b, int32_t colour, const std::string& text) {
  DrawCall call;
  call.kind = DrawKind::Text;
  call.x = x;
  call.y = y;
  call.colour = colour;
  call.size = fontSize_;
  call.fontAttributes = fontAttributes_;
  call.rotated = a == 3 && b == 330;
  // 330 also contains the 256 bit (256 + 74), so turned text has to be excluded here or it would
  // count as opaque.
  call.opaque = !call.rotated && (b & 256) != 0;
  // Stored with the call, so a later change of background does not recolour text already recorded.
  call.background = background_;
  call.text = text;
  add(std::move(call));
}

void GraphicsServer::GSLineAbs(double x1, double y1, double x2, double y2, int lineKind, int lineStyle,
                               int32_t colour) {
  DrawCall call;
  call.kind = DrawKind::Line;
  call.x = x1;
  call.y = y1;
  call.x2 = x2;
  call.y2 = y2;
  call.lineKind = lineKind;
  call.style = lineStyle;
  call.colour = colour;
  add(std::move(call));
}

void GraphicsServer::GSBox2D(double x, double y, double width, double height, int style, int32_t colour) {
  DrawCall call;
  call.kind = DrawKind::Box2D;
  call.x = x;
  call.y = y;
  // For boxes x2 and y2 hold width and height, not a second corner as they do for lines.
  call.x2 = width;
  call.y2 = height;
  call.style = style;
  call.colour = colour;
  add(std::move(call));
}

void GraphicsServer::GSBox3D(double x, double y, double width, double height, double depth, int style, int32_t colour) {
  DrawCall call;
  call.kind = DrawKind::Box3D;
  call.x = x;
  call.y = y;
  call.x2 = width;
  call.y2 = height;
  // The depth of the box travels in size, which holds the font height for text and the symbol size
  // for symbols.
  call.size = depth;
  call.style = style;
  call.colour = colour;
  add(std::move(call));
}

void GraphicsServer::GSSymbol(double x, double y, int symbol, int32_t colour) {
  DrawCall call;
  call.kind = DrawKind::Symbol;
  call.x = x;
  call.y = y;
  call.symbol = symbol;
  call.size = symbolSize_;
  call.colour = colour;
  add(std::move(call));
}

void GraphicsServer::GSFixPos(double x, double y) {
  originX_ = x;
  originY_ = y;
}

void GraphicsServer::GSDataDim(int count, int) { vertices_.assign(static_cast<std::size_t>(std::max(0, count)), {}); }

void GraphicsServer::GSDataAmp(int count, int dimensions, const double* vertices) {
  // On refused input the vertices of the previous polygon stay as they were.
  if (count < 0 || dimensions != 2 || !vertices) return;
  vertices_.resize(static_cast<std::size_t>(count));
  // The input alternates x and y. The origin is added now, so a later GSFixPos does not move
  // vertices already loaded.
  for (int i = 0; i < count; ++i) vertices_[i] = {originX_ + vertices[2 * i], originY_ + vertices[2 * i + 1]};
}

void GraphicsServer::GSPolyFill(int pattern, int32_t colour) {
  DrawCall call;
  call.kind = DrawKind::PolyFill;
  call.style = pattern;
  call.colour = colour;
  // A copy, so the same vertices can serve a fill and then its outline.
  call.vertices = vertices_;
  add(std::move(call));
}

void GraphicsServer::GSPolyVec(int, int lineStyle, int32_t colour) {
  DrawCall call;
  call.kind = DrawKind::PolyVec;
  call.style = lineStyle;
  call.colour = colour;
  call.vertices = vertices_;
  add(std::move(call));
}

void GraphicsServer::add(DrawCall call) {
  View* view = currentViewRecord();
  if (!view) return;
  // Set before the search below, so that the call being compared is marked the way it would be
  // stored.
  call.erasable = inverting_;
  if (inverting_) {
    // Drawing an inverted call again restores what was under it: the pair cancels.
    auto same = std::find(view->calls.rbegin(), view->calls.rend(), call);
    if (same != view->calls.rend()) {
      // Searching backwards finds the latest equal call. base() points one element past a reverse
      // iterator's own, so stepping on once first gives the forward iterator of the match itself.
      // Calls recorded after it keep their order.
      view->calls.erase(std::next(same).base());
      return;
    }
  }
  view->calls.push_back(std::move(call));
}

// The reference leads into the view's own list, so it must not be used after that view is closed.
const std::vector<DrawCall>& GraphicsServer::log(int view) const {
  auto found = views_.find(view);
  return found == views_.end() ? kNoCalls : found->second.calls;
}

const View* GraphicsServer::view(int id) const {
  auto found = views_.find(id);
  return found == views_.end() ? nullptr : &found->second;
}

int GraphicsServer::pixelWidth(int view) const { return pixels_.count(view) ? pixels_.at(view).first : 0; }
int GraphicsServer::pixelHeight(int view) const { return pixels_.count(view) ? pixels_.at(view).second : 0; }

GraphicsServer& graphicsServer() {
  static GraphicsServer server;
  return server;
}

}  // namespace vexa::charts
