#pragma once

#include <QString>

class QHBoxLayout;
class QWidget;

namespace vantrel {

// The 20-point header of a Setup panel: its title in the title-3 font and the secondary colour,
// then space, then the trailing widget (a hint or a switch), if any. Main thread.
QHBoxLayout* makeSetupPanelHeader(const QString& title, QWidget* trailing);

// The title-3 text style, in points.
constexpr double kTitle3FontSize = 15;

}  // namespace vantrel
