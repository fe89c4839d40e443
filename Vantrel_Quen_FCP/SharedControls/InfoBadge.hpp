#pragma once

#include "Platform/UI/SymbolText.hpp"

namespace vantrel {

// A small capsule tag: an optional 8-point symbol and a label in the tint, on the tint at 15 %.
// A monospaced badge sets its label at 10 points with digits of one width (for counts and
// versions), otherwise at 9 points medium. The label is shown as given. Main thread.
class InfoBadge : public SymbolTextLabel {
public:
    enum class Digits { proportional, monospaced };

    InfoBadge(const QString& label, const QString& systemImage, const QColor& colour,
              Digits digits = Digits::proportional, QWidget* parent = nullptr);

    // For views that draw a badge among their own painting (a row dimmed as a whole).
    static SymbolText look(const QString& label, const QString& systemImage, const QColor& colour,
                           Digits digits = Digits::proportional);
    static QSize sizeFor(const SymbolText& look);
    static void paint(QPainter& painter, const QRect& rect, const SymbolText& look);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor colour_;
};

}  // namespace vantrel
