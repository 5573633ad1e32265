// The one drawing font of the charts, measured and drawn alike.
#pragma once

#include <QFont>

#include <string>

namespace vexa::charts {

// The font at a height in world units; attribute 32 makes it bold.
QFont drawingFont(double height, int attributes);
// The width of a text in world units at that height.
double textWidth(const std::string& text, double height, int attributes);

}  // namespace vexa::charts
