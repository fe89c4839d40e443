/*
 * Offers one pill per app tab and reports the user's choice as a signal. PillRow handles the
 * clicks and the checked flags; the model's callback turns a new choice into selectedChanged. The
 * pills draw themselves from their tab, title and checked flag.
 */
#include "Vantrel_Quen_FCP/SharedControls/PillTabBar.hpp"

#include "Platform/UI/Palette.hpp"
#include "Platform/UI/SymbolText.hpp"

#include <QCoreApplication>
#include <QPainter>
#include <QPainterPath>

namespace vantrel {

namespace {

// One tool's pill: its symbol and title at 12 points medium, padded 8 by 6, white on an accent
// capsule when selected, secondary on nothing otherwise; the whole capsule takes clicks.
class PillTabItem : public QAbstractButton {
public:
    PillTabItem(AppTab tab, QWidget* parent) : QAbstractButton(parent), tab_(tab) {
        setText(QCoreApplication::translate("PillTabBar", appTabTitleKey(tab)));
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
    }

    QSize sizeHint() const override { return look().sizeHint().grownBy(QMargins(8, 6, 8, 6)); }

protected:
    // The checked flag is set by PillRow from the model, not by the click itself.
    void nextCheckState() override {}

    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (isChecked()) {
            QPainterPath capsule;
            capsule.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
            painter.fillPath(capsule, Palette::accent());
        }
        look().paint(painter, rect().adjusted(8, 6, -8, -6), Qt::AlignHCenter);
    }

private:
    // Built anew on each call, so the colour follows the checked flag. sizeHint and paintEvent
    // both use it, which keeps the measured and the painted content alike.
    SymbolText look() const {
        const QFont font = Palette::systemFont(12, QFont::Medium);
        return {tab_ == AppTab::pallix ? QStringLiteral("dot.radiowaves.left.and.right") : QStringLiteral("waveform"),
                static_cast<double>(QFontMetrics(font).capHeight() + 4),
                text(),
                font,
                isChecked() ? QColor(Qt::white) : Palette::secondary(),
                4};
    }

    AppTab tab_;
};

}  // namespace

// The callback captures this before the base class is constructed, so it must not run until
// construction is over. The empty list disables no tab.
PillTabBar::PillTabBar(AppTab selected, QWidget* parent)
    : PillRow(
          std::make_unique<QVChoiceValues<AppTab>>(std::vector<AppTab>(kAllAppTabs.begin(), kAllAppTabs.end()),
                                                   selected, [this](const AppTab& tab) { emit selectedChanged(tab); }),
          {}, 4, 4, parent) {
    // The same list in the same order as the choices above, so that each pill's index names its
    // own tab.
    for (AppTab tab : kAllAppTabs) {
        addPill(new PillTabItem(tab, this));
    }
}

void PillTabBar::setSelected(AppTab tab) {
    // The cast must name the type the constructor created; with another one it throws
    // std::bad_cast.
    dynamic_cast<QVChoiceValues<AppTab>&>(mutableModel().choices()).setSelection(tab);
    refresh();
}

}  // namespace vantrel
