/*
 * Paints the timeline and turns mouse, wheel and pinch input into playback calls and requests to
 * the owner. Each paint copies the inputs into a fresh TimelineAxisRenderer, which fills
 * cachedClipRects_; hit testing, partial repaints and the playhead marks all read those boxes, so
 * they match what was last drawn, not inputs changed since. The imaging and the player report back
 * through callbacks that schedule repaints or move the marks. One timer drives the pulse and runs
 * while a clip is hovered, here or elsewhere, or is loading.
 */
#include "Vantrel_Quen_FCP/Views/AxisDocumentView.hpp"

#include "Vantrel_Quen_FCP/Audio/Engine/AudioPlayer.hpp"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QScrollArea>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace vantrel {

namespace {

// A QPointer turns null when its view is destroyed, so active() then returns null and not a
// dangling pointer.
QPointer<AxisDocumentView>& activeView() {
    static QPointer<AxisDocumentView> view;
    return view;
}

// A plain rounded mark in white, for the playhead over a scrub track.
QWidget* makeMark(QWidget* parent, double opacity, int radius) {
    auto* mark = new QWidget(parent);
    mark->setAttribute(Qt::WA_TransparentForMouseEvents);
    mark->setStyleSheet(QStringLiteral("background: rgba(255, 255, 255, %1); border-radius: %2px;")
                            .arg(static_cast<int>(opacity * 255))
                            .arg(radius));
    mark->hide();
    return mark;
}

// The row length is passed because the pixels are tightly packed, three bytes each. QImage would
// otherwise assume rows padded to four bytes: at width 5 it would step 16 bytes a row where the
// data has 15, and the picture would shear.
QImage toImage(const TimelineBackgroundImaging::RasterImage& raster) {
    // Wraps the rows as they are, then copies once so the picture outlives the imaging's buffer.
    return QImage(raster.pixels.data(), static_cast<int>(raster.width), static_cast<int>(raster.height),
                  static_cast<qsizetype>(raster.width * 3), QImage::Format_RGB888)
        .copy();
}

}  // namespace

AxisDocumentView* AxisDocumentView::active() { return activeView(); }
void AxisDocumentView::setActive(AxisDocumentView* view) { activeView() = view; }

AxisDocumentView::AxisDocumentView(QWidget* parent, std::shared_ptr<TimelineBackgroundImaging> imaging)
    : QWidget(parent), imaging_(std::move(imaging)) {
    setFocusPolicy(Qt::ClickFocus);
    // Without tracking, Qt sends move events only while a button is held, and hover() would not
    // run.
    setMouseTracking(true);
    setAttribute(Qt::WA_AcceptTouchEvents);
    progressFill_ = makeMark(this, 0.85, 1);
    progressKnob_ = makeMark(this, 1.0, 4);
    // Integer division gives 33 ms. Each tick adds 1/30 to the phase, so pulsePhase_ counts
    // roughly in seconds: 30 ticks make 1.0 after about 990 ms.
    pulseTimer_.setInterval(1000 / 30);
    connect(&pulseTimer_, &QTimer::timeout, this, [this] {
        pulsePhase_ += 1.0 / 30;
        update();
    });
    // The imaging is shared and may outlive the view, so its callbacks hold a QPointer and do
    // nothing once the view is gone.
    QPointer<AxisDocumentView> self(this);
    imaging_->onRedraw = [self] {
        if (self) {
            self->update();
        }
    };
    imaging_->onWaveformsChanged = [self](const std::vector<std::int64_t>& indices) {
        if (self) {
            self->redrawClips(indices);
        }
    };
    imaging_->onLoadingStateChanged = [self](bool anyLoading) {
        if (!self) {
            return;
        }
        if (anyLoading) {
            // Loading alone is enough to start the pulse; when it ends, the pulse goes on as long
            // as a clip is hovered here or elsewhere.
            self->startPulse();
        } else if (!self->hoveredClipIndex_ && !self->localHoveredIndex_) {
            self->pulseTimer_.stop();
            self->pulsePhase_ = 0;
        }
    };
}

// Someone else may still hold the imaging, so all four callbacks are dropped, including the
// owner's onLoadingChanged, which was set through this view.
AxisDocumentView::~AxisDocumentView() {
    imaging_->onRedraw = nullptr;
    imaging_->onWaveformsChanged = nullptr;
    imaging_->onLoadingStateChanged = nullptr;
    imaging_->onLoadingChanged = nullptr;
}

void AxisDocumentView::redrawClips(const std::vector<std::int64_t>& indices) {
    // Past a few dozen boxes their union is about the whole view anyway.
    constexpr std::size_t kMostBoxesRedrawnAlone = 64;
    if (indices.size() > kMostBoxesRedrawnAlone) {
        update();
        return;
    }
    // The boxes of the last pass are in clip index order, as are the indices.
    auto entry = cachedClipRects_.begin();
    // Both lists ascend, so each search resumes at the box found last. For indices 3 and 7 the
    // second search starts at the first box not below 3. A clip without a box is passed over, and
    // reaching the end means no later index has one either. A repeated index finds the same box
    // again.
    for (const auto index : indices) {
        entry = std::lower_bound(entry, cachedClipRects_.end(), index,
                                 [](const TimelineClipRect& rect, std::int64_t wanted) { return rect.index < wanted; });
        if (entry == cachedClipRects_.end()) {
            return;
        }
        if (entry->index == index) {
            const QRectF box(entry->rect.x, entry->rect.y, entry->rect.width, entry->rect.height);
            // Boxes with NaN, infinite or huge edges are passed over, because toAlignedRect()
            // converts to int. The extra pixel around the others leaves room for edges that fall
            // between pixels.
            if (std::isfinite(box.left()) && std::abs(box.left()) < QWIDGETSIZE_MAX &&
                std::abs(box.right()) < QWIDGETSIZE_MAX) {
                update(box.adjusted(-1, -1, 1, 1).toAlignedRect());
            }
        }
    }
}

void AxisDocumentView::setOnLoadingChanged(std::function<void(const std::set<std::int64_t>&)> callback) {
    imaging_->onLoadingChanged = std::move(callback);
}

void AxisDocumentView::reloadWaveforms(const std::vector<FCPXMLParser::AudioClip>& previousClips) {
    imaging_->reloadWaveforms(clips, previousClips);
}

void AxisDocumentView::setSpectrogram(std::shared_ptr<const Spectrogram> spectrogram) {
    imaging_->setSpectrogram(std::move(spectrogram));
    update();
}

void AxisDocumentView::setAudioPlayer(std::shared_ptr<AudioPlayer> player) {
    if (player == player_) {
        return;
    }
    // The old player's subscriptions go before the new player is stored. Held as shared_ptr<void>,
    // subscriptions to two observable types fit one vector and each is still destroyed as its own
    // type.
    playerSubscriptions_.clear();
    player_ = std::move(player);
    if (player_) {
        QPointer<AxisDocumentView> self(this);
        playerSubscriptions_.push_back(std::make_shared<Observable<std::optional<std::int64_t>>::Subscription>(
            player_->playingIndex.subscribe([self](const auto&) {
                if (self) {
                    self->update();
                }
            })));
        playerSubscriptions_.push_back(std::make_shared<Observable<std::optional<double>>::Subscription>(
            player_->currentTimeSubject.subscribe([self](const auto&) {
                if (self) {
                    self->updateProgressMarks();
                }
            })));
    }
    updateProgressMarks();
    update();
}

// Gives nothing for a clip that got no box in the last pass, so callers must check unless the
// index came from these same boxes.
std::optional<TimelineRect> AxisDocumentView::rectOf(std::int64_t index) const {
    for (auto entry = cachedClipRects_.rbegin(); entry != cachedClipRects_.rend(); ++entry) {
        if (entry->index == index) {
            return entry->rect;
        }
    }
    return std::nullopt;
}

void AxisDocumentView::updateProgressMarks() {
    const auto playing = player_ ? player_->playingIndex.get() : std::nullopt;
    const auto time = player_ ? player_->currentTime() : std::nullopt;
    // The player's index is not tied to the current clips, which may have been replaced by a
    // shorter list, so its range is checked before clips is indexed below.
    const auto rect = playing && *playing >= 0 && static_cast<std::size_t>(*playing) < clips.size() ? rectOf(*playing)
                                                                                                     : std::nullopt;
    // The marks are widgets, placed in whole points: a box far beyond any widget's size has none.
    const auto placeable = [](double value) { return value >= -QWIDGETSIZE_MAX && value <= QWIDGETSIZE_MAX; };
    if (!rect || !time || !placeable(rect->left()) || !placeable(rect->right()) || !placeable(rect->bottom())) {
        progressFill_->hide();
        progressKnob_->hide();
        return;
    }
    const auto& clip = clips[static_cast<std::size_t>(*playing)];
    // Playback time is in source time, so the clip's start is taken off first: with sourceStart
    // 10, sourceDuration 4 and time 11 the ratio is 0.25. On a box at left 50 and 200 wide, the
    // fill is then 50 wide and the knob is centred on x = 100. A zero duration gives 0, and a NaN
    // is caught separately because clamp would let it through.
    const double ratio = clip.sourceDuration > 0 ? (*time - clip.sourceStart) / clip.sourceDuration : 0.0;
    const double fraction = std::isfinite(ratio) ? std::clamp(ratio, 0.0, 1.0) : 0.0;
    const double top = rect->bottom() - 8;
    progressFill_->setGeometry(QRectF(rect->left(), top, std::max(rect->width * fraction, 0.0), 3).toRect());
    // The knob is 9 points across, so 4.5 is taken off each way to centre it on the end of the
    // fill and on its middle line, 1.5 below its top.
    progressKnob_->setGeometry(QRectF(rect->left() + rect->width * fraction - 4.5, top + 1.5 - 4.5, 9, 9).toRect());
    progressFill_->show();
    progressKnob_->show();
    progressFill_->raise();
    progressKnob_->raise();
}

void AxisDocumentView::keyPressEvent(QKeyEvent* event) {
    // Space stops every player, not just this view's. With nothing playing the key goes on to the
    // base class, so a parent can still use it.
    if (event->key() == Qt::Key_Space && AudioPlayer::isAnyPlaying()) {
        AudioPlayer::stopAll();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void AxisDocumentView::setHoveredClipIndex(std::optional<std::int64_t> index) {
    if (index == hoveredClipIndex_) {
        return;
    }
    hoveredClipIndex_ = index;
    // hoveredClipIndex_ is already updated here, as stopPulseIfIdle() reads it to decide.
    index ? startPulse() : stopPulseIfIdle();
    update();
}

void AxisDocumentView::startPulse() {
    // A running pulse keeps its phase, so moving from one clip to the next does not make the glow
    // jump back to its start.
    if (pulseTimer_.isActive()) {
        return;
    }
    pulsePhase_ = 0;
    pulseTimer_.start();
}

// The hover here, the hover elsewhere and loading share one timer, so it stops only when none of
// them remains. Callers clear their own reason first.
void AxisDocumentView::stopPulseIfIdle() {
    if (hoveredClipIndex_ || localHoveredIndex_ || !imaging_->loadingIndices().empty()) {
        return;
    }
    pulseTimer_.stop();
    pulsePhase_ = 0;
}

// Converting copies the whole raster, too much for every pulse frame, so an image is remade when
// the picture's address or width differs from what was shown. The remembered pointers are compared
// and never dereferenced. A picture that has gone leaves a null QImage.
void AxisDocumentView::refreshImages() {
    const auto& base = imaging_->baseImage();
    const auto* baseNow = base ? &*base : nullptr;
    if (baseNow != shownBase_ || (baseNow && baseImage_.width() != baseNow->width)) {
        shownBase_ = baseNow;
        baseImage_ = baseNow ? toImage(*baseNow) : QImage();
    }
    const auto& detail = imaging_->detailImage();
    const auto* detailNow = detail ? &*detail : nullptr;
    if (detailNow != shownDetail_ || (detailNow && detailImage_.width() != detailNow->width)) {
        shownDetail_ = detailNow;
        detailImage_ = detailNow ? toImage(*detailNow) : QImage();
    }
}

void AxisDocumentView::paintEvent(QPaintEvent* event) {
    std::optional<std::pair<double, double>> visible;
    if (insideScrollView) {
        const QRect shown = visibleRegion().boundingRect();
        // The right edge is left plus width because QRect::right() is one less: for left 100 and
        // width 300 it gives 399, not 400.
        visible = std::pair<double, double>(shown.left(), shown.left() + shown.width());
    }
    // Runs before refreshImages() so that any picture it replaces is picked up in this same pass.
    imaging_->updateDetail(duration, width(), visible);
    refreshImages();

    TimelineAxisRenderer renderer;
    renderer.bounds = QRectF(rect());
    renderer.duration = duration;
    renderer.clips = &clips;
    renderer.selectedClips = selectedClips;
    renderer.visibleIndices = visibleIndices;
    renderer.dimmedIndices = dimmedIndices;
    renderer.overlapRegions = overlapRegions;
    renderer.showWaveforms = showWaveforms;
    renderer.hoveredClipIndex = hoveredClipIndex_;
    // A clip hovered elsewhere takes precedence over the one under the mouse.
    renderer.glowClipIndex = hoveredClipIndex_ ? hoveredClipIndex_ : localHoveredIndex_;
    renderer.pulsePhase = pulsePhase_;
    // The renderer borrows clips, waveforms and loading indices by pointer, which is enough as it
    // lives no longer than this paint.
    renderer.waveforms = &imaging_->waveforms();
    renderer.loadingIndices = &imaging_->loadingIndices();
    renderer.hasAudioPlayer = player_ != nullptr;
    renderer.playingIndex = player_ ? player_->playingIndex.get() : std::nullopt;
    renderer.labelForTime = labelForTime;
    renderer.showSpectrogramLane = showSpectrogramLane;
    renderer.spectrogramImage = baseImage_;
    renderer.spectrogramDetailImage = detailImage_;
    if (const auto& detail = imaging_->detailImage()) {
        renderer.spectrogramDetailStart = detail->start;
        renderer.spectrogramDetailDuration = detail->duration;
    }
    if (const auto& base = imaging_->baseImage()) {
        renderer.spectrogramStart = base->start;
        renderer.spectrogramDuration = base->duration;
    }
    renderer.spectrogramLoading = spectrogramLoading;
    renderer.showRoleLabels = showRoleLabels;
    renderer.dirtyRect = QRectF(event->rect());
    QPainter painter(this);
    renderer.draw(painter, cachedClipRects_);
    // Must follow draw(), which has just placed the boxes; the marks would otherwise sit where the
    // playing clip was in the previous pass.
    updateProgressMarks();
}

void AxisDocumentView::hover(const QPointF& point) {
    const auto hit = TimelineAxisLayout::hitTest(cachedClipRects_, point.x(), point.y(), clips.size());
    if (hit == localHoveredIndex_) {
        return;
    }
    localHoveredIndex_ = hit;
    hit ? startPulse() : stopPulseIfIdle();
    update();
}

void AxisDocumentView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    const QPointF point = event->position();
    const auto hit = TimelineAxisLayout::hitTest(cachedClipRects_, point.x(), point.y(), clips.size());
    if (!hit) {
        drag_.pressOnEmpty();
        return;
    }
    // A press on a dimmed clip is only reported: it ends here, before the play controls and the
    // selection.
    if (dimmedIndices.contains(*hit)) {
        if (onClickDimmed) {
            onClickDimmed(*hit);
        }
        return;
    }
    if (player_) {
        const auto& clip = clips[static_cast<std::size_t>(*hit)];
        // The box is certain to exist, since the hit was found in the same cached boxes. The
        // controls are tried before the selection, so a press on the play button or scrub strip
        // leaves the selection as it is.
        const auto rect = *rectOf(*hit);
        const bool hasURL = clip.url.has_value() && !clip.url->empty();
        switch (TimelineAxisLayout::controlHit(rect, point.x(), point.y(), true, hasURL)) {
            case TimelineAxisLayout::ControlHit::playButton:
                player_->toggle(clip, *hit);
                return;
            case TimelineAxisLayout::ControlHit::scrubStrip:
                scrubbingClipIndex_ = *hit;
                player_->play(clip, *hit, TimelineAxisLayout::scrubFraction(rect, point.x()));
                return;
            case TimelineAxisLayout::ControlHit::none:
                break;
        }
    }
    // drag_ works out the change from the current selection, and the owner applies it;
    // selectedClips is not written here.
    const auto change = drag_.pressOnClip(*hit, selectedClips);
    if (onSetClipSelected) {
        onSetClipSelected(change.index, change.selected);
    }
}

void AxisDocumentView::mouseMoveEvent(QMouseEvent* event) {
    const QPointF point = event->position();
    if (!(event->buttons() & Qt::LeftButton)) {
        hover(point);
        return;
    }
    if (scrubbingClipIndex_) {
        const auto index = *scrubbingClipIndex_;
        // The clips can be replaced while the button is held, so the index is checked again on
        // each move although the press found it valid.
        const auto rect = index >= 0 && static_cast<std::size_t>(index) < clips.size() ? rectOf(index) : std::nullopt;
        if (rect && player_) {
            player_->play(clips[static_cast<std::size_t>(index)], index, TimelineAxisLayout::scrubFraction(*rect, point.x()));
        }
        return;
    }
    if (!drag_.isDragging()) {
        return;
    }
    const auto hit = TimelineAxisLayout::hitTest(cachedClipRects_, point.x(), point.y(), clips.size(), dimmedIndices);
    // dragOver() runs before the callback is tested, so drag_ follows the pointer even when nobody
    // listens.
    if (const auto change = drag_.dragOver(hit, selectedClips); change && onSetClipSelected) {
        onSetClipSelected(change->index, change->selected);
    }
    if (hit != localHoveredIndex_) {
        localHoveredIndex_ = hit;
        update();
    }
}

void AxisDocumentView::mouseReleaseEvent(QMouseEvent* event) {
    // Playback started by a scrub keeps running.
    scrubbingClipIndex_.reset();
    drag_.release();
    QWidget::mouseReleaseEvent(event);
}

void AxisDocumentView::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    // Cleared before stopPulseIfIdle(), which would otherwise still see a hovered clip and keep
    // the timer running.
    localHoveredIndex_.reset();
    stopPulseIfIdle();
    update();
}

void AxisDocumentView::wheelEvent(QWheelEvent* event) {
    // A mouse has no pinch: Control with the wheel zooms instead, one notch by a tenth.
    if ((event->modifiers() & Qt::ControlModifier) && onMagnify && event->angleDelta().y() != 0) {
        // Qt reports 120 units for one notch, so +120 gives a factor of 1.1 and -120 gives 1/1.1.
        // Using a power makes opposite turns cancel out and lets fine wheels send part of a notch:
        // 60 units give about 1.049.
        onMagnify(std::pow(1.1, event->angleDelta().y() / 120.0), event->position().x());
        event->accept();
        return;
    }
    QWidget::wheelEvent(event);
}

bool AxisDocumentView::event(QEvent* event) {
    if (event->type() == QEvent::NativeGesture) {
        auto* gesture = static_cast<QNativeGestureEvent*>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture && onMagnify) {
            // The gesture's value is a relative change, so 0.05 becomes a factor of 1.05. Its
            // position is mapped from the screen into this view, giving onMagnify the same kind of
            // x as the wheel does.
            onMagnify(1 + gesture->value(), mapFromGlobal(gesture->globalPosition()).x());
            return true;
        }
    }
    return QWidget::event(event);
}

}  // namespace vantrel
