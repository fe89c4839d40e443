#pragma once

#include <QColor>
#include <QIcon>
#include <QRectF>

#include <string_view>

class QPainter;

namespace vantrel {

// The few symbols the views name by their symbol-set names ("chevron.up.chevron.down", "star.fill"),
// drawn by us as vector paths so they scale with the text beside them. Main thread.
namespace Symbols {

// True when a symbol of that name can be drawn.
bool has(std::string_view name);

// Draws the symbol centred in the box, as large as fits, in the colour. An unknown name draws
// nothing, so a view with an unknown symbol still lays out and works.
void paint(QPainter& painter, std::string_view name, const QRectF& box, const QColor& color);

// The symbol as a button icon of about `pointSize` points, in the colour.
QIcon icon(std::string_view name, const QColor& color, double pointSize);

}  // namespace Symbols

}  // namespace vantrel
