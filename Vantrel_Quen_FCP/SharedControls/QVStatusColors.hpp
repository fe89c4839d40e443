#pragma once

#include <QColor>

namespace vantrel {

// The status colours the extension's views share, made once and read by name from any thread.
namespace QVStatusColors {

QColor warning();
QColor error();
QColor success();
// The clip timeline's tick lines and tick labels.
QColor timelineTick();
QColor timelineLabel();
// The platform's system blue, which some markers use beside the accent colour.
QColor systemBlue();
// A deeper variant of the user's accent colour, for accents drawn over accent-tinted surfaces.
// Asked afresh each time, so it follows the accent colour.
QColor compoundAccent();

}  // namespace QVStatusColors

}  // namespace vantrel
