#pragma once

#include <QWidget>

namespace vantrel {

// The legend of the caption break markers: a bar in the warning colour for "Auto" breaks and one
// in blue for "Manual" breaks, each followed by its label, at 10 points light. Main thread.
class BreakLegend : public QWidget {
public:
    explicit BreakLegend(QWidget* parent = nullptr);
};

}  // namespace vantrel
