/*
 * Shows either an outlined empty state, painted by the box itself, or a timeline held as a child
 * widget. The owner pushes the complete state through display, which drops, creates or updates the
 * timeline and then asks for a repaint. Painting reads the members stored by that call. The
 * timeline's callbacks pass through the box to the owner.
 */
#include "Vantrel_Quen_FCP/Views/ProjectTimelineBox.hpp"

#include "Platform/UI/Palette.hpp"
#include "Platform/UI/Symbols.hpp"
#include "Vantrel_Quen_FCP/SharedControls/QVStatusColors.hpp"

#include <QGraphicsBlurEffect>
#include <QPainter>
#include <QVBoxLayout>

namespace vantrel {

// The switch has no default, so a compiler can point out a tone added later; secondary leaves the
// switch and shares the final return.
QColor ProjectTimelineBox::toneColor(AudioSetupState::Tone tone) {
    switch (tone) {
        case AudioSetupState::Tone::accent:
            return Palette::accent();
        case AudioSetupState::Tone::warning:
            return QVStatusColors::warning();
        case AudioSetupState::Tone::error:
            return QVStatusColors::error();
        case AudioSetupState::Tone::secondary:
            break;
    }
    return Palette::secondary();
}

ProjectTimelineBox::ProjectTimelineBox(QWidget* parent) : FCPDropZoneView(parent) {
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(2, 2, 2, 6);
    setMinimumHeight(120);
}

void ProjectTimelineBox::display(const TimelineAxisView::Inputs& inputs, AudioSetupState::EmptyState empty,
                                 bool isTargeted, const std::string& loadID, const QColor& border) {
    hasClips_ = !inputs.clips.empty();
    empty_ = std::move(empty);
    isTargeted_ = isTargeted;
    border_ = border;
    // The old timeline goes when another load arrives or no clips are left. Clearing the pointer
    // at once lets the next block build a successor in the same call, while deleteLater keeps the
    // old widget alive until control is back in the event loop.
    if (timeline_ != nullptr && (loadID != loadID_ || !hasClips_)) {
        timeline_->hide();
        timeline_->deleteLater();
        timeline_ = nullptr;
    }
    if (timeline_ == nullptr && hasClips_) {
        timeline_ = new TimelineAxisView(1.0, this);
        // The owner's callback is looked up when the report arrives, so it may be set or replaced
        // after the timeline was created.
        timeline_->onSetClipSelected = [this](std::int64_t index, bool selected) {
            if (onSetClipSelected) {
                onSetClipSelected(index, selected);
            }
        };
        timeline_->onLoadingChanged = [this](const std::set<std::int64_t>& loading) {
            if (onLoadingChanged) {
                onLoadingChanged(loading);
            }
        };
        layout_->addWidget(timeline_);
        timeline_->show();
        // The identity is stored only with a new timeline; later calls with the same one update
        // that timeline in place.
        loadID_ = loadID;
    }
    if (timeline_ != nullptr) {
        timeline_->update(inputs);
        // Blurred under a hovering drag; the effect is set only then, as effects nest badly.
        if (isTargeted && timeline_->graphicsEffect() == nullptr) {
            auto* blur = new QGraphicsBlurEffect(timeline_);
            blur->setBlurRadius(3);
            timeline_->setGraphicsEffect(blur);
        } else if (!isTargeted) {
            // The widget owns its effect, so setting null also deletes the blur.
            timeline_->setGraphicsEffect(nullptr);
        }
    }
    update();
}

void ProjectTimelineBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The inset is half the 1.5 pen width, which keeps the whole stroke inside the widget instead
    // of clipping its outer half.
    const QRectF outline = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    QPen pen(border_, 1.5);
    if (!hasClips_) {
        pen.setStyle(Qt::DashLine);
    }
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(outline, 8, 8);
    if (hasClips_) {
        return;
    }
    const auto& empty = empty_;
    const QColor colour = isTargeted_ ? Palette::accent() : toneColor(empty.tone);
    const QPointF centre = rect().center();
    // In a box 120 high the integer centre is y = 59: the symbol spans 25 to 57 and the text below
    // it 65 to 89.
    Symbols::paint(painter, empty.symbol, QRectF(centre.x() - 16, centre.y() - 34, 32, 32), colour);
    painter.setPen(colour);
    painter.setFont(Palette::systemFont(Palette::kSystemFontSize, QFont::Medium));
    painter.drawText(QRectF(0, centre.y() + 6, width(), 24), Qt::AlignCenter, tr(empty.text.c_str()));
}

}  // namespace vantrel
