/*
 * Hosts the clip document in a scroll area without visible bars and keeps its size, contents and
 * scroll position in step with the owner. Inputs arrive through `update`, which copies over what
 * differs and then asks for a repaint. Clicks and loading changes come back through the document's
 * callbacks and are passed on to the owner, while magnification is handled here. Resizing, zooming
 * and new inputs all go through `applyFrame`, which derives the document's size from the available
 * space and the zoom.
 */
#include "Vantrel_Quen_FCP/Views/TimelineAxisView.hpp"

#include "Vantrel_Quen_FCP/Timeline/TimelineZoom.hpp"
#include "Vantrel_Quen_FCP/Views/AxisDocumentView.hpp"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace vantrel {

TimelineAxisView::TimelineAxisView(double initialZoom, QWidget* parent) : QWidget(parent), zoom_(initialZoom) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 0, 6, 0);
    scroll_ = new QScrollArea;
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll area must not stretch the document to its viewport, because `applyFrame` sets a
    // size that depends on the zoom.
    scroll_->setWidgetResizable(false);
    scroll_->viewport()->setAutoFillBackground(false);
    document_ = new AxisDocumentView;
    document_->insideScrollView = true;
    document_->labelForTime = [](double seconds) { return labelForTime(seconds); };
    document_->onMagnify = [this](double factor, double x) { applyMagnification(factor, x); };
    // Looks up the owner's callback at the time of the call, so the owner may set or replace it
    // after construction; an unset one is skipped.
    document_->onSetClipSelected = [this](std::int64_t index, bool selected) {
        if (onSetClipSelected) {
            onSetClipSelected(index, selected);
        }
    };
    document_->onClickDimmed = [this](std::int64_t index) {
        if (onClickDimmed) {
            onClickDimmed(index);
        }
    };
    document_->setOnLoadingChanged([this](const std::set<std::int64_t>& loading) {
        if (onLoadingChanged) {
            onLoadingChanged(loading);
        }
    });
    scroll_->setWidget(document_);
    layout->addWidget(scroll_);
    AxisDocumentView::setActive(document_);
}

std::string TimelineAxisView::labelForTime(double seconds) { return TimelineAxisLayout::timeLabel(seconds); }

void TimelineAxisView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The space inside the 6-point padding; the scroll area is laid out to it only after this.
    availableWidth_ = std::max(0, width() - 12);
    // The layout has no top or bottom margin, so the full height is available.
    availableHeight_ = height();
    applyFrame();
}

void TimelineAxisView::applyFrame() {
    const QSize size(static_cast<int>(std::lround(TimelineZoom::documentWidth(availableWidth_, zoom_))),
                     static_cast<int>(std::lround(TimelineZoom::documentHeight(availableHeight_))));
    // Sizes are compared after rounding to whole units, so a change too small to alter them costs
    // neither a resize nor a repaint.
    if (document_->size() != size) {
        document_->resize(size);
        document_->update();
    }
}

// Hides `QWidget::update()` for callers of this class; repaints are requested on the document,
// which does the drawing.
void TimelineAxisView::update(const Inputs& inputs) {
    AxisDocumentView& d = *document_;
    bool redraw = false;
    const auto copy = [&redraw](auto& field, const auto& value) {
        if (!(field == value)) {
            field = value;
            redraw = true;
        }
    };
    if (!sameTime(d.duration, inputs.duration)) {
        d.duration = inputs.duration;
        redraw = true;
    }
    copy(d.selectedClips, inputs.selectedClips);
    copy(d.visibleIndices, inputs.visibleIndices);
    copy(d.dimmedIndices, inputs.dimmedIndices);
    copy(d.showWaveforms, inputs.showWaveforms);
    // `showWaveforms` has been copied by now, so the new setting decides whether to reload. The
    // old clips are moved out first, because the reload takes them as its argument while the
    // document already holds the new ones.
    if (clipsDiffer(d.clips, inputs.clips)) {
        auto previous = std::move(d.clips);
        d.clips = inputs.clips;
        if (d.showWaveforms) {
            d.reloadWaveforms(previous);
        }
        redraw = true;
    }
    d.setAudioPlayer(inputs.audioPlayer);
    // Overlaps alone ask for no redraw; they show with the next one.
    d.overlapRegions = inputs.overlapRegions;
    copy(d.showSpectrogramLane, inputs.showSpectrogramLane);
    // Spectrograms are compared by id alone: another object with the same id is not handed over.
    // No spectrogram gives `nullopt`, which differs from any id, so removing one counts as a
    // change.
    const std::optional<std::string> spectrogramID =
        inputs.spectrogram ? std::optional<std::string>(inputs.spectrogram->id) : std::nullopt;
    if (spectrogramID != d.spectrogramID()) {
        d.setSpectrogram(inputs.spectrogram);
        redraw = true;
    }
    copy(d.spectrogramLoading, inputs.spectrogramLoading);
    copy(d.showRoleLabels, inputs.showRoleLabels);
    if (inputs.hoveredClipIndex != d.hoveredClipIndex()) {
        d.setHoveredClipIndex(inputs.hoveredClipIndex);
        redraw = true;
    }
    applyFrame();
    if (redraw) {
        d.update();
    }
}

void TimelineAxisView::applyMagnification(double factor, double anchorX) {
    const auto magnified =
        TimelineZoom::magnify(zoom_, factor, anchorX, availableWidth_, scroll_->horizontalScrollBar()->value());
    zoom_ = magnified.zoom;
    applyFrame();
    // Set after the resize, because a scroll bar clamps its value to its range: when zooming in,
    // the new position may lie beyond the old document's end.
    scroll_->horizontalScrollBar()->setValue(static_cast<int>(std::lround(magnified.visibleLeft)));
}

}  // namespace vantrel
