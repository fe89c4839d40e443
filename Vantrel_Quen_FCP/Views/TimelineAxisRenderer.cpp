/*
 * Paints the timeline in one pass and hands the caller the boxes it laid out. The scale in points
 * per second comes from the view's width and the duration, and each later step places things with
 * it or with the boxes. The pass goes from back to front: the shade past the end, the axis, the
 * clips, the spectrogram band and last the overlap hatching. Clips are walked in index order,
 * which lets the state lookups move forward in step and lets neighbouring slivers be gathered into
 * one box. When a dirty rectangle is set, work outside it is skipped where that is cheap to tell.
 */
#include "Vantrel_Quen_FCP/Views/TimelineAxisRenderer.hpp"

#include "Platform/Text/UnicodeCharacters.hpp"
#include "Platform/UI/Palette.hpp"
#include "Platform/UI/Symbols.hpp"
#include "Vantrel_Quen_FCP/Model/RoleColor.hpp"
#include "Vantrel_Quen_FCP/SharedControls/QVStatusColors.hpp"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace vantrel {

namespace Layout = TimelineAxisLayout;

// What drawClip needs to know about one box, gathered by draw(). The clip and waveform pointers
// borrow from the renderer's containers, so a state must not outlive the pass that made it.
struct TimelineAxisRenderer::ClipDrawState {
    std::int64_t index = 0;
    const FCPXMLParser::AudioClip* clip = nullptr;
    QRectF rect;
    double cornerRadius = Layout::kCornerRadius;
    double laneHeight = 0;
    double w = 0;
    // The box stands for a run of clips too narrow to draw one by one (drawn like the first of
    // them: its fill and loading bars, no waveform, controls or text of any one clip).
    bool isRun = false;
    bool dimmed = false;
    bool selected = false;
    bool inLoadingSet = false;
    const std::vector<float>* waveform = nullptr;  // none or empty: no waveform
};

namespace {

// Answers for ascending clip indices what a sorted container holds for each, walking it once in
// step with them instead of searching it for every clip.
template <typename Sorted>
class InStep {
public:
    // A null container is allowed and answers every lookup with nothing, so optional sets and maps
    // need no check at the call.
    explicit InStep(const Sorted* sorted) : sorted_(sorted) {
        if (sorted_ != nullptr) {
            at_ = sorted_->begin();
        }
    }
    // The element of the index; nothing when there is none. Indices must not go down.
    const typename Sorted::value_type* find(std::int64_t index) {
        if (sorted_ == nullptr) {
            return nullptr;
        }
        // With keys 2, 5 and 9, asking for 3 steps past 2, stops at 5 and finds nothing; asking
        // for 5 next finds it at once. A hit does not move on, so the same index may be asked for
        // again. Indices may be skipped, but a smaller one than before would be missed.
        while (at_ != sorted_->end() && keyOf(*at_) < index) {
            ++at_;
        }
        return at_ != sorted_->end() && keyOf(*at_) == index ? &*at_ : nullptr;
    }

private:
    // Two overloads let one walker serve both kinds of container: a set's element is the key
    // itself, a map's element is a pair that starts with it.
    static std::int64_t keyOf(std::int64_t key) { return key; }
    template <typename Value>
    static std::int64_t keyOf(const std::pair<const std::int64_t, Value>& entry) {
        return entry.first;
    }

    const Sorted* sorted_;
    typename Sorted::const_iterator at_{};
};

QRectF toQRect(const TimelineRect& rect) { return {rect.x, rect.y, rect.width, rect.height}; }
TimelineRect toTimelineRect(const QRectF& rect) { return {rect.x(), rect.y(), rect.width(), rect.height()}; }

// With a radius of 4, a box 6 wide and 20 high gets min(4, 3, 10) = 3, so its short ends are half
// circles.
QPainterPath roundedBox(const QRectF& rect, double radius) {
    QPainterPath path;
    // Boxes smaller than twice the radius become capsules rather than overlapping corners.
    const double r = std::min({radius, rect.width() / 2, rect.height() / 2});
    path.addRoundedRect(rect, r, r);
    return path;
}

// A soft halo in place of a blurred shadow: rings fading outwards over the 3 points the glow may
// use around the box.
// How far past its box a clip draws (glow, shadow), in points.
constexpr double kDrawnMargin = 6;

// The rings are filled shapes, not outlines, so they pile up towards the box. Ring 3 adds 1/8 of
// the halo opacity, ring 2 adds 2/8 and ring 1 adds 3/8: the outermost point gets the first alone,
// the innermost all three. The box's own fill then goes on top.
void paintGlow(QPainter& painter, const QRectF& box, const QColor& colour, double haloOpacity, double fillOpacity) {
    painter.save();
    painter.setClipRect(box.adjusted(-3, -3, 3, 3));
    for (int ring = 3; ring >= 1; --ring) {
        painter.fillPath(roundedBox(box.adjusted(-ring, -ring, ring, ring), Layout::kCornerRadius + ring),
                         Palette::withOpacity(colour, haloOpacity * (4 - ring) / 8.0));
    }
    painter.fillPath(roundedBox(box, Layout::kCornerRadius), Palette::withOpacity(colour, fillOpacity));
    painter.restore();
}

QString firstCharacterWithEllipsis(const QString& text) {
    if (text.isEmpty()) {
        return QStringLiteral("\u2026");
    }
    // A character stored as a surrogate pair takes two units; keeping just the first would leave
    // half a character.
    const int length = text.at(0).isHighSurrogate() && text.size() > 1 ? 2 : 1;
    return text.left(length) + QStringLiteral("\u2026");
}

}  // namespace

QColor TimelineAxisRenderer::roleColor(const std::optional<std::string>& role) {
    const RoleColor colour = RoleColor::of(role);
    return QColor::fromRgbF(static_cast<float>(colour.red), static_cast<float>(colour.green),
                            static_cast<float>(colour.blue));
}

// A dimmed clip loses its role colour altogether. A compound clip keeps the role's hue but is 35 %
// brighter, which tells it from a plain clip of the same role.
QColor TimelineAxisRenderer::clipColor(const FCPXMLParser::AudioClip& clip, bool dimmed) {
    if (dimmed) {
        return Palette::secondary();
    }
    const QColor colour = roleColor(clip.role);
    return clip.isCompound ? colour.lighter(135) : colour;
}

QColor TimelineAxisRenderer::passClipColor(const FCPXMLParser::AudioClip& clip, bool dimmed) const {
    // Neighbouring clips mostly share their role; its colour is worked out once for them.
    if (dimmed || !lastColouredRole_ || *lastColouredRole_ != clip.role || lastColouredCompound_ != clip.isCompound) {
        const QColor colour = clipColor(clip, dimmed);
        // The dimmed colour is returned without being stored, so a dimmed clip between two others
        // of one role does not throw away their cached colour.
        if (dimmed) {
            return colour;
        }
        lastColouredRole_ = clip.role;
        lastColouredCompound_ = clip.isCompound;
        lastColour_ = colour;
    }
    return lastColour_;
}

void TimelineAxisRenderer::draw(QPainter& painter, std::vector<TimelineClipRect>& clipRects) const {
    // An endless timeline has no scale to draw at.
    if (!(duration > 0) || !std::isfinite(duration) || clips == nullptr) {
        // Emptied so that the caller does not go on using boxes from an earlier pass.
        clipRects.clear();
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const double pps = Layout::pointsPerSecond(bounds.width(), duration);
    const double end = duration * pps;
    // Where the timeline stops short of the right edge, the rest of the lanes' area is darkened to
    // show that nothing can lie there.
    if (end < bounds.width()) {
        painter.fillRect(QRectF(end, Layout::kAxisHeight, bounds.width() - end,
                                bounds.height() - Layout::kBottomMargin - Layout::kAxisHeight),
                         QColor(0, 0, 0, static_cast<int>(255 * 0.15)));
    }
    drawAxis(painter, pps);

    // The loop below skips painting for some boxes but removes none from this list, so the caller
    // also gets those outside the dirty rectangle.
    clipRects = Layout::clipRects(bounds.width(), bounds.height(), duration, *clips, visibleIndices, showSpectrogramLane);
    // Boxes narrower than a point that lie side by side in one lane and look alike are drawn as
    // one box: a long project seen whole has thousands of them to the point, and every fill costs
    // far more than its sliver of colour adds.
    std::optional<ClipDrawState> run;
    std::optional<SliverLook> runLook;
    // Paints the box held back, if there is one. It has to run before any clip that cannot join
    // the run is painted, or the clips would be laid over each other out of index order.
    const auto endRun = [&] {
        if (run) {
            drawClip(painter, *run);
            run.reset();
        }
    };
    // The boxes come in clip index order, as do these sets and maps.
    InStep dimmed(&dimmedIndices);
    InStep selected(&selectedClips);
    InStep loading(loadingIndices);
    InStep waves(waveforms);
    for (const auto& entry : clipRects) {
        // The glow and the button's shadow reach a few points past the box.
        if (dirtyRect && !toQRect(entry.rect).adjusted(-kDrawnMargin, -kDrawnMargin, kDrawnMargin, kDrawnMargin)
                              .intersects(*dirtyRect)) {
            // Skipping here leaves a pending run open and asks the lookups nothing; they catch up
            // at the next index they are given.
            continue;
        }
        ClipDrawState state;
        state.index = entry.index;
        // The index is used unchecked, so each box must carry a valid position in the clip list.
        state.clip = &(*clips)[static_cast<std::size_t>(entry.index)];
        state.rect = toQRect(entry.rect);
        state.laneHeight = entry.rect.height;
        state.w = entry.rect.width;
        state.dimmed = dimmed.find(entry.index) != nullptr;
        state.selected = selected.find(entry.index) != nullptr;
        state.inLoadingSet = loading.find(entry.index) != nullptr;
        const auto* wave = waves.find(entry.index);
        state.waveform = wave != nullptr && !wave->second.empty() ? &wave->second : nullptr;
        const auto look = sliverLook(state);
        if (!look) {
            endRun();
            drawClip(painter, state);
            continue;
        }
        // A gap of up to one point is bridged: if the run ends at 10.4, a sliver starting at 11.2
        // joins it and one at 11.5 starts a new run. Equal looks include the same top and height,
        // so a run never crosses lanes.
        if (run && runLook == look && state.rect.left() <= run->rect.right() + 1) {
            run->rect = run->rect.united(state.rect);
            // The width has to follow the grown box; the lane height needs no update because
            // joined boxes are equally high.
            run->w = run->rect.width();
            run->isRun = true;
            continue;
        }
        endRun();
        // A sliver is held back rather than painted, since the next one may join it. If none does,
        // isRun stays false and it is drawn like any single clip.
        run = state;
        runLook = look;
    }
    // The last run has no following clip to end it.
    endRun();
    if (showSpectrogramLane) {
        drawSpectrogramBand(painter, pps);
    }
    drawOverlapHatch(painter, pps);
    painter.restore();
}

// Gives the traits that two slivers must share to be painted as one box, or nothing if the clip
// must be drawn by itself. The colour is compared as its final value, so different roles that come
// out in the same colour can still share a box.
std::optional<TimelineAxisRenderer::SliverLook> TimelineAxisRenderer::sliverLook(const ClipDrawState& state) const {
    // The hovered, glowing and playing clips are drawn on their own, as is anything a point wide.
    if (!(state.w < 1) || hoveredClipIndex == state.index || glowClipIndex == state.index ||
        playingIndex == state.index) {
        return std::nullopt;
    }
    return SliverLook{state.rect.top(),
                      state.rect.height(),
                      passClipColor(*state.clip, state.dimmed).rgba(),
                      state.dimmed,
                      state.selected,
                      state.waveform == nullptr && state.inLoadingSet};
}

void TimelineAxisRenderer::drawAxis(QPainter& painter, double pps) const {
    const QFont font = Palette::systemFont(10, QFont::Bold);
    const QFontMetricsF metrics(font);
    painter.setFont(font);
    painter.setPen(QVStatusColors::timelineLabel());
    QPainterPath ticks;
    std::vector<QString> labels;
    std::vector<double> starts;
    std::vector<double> widths;
    for (const double t : Layout::tickTimes(duration, pps)) {
        // A one-point line centred on 0 would lose its left half at the edge; at 0.5 it covers 0
        // to 1 in full.
        const double x = std::max(t * pps, 0.5);
        ticks.moveTo(x, 5);
        ticks.lineTo(x, 17);
        labels.push_back(QString::fromStdString(labelForTime ? labelForTime(t) : Layout::defaultTickLabel(t)));
        starts.push_back(x + 5);
        widths.push_back(metrics.horizontalAdvance(labels.back()));
    }
    // Labels grow wider than their ticks' spacing on long timelines ("10:00:00"): those that would
    // run into the one before are left out, never drawn over it.
    for (const std::size_t i : Layout::labelsThatFit(starts, widths, 6, bounds.width())) {
        const QRectF box = metrics.boundingRect(labels[i]);
        // Centres the text on the tick, which runs from 5 to 17: a text box 8 high starts at 5 +
        // (12 - 8) / 2 = 7.
        painter.drawText(QRectF(starts[i], 5 + (12 - box.height()) / 2, widths[i] + 1, box.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, labels[i]);
    }
    painter.strokePath(ticks, QPen(QVStatusColors::timelineTick(), 1));
}

// Paints the box's fill first, then its contents: waveform or loading bars, button and name, and
// the role label last. Dimming outranks selection, and selection outranks the fading caused by
// hovering another clip. Several early returns leave just the fill, so anything meant for every
// box belongs before them.
void TimelineAxisRenderer::drawClip(QPainter& painter, const ClipDrawState& state) const {
    const auto& clip = *state.clip;
    const QRectF& box = state.rect;
    const bool dimmed = state.dimmed;
    const bool selected = state.selected;
    const bool otherHovered = !dimmed && hoveredClipIndex && *hoveredClipIndex != state.index;
    const bool glows = glowClipIndex == state.index;
    const QColor colour = passClipColor(clip, dimmed);
    const double p = Layout::pulseValue(pulsePhase);
    const QPainterPath shape = roundedBox(box, state.cornerRadius);

    if (dimmed) {
        painter.strokePath(shape, QPen(Palette::withOpacity(colour, 0.15), 1.5));
        if (glows) {
            paintGlow(painter, box, colour, 0.4 * p, 0.2 * p);
        }
    } else if (selected) {
        painter.fillPath(shape, Palette::withOpacity(colour, 0.85));
        // A glowing selected clip pulses at full strength and gets a second fill, as the usual
        // weaker glow would hardly show on a fill that is already at 0.85.
        if (glows) {
            paintGlow(painter, box, colour, p, p);
            painter.fillPath(shape, Palette::withOpacity(colour, 0.5 * p));
        }
    } else if (otherHovered) {
        painter.fillPath(shape, Palette::withOpacity(colour, 0.25));
    } else {
        // A clip at rest has a faint neutral fill rather than its role's colour, and so does the
        // hovered clip itself.
        painter.fillPath(shape, Palette::withOpacity(Palette::secondary(), 0.08));
        if (glows) {
            paintGlow(painter, box, colour, 0.4 * p, 0.2 * p);
        }
    }

    // While one clip is hovered, the others show no contents, and that includes selected ones,
    // which do keep their strong fill.
    if (dimmed || (hoveredClipIndex && *hoveredClipIndex != state.index)) {
        return;
    }
    if (state.isRun) {
        if (showWaveforms && !skipWaveforms && state.inLoadingSet) {
            drawLoadingBars(painter, toTimelineRect(box));
        }
        return;
    }
    // The contents hang from the box's left edge. A box that begins further left than any view can
    // be wide shows none of them, and its text would be laid out beyond what text layout measures.
    if (box.left() < -QWIDGETSIZE_MAX) {
        return;
    }
    const bool hasURL = clip.url.has_value() && !clip.url->empty();
    const bool controls = Layout::showsPlayControls(hasAudioPlayer, state.laneHeight, state.w, hasURL);
    std::optional<double> nameStart;
    if (controls) {
        // The button's circle starts 4 points in and is 4 wider than kPlayButtonSize, so the 10
        // added here leaves a gap of 6 before the name. If neither case applies, nameStart stays
        // empty and no name is drawn.
        nameStart = box.left() + 4 + Layout::kPlayButtonSize + 10;
    } else if (state.laneHeight >= 16 && state.w > 30) {
        nameStart = box.left() + 6;
    }
    const QString name = QString::fromStdString(clip.name);
    const QFont nameFont = Palette::systemFont(10, QFont::Medium);

    // The role label's place, at the box's top-right corner, if it fits at all.
    std::optional<QRectF> roleRect;
    QString roleText;
    const QFont roleFont = Palette::systemFont(9, QFont::DemiBold);
    if (showRoleLabels && state.laneHeight >= Layout::kMinHeightForControls && clip.role && !clip.role->empty()) {
        roleText = QString::fromStdString(uppercasedFirstCharacter(*clip.role));
        const QFontMetricsF roleMetrics(roleFont);
        const double right = box.right() - 5;
        // The role label may take what is left once the name keeps its first character, an
        // ellipsis and a gap of 5. For a box from 0 to 100 with the name at 6 and that minimum 14
        // wide, 95 - 6 - 14 - 5 = 70 remains. A role 40 wide then takes 55 to 95 and the name ends
        // at 50; one 90 wide is elided to 70.
        const double available = nameStart ? right - *nameStart -
                                                 QFontMetricsF(nameFont).horizontalAdvance(firstCharacterWithEllipsis(name)) - 5
                                           : right - box.left() - 5;
        if (available >= roleMetrics.horizontalAdvance(firstCharacterWithEllipsis(roleText))) {
            const double width = std::min(available, roleMetrics.horizontalAdvance(roleText));
            roleRect = QRectF(right - width, box.top() + 3, width, roleMetrics.height());
        }
    }
    const double nameRight = roleRect ? roleRect->left() - 5 : box.right() - 6;

    if (showWaveforms && !skipWaveforms && waveforms != nullptr) {
        const TimelineRect area = Layout::waveformArea(toTimelineRect(box), controls);
        // Beside play controls a strip of 4 points or less is left empty; without controls the
        // height is not tested.
        if (!controls || area.height > 4) {
            if (state.waveform != nullptr) {
                // Limits the outline to the columns that need repainting. The peaks start at
                // columns.first, not at 0, so both loops below add it to find a peak's x.
                const auto columns = Layout::waveformColumns(
                    area, dirtyRect ? std::optional<TimelineRect>(toTimelineRect(*dirtyRect)) : std::nullopt);
                const auto peaks = Layout::columnPeaks(*state.waveform, area.width, columns);
                if (!peaks.empty()) {
                    const double centre = area.y + area.height / 2;
                    // A peak of 1 in an area 50 high reaches 20 above and 20 below the centre,
                    // which leaves 5 free at each edge.
                    const double scale = 0.4 * area.height;
                    QPainterPath outline;
                    for (std::size_t i = 0; i < peaks.size(); ++i) {
                        const QPointF point(area.x + columns.first + static_cast<double>(i), centre - peaks[i] * scale);
                        i == 0 ? outline.moveTo(point) : outline.lineTo(point);
                    }
                    // The upper edge was traced left to right; the lower one is its mirror image
                    // traced back, so closing the path gives a single filled shape. The test comes
                    // before the decrement takes effect in the body, so the unsigned index runs
                    // down to 0 without wrapping.
                    for (std::size_t i = peaks.size(); i-- > 0;) {
                        outline.lineTo(area.x + columns.first + static_cast<double>(i), centre + peaks[i] * scale);
                    }
                    outline.closeSubpath();
                    outline.setFillRule(Qt::WindingFill);
                    painter.fillPath(outline, Palette::white(selected ? 0.7 : 0.35));
                }
            } else if (state.inLoadingSet) {
                drawLoadingBars(painter, area);
            }
        }
    }

    painter.setFont(nameFont);
    if (controls) {
        const QRectF button(box.left() + 4, box.top() + 4, Layout::kPlayButtonSize + 4, Layout::kPlayButtonSize + 4);
        // The button's drop shadow, as a soft dark ring.
        for (int ring = 3; ring >= 1; --ring) {
            painter.setPen(Qt::NoPen);
            // The discs overlap, so the shadow darkens towards the button: alpha 12 for ring 3, 25
            // for ring 2 and 38 for ring 1. The missing pen set above also holds for the button
            // itself.
            painter.setBrush(QColor(0, 0, 0, static_cast<int>(255 * 0.5 * (4 - ring) / 10.0)));
            painter.drawEllipse(button.adjusted(-ring, -ring, ring, ring));
        }
        painter.setBrush(Palette::white(0.35));
        painter.drawEllipse(button);
        const double side = 0.6 * Layout::kPlayButtonSize;
        const QPointF centre = button.center() + QPointF(0.5, 0);
        Symbols::paint(painter, playingIndex == state.index ? "pause.fill" : "play.fill",
                       QRectF(centre.x() - side / 2, centre.y() - side / 2, side, side), Palette::white(0.9));
        // With 10 points or less the name is left out, as hardly more than an ellipsis would fit.
        if (nameStart && nameRight - *nameStart > 10) {
            painter.setPen(Palette::white(0.85));
            const QRectF nameBox(*nameStart, button.center().y() - 7, nameRight - *nameStart, 14);
            painter.drawText(nameBox, Qt::AlignLeft | Qt::AlignVCenter,
                             QFontMetricsF(nameFont).elidedText(name, Qt::ElideRight, nameBox.width()));
        }
        const QRectF track(box.left(), box.bottom() - 8, box.width(), 3);
        QPainterPath trackShape;
        trackShape.addRoundedRect(track, 1.5, 1.5);
        painter.fillPath(trackShape, Palette::white(0.2));
    } else if (nameStart) {
        // The name starts 6 points in here, so this is the distance from there to nameRight. It is
        // held at 0 because a role label in a narrow box can push nameRight further left than the
        // start.
        const double width = std::max(nameRight - box.left() - 6, 0.0);
        painter.setPen(Palette::white(selected ? 0.85 : 0.5));
        painter.drawText(QRectF(*nameStart, box.top(), width, box.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetricsF(nameFont).elidedText(name, Qt::ElideRight, width));
    }

    if (roleRect) {
        painter.setFont(roleFont);
        painter.setPen(Palette::white(0.6));
        painter.drawText(*roleRect, Qt::AlignRight | Qt::AlignTop,
                         QFontMetricsF(roleFont).elidedText(roleText, Qt::ElideRight, roleRect->width()));
    }
}

void TimelineAxisRenderer::drawLoadingBars(QPainter& painter, const TimelineRect& area) const {
    const double centre = area.y + area.height / 2;
    const auto bars =
        Layout::loadingBars(area, dirtyRect ? std::optional<TimelineRect>(toTimelineRect(*dirtyRect)) : std::nullopt);
    // Bars are 3 wide and start every 7 points, so bar 2 covers 14 to 17 from the area's left
    // edge. Counting from the area and not from the dirty rectangle keeps them in place in a
    // partial repaint. Bars no more than a point high are skipped.
    for (int bar = bars.first; bar < bars.end; ++bar) {
        const double half = Layout::loadingBarHalfHeight(bar, pulsePhase, area.height);
        if (half > 0.5) {
            painter.fillRect(QRectF(area.x + 7 * bar, centre - half, 3, 2 * half), Palette::white(0.35));
        }
    }
}

void TimelineAxisRenderer::drawSpectrogramBand(QPainter& painter, double pps) const {
    const QRectF band(0, bounds.height() - Layout::kSpectrogramBandHeight - Layout::kBottomMargin, bounds.width(),
                      Layout::kSpectrogramBandHeight);
    QPainterPath shape;
    shape.addRoundedRect(band, 4, 4);
    painter.fillPath(shape, QColor(0, 0, 0, static_cast<int>(255 * 0.28)));
    painter.save();
    painter.setClipPath(shape);
    // Bins stay sharp when zoomed in: no smoothing between pixels.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    // Start and duration are in seconds and scale with the timeline: at 5 points per second, an
    // image starting at 10 and lasting 20 is stretched over x 50 to 150.
    if (!spectrogramImage.isNull() && spectrogramDuration > 0) {
        painter.drawImage(QRectF(spectrogramStart * pps, band.top(), spectrogramDuration * pps, band.height()),
                          spectrogramImage);
    }
    // Painted after the first image, so where the two overlap this one shows.
    if (!spectrogramDetailImage.isNull() && spectrogramDetailDuration > 0) {
        painter.drawImage(
            QRectF(spectrogramDetailStart * pps, band.top(), spectrogramDetailDuration * pps, band.height()),
            spectrogramDetailImage);
    }
    painter.restore();
    if (spectrogramLoading) {
        // The text is centred across the part of the band being painted, not the whole band, whose
        // middle may lie far outside it on a long timeline. Its height still comes from the full
        // band.
        const QRectF shown = dirtyRect ? band.intersected(*dirtyRect) : band;
        if (!shown.isEmpty()) {
            const QFont font = Palette::systemFont(10, QFont::Medium);
            const QString text = QCoreApplication::translate("TimelineAxisRenderer", "Analyzing\u2026");
            const QFontMetricsF metrics(font);
            const QSizeF size(metrics.horizontalAdvance(text), metrics.height());
            const QRectF textBox(shown.center().x() - size.width() / 2, band.center().y() - size.height() / 2,
                                 size.width(), size.height());
            QPainterPath pill;
            pill.addRoundedRect(textBox.adjusted(-6, -3, 6, 3), 3, 3);
            painter.fillPath(pill, QColor(0, 0, 0, static_cast<int>(255 * 0.55)));
            painter.setFont(font);
            painter.setPen(Palette::white(0.65));
            painter.drawText(textBox, Qt::AlignCenter, text);
        }
    }
}

void TimelineAxisRenderer::drawOverlapHatch(QPainter& painter, double pps) const {
    const QColor colour = Palette::withOpacity(QVStatusColors::error(), 0.25);
    for (const auto& region : overlapRegions) {
        const TimelineRect rect = Layout::overlapRect(region.start, region.end, pps, bounds.height());
        QPainterPath stripes;
        // All stripes of a region go into one path with winding fill, so where two overlap, the
        // translucent colour is laid down once and no hole appears.
        stripes.setFillRule(Qt::WindingFill);
        const QRectF shown = dirtyRect ? *dirtyRect : bounds;
        // Stripes are asked for just across the span being painted, which keeps a long overlap
        // from producing a great many unseen ones.
        for (const auto& corners : Layout::hatchStripes(rect, std::pair(shown.left(), shown.right()))) {
            QPolygonF quad;
            for (const auto& [x, y] : corners) {
                quad << QPointF(x, y);
            }
            stripes.addPolygon(quad);
            stripes.closeSubpath();
        }
        painter.save();
        // Cuts the stripes off at the region's edges; the restore below lifts this clip before the
        // next region sets its own.
        painter.setClipRect(toQRect(rect));
        painter.fillPath(stripes, colour);
        painter.restore();
    }
}

}  // namespace vantrel
