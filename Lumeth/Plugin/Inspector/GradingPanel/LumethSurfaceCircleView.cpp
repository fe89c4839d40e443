/*
 * Paints the circular surface and turns mouse gestures into puck positions. The setters and apply
 * methods here store state and schedule a repaint; paintEvent reads it back, filling the ring and
 * cloud colour caches when it first needs them. Painting, press and dragTick all call geometry()
 * afresh, so they agree after a resize or a label change. Positions are normalised, y up, with
 * length 1 at the travel radius. A gesture runs press, then dragTick per move, then endDrag, and
 * press records the grab offset that dragTick subtracts. pucks_ must stay non-empty, because press
 * indexes it without a check.
 */
#include "Lumeth/Plugin/Inspector/GradingPanel/LumethSurfaceCircleView.hpp"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "Platform/UI/Palette.hpp"
#include "Platform/UI/Symbols.hpp"

namespace vantrel {

namespace {

// Two degrees a segment. The factor 2 in ringColour and the start and span in paintEvent are
// written out for this count, so they must change together with it.
constexpr int kRingSegments = 180;
// Must equal the ring width in LumethSurfaceGeometry.cpp: paintEvent subtracts this one to draw
// the ring, while the clouds end at the ringInnerRadius computed there.
constexpr double kRingWidth = 7;
// Shared by geometry(), which reserves the room, and drawAxisLabels, which places the text in it.
constexpr double kLabelGap = 5;

// Used for both measuring and drawing the labels, so the room reserved in geometry() matches the
// text painted.
QFont axisLabelFont() { return Palette::systemFont(10); }

// Scales the requested strength by 0.55, so separator(0.5) asks the palette for white at 0.275.
QColor separator(double alpha) { return Palette::white(0.55 * alpha); }

QColor fromEncoded(const std::array<double, 3>& rgb, double alpha = 1) {
    return QColor::fromRgbF(float(rgb[0]), float(rgb[1]), float(rgb[2]), float(alpha));
}

// The view point of a normalised (y up) offset from the centre.
QPointF viewPoint(const LumethSurfaceGeometry& g, double x, double y, double radius) {
    // View y grows downward, hence the minus: with the centre at (100, 100) and radius 80, the
    // offset (0, 1) lands at (100, 20).
    return {g.centreX + x * radius, g.centreY - y * radius};
}

QRectF circleRect(const LumethSurfaceGeometry& g, double radius) {
    return {g.centreX - radius, g.centreY - radius, 2 * radius, 2 * radius};
}

// The annular sector between two radii over an angle span (degrees, counter-clockwise from +x).
QPainterPath annularSector(const LumethSurfaceGeometry& g, double inner, double outer, double startDegrees,
                           double spanDegrees) {
    QPainterPath path;
    // Moving to the arc's start first avoids a stray line from the path's origin. The inner arc
    // then runs backwards, so the outline goes round the sector without crossing itself, and arcTo
    // and closeSubpath supply the two straight sides.
    path.arcMoveTo(circleRect(g, outer), startDegrees);
    path.arcTo(circleRect(g, outer), startDegrees, spanDegrees);
    path.arcTo(circleRect(g, inner), startDegrees + spanDegrees, -spanDegrees);
    path.closeSubpath();
    return path;
}

double tallest(const std::vector<std::string>& labels, const QFontMetricsF& metrics) {
    double height = 0;
    for (const auto& label : labels) height = std::max(height, metrics.boundingRect(QString::fromStdString(label)).height());
    return height;
}

double widest(const std::vector<std::string>& labels, const QFontMetricsF& metrics) {
    double width = 0;
    for (const auto& label : labels) width = std::max(width, metrics.horizontalAdvance(QString::fromStdString(label)));
    return width;
}

}  // namespace

LumethSurfaceCircleView::LumethSurfaceCircleView(QWidget* parent) : QWidget(parent) {
    setObjectName("LumethSurfaceCircleView");
    // The circle leaves the corners of the widget unpainted, so Qt has to fill in the background
    // behind it.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    // Starts with one default puck so that index 0 is valid before the first setPucks call.
    pucks_ = {std::make_shared<LumethSurfacePuck>()};
}

void LumethSurfaceCircleView::setPucks(LumethSurfacePucks pucks) {
    if (pucks.empty()) pucks = {std::make_shared<LumethSurfacePuck>()};
    // A refresh during a drag must not make the dragged puck jump.
    if (dragging_ && dragIndex_ < pucks_.size() && dragIndex_ < pucks.size()) {
        // Runs before the move below, while the old list still holds the dragged position. It
        // writes through the pointer, so whoever shares the incoming puck sees the change too.
        pucks[dragIndex_]->position = pucks_[dragIndex_]->position;
    }
    pucks_ = std::move(pucks);
    // Falls back to index 0, which exists because an empty list was replaced above.
    if (activePuck_ >= pucks_.size()) activePuck_ = 0;
    update();
}

void LumethSurfaceCircleView::setRing(LumethRingKind ring) {
    // The cached colours belong to the hue ring; ringColour fills them again on the next paint
    // that needs them.
    if (ring != ring_) ringColours_.clear();
    ring_ = ring;
    update();
}

void LumethSurfaceCircleView::setPolarAxes(bool polar) {
    polarAxes_ = polar;
    update();
}

void LumethSurfaceCircleView::setChromaCast(std::array<double, 2> cast) {
    chromaCast_ = cast;
    update();
}

void LumethSurfaceCircleView::setCastAvailable(bool available) {
    castAvailable_ = available;
    update();
}

void LumethSurfaceCircleView::applyChromaCloud(const std::vector<double>& bins,
                                               const std::optional<std::vector<double>>& region,
                                               std::uint64_t angleBins, std::uint64_t radiusBins) {
    // The zero test also protects the divisions by the bin counts in the drawing code. The size
    // test is what lets drawChromaCloud index angle * radiusBins + radius without checking bounds.
    // A rejected histogram leaves the peak at 0, which makes drawChromaCloud return at once.
    if (angleBins == 0 || radiusBins == 0 || bins.size() != angleBins * radiusBins) {
        chromaBins_.clear();
        chromaPeak_ = 0;
        chromaRegionBins_.reset();
        chromaRegionPeak_ = 0;
        update();
        return;
    }
    // The colours depend on the bin counts alone, so new readings of the same shape keep the
    // cache.
    if (angleBins != chromaAngleBins_ || radiusBins != chromaRadiusBins_) cloudColours_.clear();
    chromaAngleBins_ = angleBins;
    chromaRadiusBins_ = radiusBins;
    chromaBins_ = bins;
    chromaPeak_ = LumethChromaPeak(chromaBins_, radiusBins);
    // The region is drawn with the same bin counts as the full histogram, so its size must match.
    // It gets its own peak, so a small region still reaches full strength.
    if (region && region->size() == bins.size()) {
        chromaRegionBins_ = region;
        chromaRegionPeak_ = LumethChromaPeak(*region, radiusBins);
    } else {
        chromaRegionBins_.reset();
        chromaRegionPeak_ = 0;
    }
    update();
}

void LumethSurfaceCircleView::applyToneCloud(const std::optional<std::vector<double>>& bins,
                                             const std::optional<std::vector<double>>& region) {
    toneBins_ = bins.value_or(std::vector<double>{});
    // max_element on an empty vector returns end(), which must not be dereferenced, hence the
    // test. The region below is guarded the same way; when bins is absent, toneBins_ is empty and
    // no non-empty region can match it.
    tonePeak_ = toneBins_.empty() ? 0 : *std::max_element(toneBins_.begin(), toneBins_.end());
    if (region && !region->empty() && region->size() == toneBins_.size()) {
        toneRegionBins_ = region;
        toneRegionPeak_ = *std::max_element(region->begin(), region->end());
    } else {
        toneRegionBins_.reset();
        toneRegionPeak_ = 0;
    }
    update();
}

// Labels count only when an axis has exactly two, the same condition drawAxisLabels uses. The
// wider or taller of the pair sets the inset for both sides, which keeps the circle centred in the
// view.
LumethSurfaceGeometry LumethSurfaceCircleView::geometry() const {
    const QFontMetricsF metrics(axisLabelFont());
    const double horizontal = xAxisLabels_.size() == 2 ? widest(xAxisLabels_, metrics) + kLabelGap : 0;
    const double vertical = yAxisLabels_.size() == 2 ? tallest(yAxisLabels_, metrics) + kLabelGap : 0;
    return LumethSurfaceGeometryFor(width(), height(), horizontal, vertical);
}

// Converts the position as given, without clamping it or dropping a dead axis. For the spot where
// a puck is painted, pass it through LumethSurfaceDrawnPosition first, as paintEvent does.
QPointF LumethSurfaceCircleView::pointForPosition(LumethPuckPoint position) const {
    const LumethSurfaceGeometry g = geometry();
    return viewPoint(g, position.x, position.y, g.travelRadius);
}

// --- drawing -----------------------------------------------------------------------------------

QColor LumethSurfaceCircleView::ringColour(int segment) {
    switch (ring_) {
    case LumethRingKind::light: {
        // The 0.51 picks the middle of the 2.04 degree span that paintEvent draws: segment 0 is
        // sampled at 1.02 degrees. Segment 45, at 91.02 degrees, comes out almost white and
        // segment 135, at 271.02 degrees, almost black.
        const double angle = (segment + 0.51) * 2 * std::numbers::pi / 180;
        const double white = (1 + std::sin(angle)) / 2;
        return QColor::fromRgbF(float(white), float(white), float(white));
    }
    case LumethRingKind::hue:
        // Finding an edge colour takes a bisection, so all 180 are computed once and kept until
        // the ring kind changes.
        if (ringColours_.size() != kRingSegments) {
            ringColours_.clear();
            for (int i = 0; i < kRingSegments; ++i) ringColours_.push_back(fromEncoded(LumethHueEdgeColour((i + 0.51) * 2)));
        }
        return ringColours_[std::size_t(segment)];
    default: return separator(0.5);
    }
}

const std::vector<QColor>& LumethSurfaceCircleView::cloudColours() {
    const std::size_t count = chromaAngleBins_ * chromaRadiusBins_;
    // The count alone is not enough: 10 by 20 and 20 by 10 bins give the same 200 entries in a
    // different layout, so both dimensions are compared as well.
    if (cloudColours_.size() != count || cloudAngleBins_ != chromaAngleBins_ || cloudRadiusBins_ != chromaRadiusBins_) {
        cloudColours_.clear();
        // Chroma fades from a light grey near the centre to the gamut edge at the rim.
        for (std::uint64_t a = 0; a < chromaAngleBins_; ++a) {
            const auto edge = LumethHueEdgeColour(double(a) * 360 / double(chromaAngleBins_));
            for (std::uint64_t k = 0; k < chromaRadiusBins_; ++k) {
                // With 4 radius bins the shares are 0.25, 0.5, 0.75 and 1, so the outermost bin
                // gets the pure edge colour. Entries are stored angle by angle, in the same order
                // as the histogram bins.
                const double share = double(k + 1) / double(chromaRadiusBins_);
                cloudColours_.push_back(fromEncoded(
                    {0.72 + (edge[0] - 0.72) * share, 0.72 + (edge[1] - 0.72) * share, 0.72 + (edge[2] - 0.72) * share}));
            }
        }
        cloudAngleBins_ = chromaAngleBins_;
        cloudRadiusBins_ = chromaRadiusBins_;
    }
    return cloudColours_;
}

// Paints one annular sector per filled bin, with opacity standing for the count. Expects bins to
// hold chromaAngleBins_ * chromaRadiusBins_ values, which applyChromaCloud ensures.
void LumethSurfaceCircleView::drawChromaCloud(QPainter& painter, const LumethSurfaceGeometry& g,
                                              const std::vector<double>& bins, double peak, double alphaScale) {
    if (peak <= 0 || bins.empty()) return;
    const auto& colours = cloudColours();
    const double R = g.ringInnerRadius;
    const double span = 360.0 / double(chromaAngleBins_);
    for (std::uint64_t a = 0; a < chromaAngleBins_; ++a) {
        // Starts at 1 because the innermost bin is left out of the picture; LumethChromaPeak skips
        // the same bins, so they do not dim the rest either.
        for (std::uint64_t r = 1; r < chromaRadiusBins_; ++r) {
            const double count = bins[a * chromaRadiusBins_ + r];
            if (count <= 0) continue;
            // The square root lifts sparse bins: a count of 1/100 of the peak gets alpha 0.1
            // rather than 0.01. At full scale, bins below 1/2500 of the peak fall under 0.02 and
            // are skipped, and those above about 0.72 of it all reach the 0.85 cap.
            const double alpha = alphaScale * std::sqrt(count / peak);
            if (alpha < 0.02) continue;
            QColor colour = colours[a * chromaRadiusBins_ + r];
            colour.setAlphaF(float(std::min(alpha, 0.85)));
            painter.fillPath(annularSector(g, R * double(r) / double(chromaRadiusBins_),
                                           R * double(r + 1) / double(chromaRadiusBins_), double(a) * span, span),
                             colour);
        }
    }
}

// Draws the tone histogram as a stack of horizontal bars inside the ring, the first bin at the
// bottom. A bar's width is the circle's chord at that height times the root of its share of the
// peak, so the fullest bin spans the whole chord.
void LumethSurfaceCircleView::drawToneCloud(QPainter& painter, const LumethSurfaceGeometry& g,
                                            const std::vector<double>& bins, double peak, double alphaScale) {
    if (peak <= 0 || bins.size() < 2) return;
    const double R = g.ringInnerRadius;
    const double n = double(bins.size());
    const double band = 2 * R / n;
    // Leaves a gap of half a point between bars, but keeps them at least one point high when there
    // are many bins.
    const double rowHeight = std::max(band - 0.5, 1.0);
    for (std::size_t i = 0; i < bins.size(); ++i) {
        if (bins[i] <= 0) continue;
        const double a = std::sqrt(bins[i] / peak);
        if (a < 0.02) continue;
        // With 4 bins and R = 100, bin 3 has t = 0.875 and offset 75, so its half chord is
        // sqrt(10000 - 5625), about 66, and its grey level about 0.89.
        const double t = (double(i) + 0.5) / n;
        const double offset = (2 * t - 1) * R;  // upward from the centre
        // The test keeps the root's argument from going negative at the rim.
        const double halfChord = std::abs(offset) >= R ? 0 : std::sqrt(R * R - offset * offset);
        const double halfWidth = halfChord * a;
        if (halfWidth <= 0.5) continue;
        const double level = 0.15 + 0.85 * t;
        painter.fillRect(QRectF(g.centreX - halfWidth, g.centreY - offset - band / 2, 2 * halfWidth, rowHeight),
                         QColor::fromRgbF(float(level), float(level), float(level), float(alphaScale * (0.28 + 0.34 * a))));
    }
}

void LumethSurfaceCircleView::drawAxisLabels(QPainter& painter, const LumethSurfaceGeometry& g) {
    painter.setFont(axisLabelFont());
    painter.setPen(Palette::secondary());
    const QFontMetricsF metrics(painter.font());
    // Elides the text to its box, so a label with too little room is shortened instead of running
    // into the circle.
    const auto drawLabel = [&](const std::string& text, QRectF box) {
        const QString label = QString::fromStdString(text);
        painter.drawText(box, Qt::AlignCenter, metrics.elidedText(label, Qt::ElideRight, box.width()));
    };
    if (xAxisLabels_.size() == 2) {
        const QString first = QString::fromStdString(xAxisLabels_[0]);
        const QString second = QString::fromStdString(xAxisLabels_[1]);
        const double height = metrics.height();
        // The room between the view's edge and the circle can be smaller than the label, since the
        // circle keeps a minimum size. It is cut off at 0 so the box never gets a negative width.
        const double leftRoom = std::max(0.0, g.left - kLabelGap);
        const double firstWidth = std::min(metrics.horizontalAdvance(first), leftRoom);
        drawLabel(xAxisLabels_[0], QRectF(g.left - kLabelGap - firstWidth, g.centreY - height / 2, firstWidth, height));
        const double rightStart = g.left + g.diameter + kLabelGap;
        const double secondWidth = std::min(metrics.horizontalAdvance(second), std::max(0.0, width() - rightStart));
        drawLabel(xAxisLabels_[1], QRectF(rightStart, g.centreY - height / 2, secondWidth, height));
    }
    if (yAxisLabels_.size() == 2) {
        const double height = metrics.height();
        for (int i = 0; i < 2; ++i) {
            const QString text = QString::fromStdString(yAxisLabels_[i]);
            const double labelWidth = std::min(metrics.horizontalAdvance(text), double(width()));
            // The first label sits below the circle, the second above it.
            const double top = i == 0 ? g.top + g.diameter + kLabelGap : g.top - kLabelGap - height;
            drawLabel(yAxisLabels_[i], QRectF(g.centreX - labelWidth / 2, top, labelWidth, height));
        }
    }
}

// The centre is in view points and is expected to be pinned already; the flag here just picks the
// colour. The warning colour wins over the active one, so an active pinned puck is told apart by
// its halo.
void LumethSurfaceCircleView::drawPuck(QPainter& painter, const LumethSurfacePuck& puck, bool active, bool pinned,
                                       QPointF centre) {
    const double r = LumethSurfacePuckRadius(puck);
    QColor fill = Palette::windowBackground();
    fill.setAlphaF(0.95f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawEllipse(centre, r, r);
    const QColor stroke = pinned ? Palette::warning() : active ? Palette::accent() : Palette::primary();
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(stroke, active || pinned ? 2 : 1));
    painter.drawEllipse(centre, r, r);
    if (active) {
        QColor halo = stroke;
        halo.setAlphaF(0.7f);
        painter.setPen(QPen(halo, 2));
        painter.drawEllipse(centre, r + 4, r + 4);
    }
    // An icon that Symbols does not have falls through to the text glyph; without a glyph either,
    // the disc stays blank.
    if (!puck.iconSymbol.empty() && Symbols::has(puck.iconSymbol)) {
        const double side = 1.2 * r;
        Symbols::paint(painter, puck.iconSymbol, QRectF(centre.x() - side / 2, centre.y() - side / 2, side, side), stroke);
    } else if (!puck.textGlyph.empty()) {
        const QString glyph = QString::fromStdString(puck.textGlyph).left(2);
        QFont font = Palette::systemFont(0.95 * r, QFont::Medium);
        QFontMetricsF metrics(font);
        const double textWidth = metrics.horizontalAdvance(glyph);
        // Shrinks the text in proportion when it is too wide for the disc. With r = 9 the limit is
        // 13.95, so a 9 pixel font measuring 20 becomes 9 * 13.95 / 20, rounded to 6 pixels. The
        // floor of 1 is there because Qt requires a pixel size above zero.
        if (textWidth > 1.55 * r) {
            font.setPixelSize(std::max(1, int(std::lround(font.pixelSize() * 1.55 * r / textWidth))));
            metrics = QFontMetricsF(font);
        }
        painter.setFont(font);
        painter.setPen(stroke);
        const double width = metrics.horizontalAdvance(glyph);
        // drawText takes the baseline, so going down half the capital height centres capital
        // letters on the puck.
        painter.drawText(QPointF(centre.x() - width / 2, centre.y() + metrics.capHeight() / 2), glyph);
    }
}

// Layers go from back to front: ring, cloud, cast cross, labels, guides, tracks, pucks. Moving a
// step changes what covers what, and the outline steps also rely on the brush being off.
void LumethSurfaceCircleView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const LumethSurfaceGeometry g = geometry();
    const double outer = g.diameter / 2;
    const double inner = outer - kRingWidth;

    // The ring, with a soft glow outside each segment; the overlap hides the seams.
    for (int i = 0; i < kRingSegments; ++i) {
        const double start = i * 2.0;
        QColor colour = ringColour(i);
        QColor glow = colour;
        glow.setAlphaF(0.09f);
        painter.fillPath(annularSector(g, outer, outer + 5, start, 2.04), glow);
        glow.setAlphaF(0.22f);
        painter.fillPath(annularSector(g, outer, outer + 2.5, start, 2.04), glow);
        painter.fillPath(annularSector(g, inner, outer, start, 2.04), colour);
    }
    painter.setPen(QPen(separator(0.45), 1));
    // Stays in force for the warning arc and the polar circle below; with a brush set, those would
    // be filled. fillPath and fillRect take their own colour and leave it alone.
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(circleRect(g, inner));

    if (ring_ == LumethRingKind::hue) {
        // When a region is present the whole cloud fades to 0.3 and serves as a backdrop for the
        // region at full strength.
        const bool regional = chromaRegionBins_ && chromaRegionPeak_ > 0;
        drawChromaCloud(painter, g, chromaBins_, chromaPeak_, regional ? 0.3 : 1);
        if (regional) drawChromaCloud(painter, g, *chromaRegionBins_, chromaRegionPeak_, 1);
        if (castAvailable_) {
            double x = chromaCast_[0], y = chromaCast_[1];
            const double length = std::hypot(x, y);
            // A cast at or beyond the rim is pulled back onto it and marked with a 14 degree arc
            // centred on its direction. A cast of (3, 4) has length 5, so the cross goes to (0.6,
            // 0.8) and the arc runs from about 46 to 60 degrees.
            if (length > 0.999) {
                x /= length;
                y /= length;
                QColor warning = Palette::warning();
                warning.setAlphaF(0.8f);
                painter.setPen(QPen(warning, 2.5));
                const double angle = std::atan2(y, x) * 180 / std::numbers::pi;
                QPainterPath arc;
                arc.arcMoveTo(circleRect(g, g.ringInnerRadius + 2), angle - 7);
                arc.arcTo(circleRect(g, g.ringInnerRadius + 2), angle - 7, 14);
                painter.drawPath(arc);
            }
            // Scaled by the ring's inner radius, like the cloud, not by the smaller travel radius
            // of the pucks, so the cross lines up with the histogram.
            const QPointF cross = viewPoint(g, x, y, g.ringInnerRadius);
            // A wide dark stroke under a thin white one keeps the cross visible on both light and
            // dark parts of the cloud.
            for (const auto& [colour, lineWidth] : {std::pair{QColor(0, 0, 0, 140), 3.0}, std::pair{QColor(Qt::white), 1.5}}) {
                painter.setPen(QPen(colour, lineWidth));
                painter.drawLine(cross + QPointF(-4, 0), cross + QPointF(4, 0));
                painter.drawLine(cross + QPointF(0, -4), cross + QPointF(0, 4));
            }
        }
    } else if (ring_ == LumethRingKind::light) {
        const bool regional = toneRegionBins_ && toneRegionPeak_ > 0;
        drawToneCloud(painter, g, toneBins_, tonePeak_, regional ? 0.3 : 1);
        if (regional) drawToneCloud(painter, g, *toneRegionBins_, toneRegionPeak_, 1);
    }

    drawAxisLabels(painter, g);

    const double T = g.travelRadius;
    if (polarAxes_) {
        painter.setPen(QPen(separator(0.35), 1));
        painter.drawEllipse(circleRect(g, T / 2));
        painter.setPen(QPen(separator(0.22), 1));
        for (int spoke = 0; spoke < 4; ++spoke) {
            const double angle = spoke * std::numbers::pi / 2;
            painter.drawLine(QPointF(g.centreX, g.centreY), viewPoint(g, std::cos(angle), std::sin(angle), T));
        }
    } else {
        // Filled rectangles one point thick, centred on the axis. A dead axis stays visible but
        // fainter.
        painter.fillRect(QRectF(g.centreX - T, g.centreY - 0.5, 2 * T, 1), separator(xAxisLive_ ? 0.45 : 0.16));
        painter.fillRect(QRectF(g.centreX - 0.5, g.centreY - T, 1, 2 * T), separator(yAxisLive_ ? 0.45 : 0.16));
    }
    QPen trackPen(separator(0.5), 1);
    trackPen.setDashPattern({2, 3});
    for (const auto& puck : pucks_) {
        if (puck->trackRadius <= 0) continue;
        painter.setPen(trackPen);
        painter.setBrush(Qt::NoBrush);
        // trackRadius is a fraction of the travel radius, so 0.5 puts the track halfway out.
        painter.drawEllipse(circleRect(g, T * puck->trackRadius));
    }
    for (std::size_t i = 0; i < pucks_.size(); ++i) {
        // Uses the same drawn position as the hit test, so a press is matched against what the
        // user sees. Later pucks cover earlier ones.
        const auto drawn = LumethSurfaceDrawnPosition(*pucks_[i], xAxisLive_, yAxisLive_);
        drawPuck(painter, *pucks_[i], i == activePuck_, drawn.pinned, viewPoint(g, drawn.position.x, drawn.position.y, T));
    }
}

// --- pressing and dragging ---------------------------------------------------------------------

void LumethSurfaceCircleView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    press(event->position(), false);
}

// Qt sends press and release before the double click, so a drag has begun and ended by now. This
// event replaces the second press and starts no drag, so the release after it reports nothing.
void LumethSurfaceCircleView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    press(event->position(), true);
}

// Does nothing when both axes are dead or the point lies outside the ring. Otherwise it picks a
// puck and either resets it or starts a drag; starting a drag does not move the puck yet.
void LumethSurfaceCircleView::press(QPointF point, bool doubleClick) {
    if (!xAxisLive_ && !yAxisLive_) return;
    const LumethSurfaceGeometry g = geometry();
    if (std::hypot(point.x() - g.centreX, point.y() - g.centreY) > g.diameter / 2) return;
    const LumethPuckPoint normalised = LumethSurfaceNormalised(g, point.x(), point.y());
    bool grabbed = false;
    const std::size_t index = LumethSurfacePuckIndexForPress(pucks_, activePuck_, normalised, g.travelRadius,
                                                             xAxisLive_, yAxisLive_, grabbed);
    if (doubleClick) {
        // On a track there is no centre to go to: LumethSurfaceDrawnPosition shows a zero position
        // at angle 0, the rightmost point of the track.
        pucks_[index]->position = {};
        activePuck_ = index;
        update();
        if (onResetToCentre) onResetToCentre(index);
        return;
    }
    dragging_ = true;
    dragIndex_ = index;
    activePuck_ = index;
    // Cleared for a press that hit no puck: with no offset, the first move brings the active puck
    // right under the pointer.
    grabBearing_ = 0;
    grabOffset_ = {};
    // Remembers where on the puck it was held, so it does not jump on the first move. A puck drawn
    // at (0.5, 0) and pressed at (0.55, 0.02) stores (0.05, 0.02); moving the pointer to (0.65,
    // 0.02) then gives (0.6, 0). A puck on a track needs just the difference in angle.
    if (grabbed) {
        const LumethPuckPoint drawn = LumethSurfaceDrawnPosition(*pucks_[index], xAxisLive_, yAxisLive_).position;
        if (pucks_[index]->trackRadius > 0) {
            grabBearing_ = std::atan2(normalised.y, normalised.x) - std::atan2(drawn.y, drawn.x);
        } else {
            grabOffset_ = {normalised.x - drawn.x, normalised.y - drawn.y};
        }
    }
    // Called last, when the drag state is complete, so the callback may already call setPucks or
    // cancelDrag.
    if (onDragBegan) onDragBegan(index);
}

// The press grabs the mouse, so moves and the release arrive here wherever the pointer goes.
void LumethSurfaceCircleView::mouseMoveEvent(QMouseEvent* event) {
    if (dragging_ && (event->buttons() & Qt::LeftButton)) dragTick(event->position());
}

void LumethSurfaceCircleView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) endDrag();
}

void LumethSurfaceCircleView::dragTick(QPointF point) {
    // setPucks may have shortened the list since the press.
    if (dragIndex_ >= pucks_.size()) return;
    const LumethPuckPoint pointer = LumethSurfaceNormalised(geometry(), point.x(), point.y());
    LumethSurfacePuck& puck = *pucks_[dragIndex_];
    if (puck.trackRadius > 0) {
        // Only the pointer's angle matters on a track. The difference may leave the usual range of
        // atan2, which cosine and sine do not mind.
        const double angle = std::atan2(pointer.y, pointer.x) - grabBearing_;
        puck.position = {puck.trackRadius * std::cos(angle), puck.trackRadius * std::sin(angle)};
    } else {
        // A dead axis is written as 0, so dragging discards any value the puck held there.
        LumethPuckPoint position{xAxisLive_ ? pointer.x - grabOffset_.x : 0, yAxisLive_ ? pointer.y - grabOffset_.y : 0};
        const double length = std::hypot(position.x, position.y);
        // The pointer is already limited to the disc, but taking off the grab offset can push the
        // puck out again: pointer (1, 0) with offset (-0.05, 0) gives 1.05, which is brought back
        // to 1.
        if (length > 1) position = {position.x / length, position.y / length};
        puck.position = position;
    }
    update();
    // Keep this last: a callback that calls setPucks can destroy the puck this reference points
    // to. The position is passed by value, so the callback's own copy survives that.
    if (onPuckMovedTo) onPuckMovedTo(dragIndex_, puck.position);
}

void LumethSurfaceCircleView::endDrag() {
    if (!dragging_) return;
    // Cleared before the callback, so a setPucks call made from it takes the new positions as they
    // are instead of keeping the dragged one.
    dragging_ = false;
    if (onDragEnded) onDragEnded(dragIndex_);
}

void LumethSurfaceCircleView::cancelDrag() { dragging_ = false; }

}  // namespace vantrel
