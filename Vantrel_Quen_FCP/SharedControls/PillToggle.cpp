/*
 * Draws the pills of a small single-choice row and fills that row with them. The constructor
 * passes the choices to the base row and then adds one button per look. Each button paints itself
 * from its look and its checked state, and never changes that state on a click, so the selection
 * has to be set on it from outside.
 */
#include "Vantrel_Quen_FCP/SharedControls/PillToggle.hpp"

#include "Platform/UI/Palette.hpp"
#include "Platform/UI/Symbols.hpp"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace vantrel {

namespace {

constexpr int kSymbolSide = 8;
constexpr int kSymbolGap = 3;

// A label in 10-point medium after an optional 8-point symbol, padded 8 by 3; when selected, text
// and symbol take the tint over a capsule of the tint at 15 %.
class PillTextButton : public QAbstractButton {
public:
    PillTextButton(const PillToggle::Look& look, QWidget* parent) : QAbstractButton(parent), look_(look) {
        setText(look.label);
        setCheckable(true);
        setFont(Palette::systemFont(10, QFont::Medium));
        setCursor(Qt::PointingHandCursor);
    }

    QSize sizeHint() const override {
        const QFontMetrics metrics(font());
        // The symbol adds its gap only when there is one: a 30-pixel label takes 8 + 30 + 8 = 46,
        // or 8 + 8 + 3 + 30 + 8 = 57 with a symbol.
        const int symbol = look_.icon.isEmpty() ? 0 : kSymbolSide + kSymbolGap;
        return {8 + symbol + metrics.horizontalAdvance(text()) + 8, metrics.height() + 6};
    }

protected:
    // Qt calls this on a click to flip a checkable button. Left empty, it keeps a clicked pill
    // from unchecking itself or lighting up beside the selected one.
    void nextCheckState() override {}

    bool hitButton(const QPoint& position) const override { return capsule().contains(position); }

    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor tint = look_.color.value_or(Palette::accent());
        if (isChecked()) {
            painter.fillPath(capsule(), Palette::withOpacity(tint, 0.15));
        }
        const QColor foreground = isChecked() ? tint : Palette::secondary();
        QRect content = rect().adjusted(8, 3, -8, -3);
        if (!look_.icon.isEmpty()) {
            Symbols::paint(
                painter, look_.icon.toStdString(),
                QRectF(content.left(), content.center().y() + 0.5 - kSymbolSide / 2.0, kSymbolSide, kSymbolSide),
                foreground);
            content.setLeft(content.left() + kSymbolSide + kSymbolGap);
        }
        painter.setPen(foreground);
        painter.drawText(content, Qt::AlignLeft | Qt::AlignVCenter, text());
    }

private:
    QPainterPath capsule() const {
        QPainterPath path;
        path.addRoundedRect(rect(), height() / 2.0, height() / 2.0);
        return path;
    }

    PillToggle::Look look_;
};

}  // namespace

PillToggle::PillToggle(std::unique_ptr<QVChoiceSelection> choices, const std::vector<Look>& looks, QWidget* parent)
    : PillRow(std::move(choices), {}, 2, 3, parent) {
    // The looks must stand in the order of the choices' values; make fills both in one loop.
    for (const Look& look : looks) {
        addPill(new PillTextButton(look, this));
    }
}

}  // namespace vantrel
