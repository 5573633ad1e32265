/*
 * Replays the server's view into the whole widget on each paint; the server is held by reference,
 * so it must outlive the widget.
 */
#include "vexa/charts/chart_view.h"

#include <QPainter>

#include "vexa/charts/graphics_server.h"

namespace vexa::charts {

ChartView::ChartView(const GraphicsServer& server, int view, QWidget* parent)
    : QWidget(parent), server_(server), view_(view) {
  resize(server.pixelWidth(view), server.pixelHeight(view));
}

void ChartView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  server_.render(view_, painter, QRectF(rect()));
}

}  // namespace vexa::charts
