/*
 * Draws small button icons in code, so no image files are needed, and hands them to the toolbar by
 * key. Tile and Curve each pass a painting routine to Drawn, which supplies the canvas and turns
 * the result into an icon.
 */
#include "toolbar_pictures.h"

#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <cmath>
#include <functional>

#include <vexa/ui/toolbar.h>

namespace vxkmodel {
namespace {

constexpr int kSize = 16;

QIcon Drawn(const std::function<void(QPainter&)>& draw) {
  QPixmap picture(kSize, kSize);
  // A new pixmap starts with undefined content, so it is cleared before anything is painted on it.
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  draw(painter);
  return QIcon(picture);
}

// A coloured tile with a letter or two: the buttons without a picture of their own.
QIcon Tile(QColor colour, const char* letters) {
  return Drawn([&](QPainter& painter) {
    painter.setPen(colour.darker(140));
    painter.setBrush(colour);
    // The half-pixel offset puts the one-pixel outline on pixel centres, from 0.5 to 15.5, which
    // keeps its straight edges sharp under antialiasing.
    painter.drawRoundedRect(QRectF(0.5, 0.5, kSize - 1, kSize - 1), 3, 3);
    QFont font = painter.font();
    font.setPixelSize(9);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRect(0, 0, kSize, kSize), Qt::AlignCenter, letters);
  });
}

// A distribution curve over the button: the density or the cumulative curve, as a line or filled.
QIcon Curve(bool cumulative, bool filled) {
  return Drawn([&](QPainter& painter) {
    QPainterPath path;
    for (int x = 1; x <= kSize - 2; ++x) {
      // The middle column, x = 8, gives z = 0; the ends x = 1 and x = 14 give about -2.33 and 2.
      const double z = (x - kSize / 2.0) / 3.0;
      const double y = cumulative ? 0.5 * std::erfc(-z / std::sqrt(2.0)) : std::exp(-z * z / 2);
      // Heights run from 0 to 1 and pixel rows grow downwards: y = 0 lands on row 14 and y = 1 on
      // row 2. At x = 8 the density therefore reaches row 2 and the cumulative curve row 8.
      const QPointF point(x, kSize - 2 - y * (kSize - 4));
      if (x == 1) path.moveTo(point);
      else path.lineTo(point);
    }
    painter.setPen(QPen(QColor(20, 60, 160), 1.5));
    if (filled) {
      // The curve is closed along row 14 so that the brush fills just the area under it. The
      // unfilled case sets no brush, so its open path stays a line.
      QPainterPath area = path;
      area.lineTo(kSize - 2, kSize - 2);
      area.lineTo(1, kSize - 2);
      area.closeSubpath();
      painter.setBrush(QColor(90, 140, 220));
      painter.drawPath(area);
    } else {
      painter.drawPath(path);
    }
    painter.setPen(Qt::black);
    painter.drawLine(0, kSize - 1, kSize, kSize - 1);
  });
}

}  // namespace

void RegisterToolbarPictures(vexa::ui::Toolbar& toolbar) {
  const QColor file(60, 110, 180), simulation(40, 140, 70), graph(30, 120, 140), artist(170, 60, 90),
      correlation(90, 90, 90);
  const struct {
    const char* key;
    QIcon picture;
  } pictures[] = {
      {"file_new", Tile(file, "N")},
      {"file_open", Tile(file, "O")},
      {"file_save", Tile(file, "S")},
      {"file_print", Tile(file, "P")},
      {"simulation_start", Tile(simulation, "\u25B6")},
      {"simulation_settings", Tile(simulation, "St")},
      {"excel_window", Tile(simulation, "X")},
      {"graph_density", Curve(false, true)},
      {"graph_cumulative_line", Curve(true, false)},
      {"graph_cumulative_area", Curve(true, true)},
      {"graph_type", Curve(false, false)},
      {"graph_format", Tile(graph, "Fm")},
      {"graph_in_excel", Tile(graph, "X")},
      {"artist_clear", Tile(artist, "Cl")},
      {"artist_smooth", Tile(artist, "~")},
      {"artist_create", Tile(artist, "D")},
      {"artist_fit", Tile(artist, "F")},
      {"correlation_insert", Tile(correlation, "+")},
      {"correlation_delete", Tile(correlation, "\u2212")},
      {"correlation_check", Tile(correlation, "\u2713")},
  };
  for (const auto& [key, picture] : pictures) toolbar.registerPicture(key, picture);
}

}  // namespace vxkmodel
