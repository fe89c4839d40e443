/*
 * Supplies the pills with a symbol and a label for the row that PillRow manages. Each button
 * measures and paints itself from its font, checked flag and enabled flag. It does not change its
 * own checked flag on a click: PillRow passes the click to the model and then sets the flags of
 * all pills from it.
 */
#include "Vantrel_Quen_FCP/SharedControls/PillIconToggle.hpp"

#include "Platform/UI/Palette.hpp"
#include "Platform/UI/Symbols.hpp"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace vantrel {

namespace {

constexpr int kSymbolGap = 4;

// A symbol and a label, 12-point medium, padded 8 by 6; a white 15 % capsule when selected.
class PillIconButton : public QAbstractButton {
public:
    PillIconButton(QString label, QString systemImage, QWidget* parent)
        : QAbstractButton(parent), systemImage_(std::move(systemImage)) {
        setText(label);
        // Checked shows selected; the row decides it, so a click only reports itself.
        setCheckable(true);
        setFont(Palette::systemFont(12, QFont::Medium));
        setCursor(Qt::PointingHandCursor);
    }

    QSize sizeHint() const override {
        const QFontMetrics metrics(font());
        // The 8 on each side and the 12 in height match the 8 by 6 inset in paintEvent; change
        // them together or the text is cut off.
        return {8 + symbolSide() + kSymbolGap + metrics.horizontalAdvance(text()) + 8, metrics.height() + 12};
    }

protected:
    // A checkable button would toggle itself on a click. Doing nothing here leaves the flag to
    // PillRow's refresh, so a refused click does not show as selected.
    void nextCheckState() override {}

    // Clicks in the corners outside the rounded ends are ignored.
    bool hitButton(const QPoint& position) const override { return capsule().contains(position); }

    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(isEnabled() ? 1.0 : 0.35);
        if (isChecked()) {
            painter.fillPath(capsule(), Palette::white(0.15));
        }
        const QColor foreground = isChecked() ? Palette::primary() : Palette::secondary();
        const QRect content = rect().adjusted(8, 6, -8, -6);
        const int side = symbolSide();
        // QRect gives its centre as a whole pixel, so the half moves to that pixel's middle: a
        // content 15 high from y 6 has centre 13, and 13.5 is its true middle.
        Symbols::paint(painter, systemImage_.toStdString(),
                       QRectF(content.left(), content.center().y() + 0.5 - side / 2.0, side, side), foreground);
        painter.setPen(foreground);
        painter.drawText(content.adjusted(side + kSymbolGap, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, text());
    }

private:
    int symbolSide() const { return QFontMetrics(font()).capHeight() + 3; }

    QPainterPath capsule() const {
        QPainterPath path;
        path.addRoundedRect(rect(), height() / 2.0, height() / 2.0);
        return path;
    }

    QString systemImage_;
};

}  // namespace

PillIconToggle::PillIconToggle(std::unique_ptr<QVChoiceSelection> choices, std::vector<bool> disabled,
                               const std::vector<std::pair<QString, QString>>& looks, QWidget* parent)
    : PillRow(std::move(choices), std::move(disabled), 4, 4, parent) {
    // The looks must come in the order of the choices, because addPill numbers the pills as they
    // are added.
    for (const auto& [label, systemImage] : looks) {
        addPill(new PillIconButton(label, systemImage, this));
    }
}

}  // namespace vantrel
