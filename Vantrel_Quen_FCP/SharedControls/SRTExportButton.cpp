/*
 * Keeps an export button's look, tooltip, cursor and explanatory popover in line with three
 * inputs: overlap, hover and enabled state. Every change of one of them ends in refresh, which
 * derives everything again, so the order of changes does not matter. The click handler checks the
 * overlap flag itself, because the button stays enabled while it refuses.
 */
#include "Vantrel_Quen_FCP/SharedControls/SRTExportButton.hpp"

#include "Platform/UI/Palette.hpp"
#include "Platform/UI/Popover.hpp"
#include "Vantrel_Quen_FCP/SharedControlModels/ActionButtonRules.hpp"
#include "Vantrel_Quen_FCP/SharedControls/QVStatusColors.hpp"

#include <QEvent>
#include <QLabel>

namespace vantrel {

// The colour is left blank here because refresh at the end of the constructor sets it.
SRTExportButton::SRTExportButton(QWidget* parent)
    : SymbolTextButton({QStringLiteral("doc.text"), 11, tr("SRT"), Palette::systemFont(11, QFont::Medium), {}, 4},
                       QMargins(12, 0, 12, 0), parent) {
    setAttribute(Qt::WA_Hover);
    // Clicks are refused by hand rather than by disabling, so hovering still reaches the button.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (!hasOverlaps_) {
            emit exportRequested();
        }
    });
    refresh();
}

void SRTExportButton::setHasOverlaps(bool hasOverlaps) {
    hasOverlaps_ = hasOverlaps;
    refresh();
}

bool SRTExportButton::event(QEvent* event) {
    switch (event->type()) {
        // Qt may report one arrival through both events; the second refresh then changes nothing.
        case QEvent::HoverEnter:
        case QEvent::Enter:
            isHovered_ = true;
            refresh();
            break;
        case QEvent::HoverLeave:
        case QEvent::Leave:
            isHovered_ = false;
            refresh();
            break;
        case QEvent::EnabledChange:
            refresh();
            break;
        default:
            break;
    }
    // The base class still has to see each event, or clicks and painting would stop working.
    return SymbolTextButton::event(event);
}

// The two dimming factors multiply: overlapping and disabled gives 0.6 * 0.4 = 0.24.
void SRTExportButton::refresh() {
    SymbolText look = content();
    look.colour = hasOverlaps_ ? Palette::secondary() : QVStatusColors::warning();
    setContent(look);
    // Disabled (nothing to export), the whole button is dimmed further.
    setContentOpacity((hasOverlaps_ ? 0.6 : 1.0) * (isEnabled() ? 1.0 : 0.4));
    setToolTip(tr(ActionButtonRules::srtTooltipKey(hasOverlaps_).c_str()));
    setCursor(hasOverlaps_ ? Qt::ArrowCursor : Qt::PointingHandCursor);

    const bool explain = ActionButtonRules::showsOverlapExplanation(hasOverlaps_, isHovered_);
    // The pointer doubles as the record of whether the explanation is up, so repeated refreshes
    // neither stack popovers nor close one twice. Being guarded, it also turns null if the popover
    // is destroyed elsewhere.
    if (explain && !explanation_) {
        explanation_ = new Popover(this, Popover::Behaviour::passive);
        auto* text = new QLabel(tr("SRT cannot have overlapping captions"));
        text->setFont(Palette::systemFont(11));
        text->setAlignment(Qt::AlignCenter);
        text->setContentsMargins(8, 8, 8, 8);
        explanation_->setContent(text);
        explanation_->showAnchored(this, Popover::ArrowEdge::top);
    } else if (!explain && explanation_) {
        explanation_->close();
        explanation_->deleteLater();
        explanation_ = nullptr;
    }
}

}  // namespace vantrel
