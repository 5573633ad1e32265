// A widget that shows one view of a graphics server, fitted to the widget.
#pragma once

#include <QWidget>

namespace vexa::charts {

class GraphicsServer;

class ChartView : public QWidget {
 public:
  ChartView(const GraphicsServer& server, int view, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  const GraphicsServer& server_;
  int view_;
};

}  // namespace vexa::charts
