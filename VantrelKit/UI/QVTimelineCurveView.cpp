/*
 * Draws one lane's values over time as a curve per component, with a dot per keypose value that
 * can be dragged up and down. lane() decides which lane is shown, and painting and mouse handling
 * both map through plot(), yForValue() and pointFor(), so dots are hit where they are drawn. A
 * press picks a dot, selects its keypose and freezes the value range; moves write into the model;
 * the release ends the drag. onDragBegin and onDragEnd of the model bracket the edits, so a drag
 * that was begun has to be ended on the same model.
 */
#include "VantrelKit/UI/QVTimelineCurveView.hpp"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

#include "Platform/UI/Palette.hpp"

namespace vantrel {

namespace {

constexpr int kSamples = 96;
// Colours repeat after four components: component 4 uses the first one again.
const QColor kComponentColors[] = {QColor(0xff, 0x6b, 0x6b), QColor(0x5c, 0xd6, 0x7a), QColor(0x5c, 0x9d, 0xff),
                                   QColor(0xe0, 0xe0, 0xe0)};

}  // namespace

// The model is not owned and must outlive the view or be replaced through setModel() first.
QVTimelineCurveView::QVTimelineCurveView(QVTimelineLanesModel& model, QWidget* parent) : QWidget(parent), model_(&model) {
    setObjectName("QVTimelineCurveView");
    setMinimumHeight(120);
}

void QVTimelineCurveView::setModel(QVTimelineLanesModel& model) {
    if (&model == model_) return;
    // A drag in progress is ended on the old model before the switch, as that is the one that saw
    // it begin. The picked lane, the dragged dot and the frozen range refer to the old timeline
    // and are dropped with it.
    if (dragged_ && model_->onDragEnd) model_->onDragEnd();
    model_ = &model;
    pickedLane_.reset();
    dragged_.reset();
    frozenRange_.reset();
    update();
}

// The lane is kept without a check, since lane() tests it against the timeline at each use. A
// selection in the model takes precedence over it.
void QVTimelineCurveView::setLane(std::optional<std::size_t> lane) {
    pickedLane_ = lane;
    update();
}

// Looks in order at the model's selection, the picked lane if it still exists, and the first row
// lane. No value means there is nothing to draw.
std::optional<std::size_t> QVTimelineCurveView::lane() const {
    const auto& lanes = model_->timeline().lanes;
    if (auto selection = model_->selection()) return selection->lane;
    if (pickedLane_ && *pickedLane_ < lanes.size()) return pickedLane_;
    if (!model_->rowLanes().empty()) return model_->rowLanes().front();
    return std::nullopt;
}

// The extra 14 pixels at the top leave room for the lane's label.
QRectF QVTimelineCurveView::plot() const { return QRectF(rect()).adjusted(kMargin, kMargin + 14, -kMargin, -kMargin); }

// Maps the low end of the range to the bottom edge, so the ends must differ. With a range of 0 to
// 10, a height of 100 and the bottom at 120, the value 2.5 lands at 120 - 25 = 95. During a drag
// the frozen range is used.
double QVTimelineCurveView::yForValue(double value) const {
    const auto lane = this->lane();
    const auto [low, high] = frozenRange_ ? *frozenRange_ : model_->valueRange(lane.value_or(0));
    const QRectF area = plot();
    return area.bottom() - (value - low) / (high - low) * area.height();
}

// The inverse of yForValue(): in the same example y 95 gives 2.5. It does not clamp, so y 130
// gives -1, and a drag can go past the ends of the range.
double QVTimelineCurveView::valueForY(double y) const {
    const auto lane = this->lane();
    const auto [low, high] = frozenRange_ ? *frozenRange_ : model_->valueRange(lane.value_or(0));
    const QRectF area = plot();
    return low + (area.bottom() - y) / area.height() * (high - low);
}

// The time of a keypose is used as a fraction of the plot's width. A missing lane, keypose or
// component gives (-1, -1).
QPointF QVTimelineCurveView::pointFor(std::size_t keypose, std::size_t component) const {
    const auto lane = this->lane();
    if (!lane) return {-1, -1};
    const auto& keyposes = model_->timeline().lanes[*lane].keyposes;
    if (keypose >= keyposes.size() || component >= keyposes[keypose].values.size()) return {-1, -1};
    const QRectF area = plot();
    return {area.left() + keyposes[keypose].time * area.width(), yForValue(keyposes[keypose].values[component])};
}

void QVTimelineCurveView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.fillRect(rect(), Palette::white(0.02));
    const QRectF area = plot();
    painter.setPen(QPen(Palette::white(0.08), 1));
    for (int i = 0; i <= 4; ++i) {
        const double y = area.top() + area.height() * i / 4;
        painter.drawLine(QPointF(area.left(), y), QPointF(area.right(), y));
    }
    const auto lane = this->lane();
    if (!lane) {
        painter.setPen(Palette::tertiary());
        painter.drawText(rect(), Qt::AlignCenter, tr("No lanes"));
        return;
    }
    const QVLane& shown = model_->timeline().lanes[*lane];
    painter.setPen(Palette::secondary());
    painter.setFont(Palette::systemFont(Palette::kCaptionFontSize + 1, QFont::DemiBold));
    painter.drawText(QRectF(kMargin, 2, width() - 2 * kMargin, 16), Qt::AlignLeft | Qt::AlignVCenter,
                     QString::fromStdString(shown.label.empty() ? shown.key : shown.label));
    if (!shown.keyposes.empty()) {
        const std::size_t components = shown.keyposes.front().values.size();
        std::vector<QPainterPath> paths(components);
        std::vector<double> values;
        // Both ends are included, so 96 steps give 97 points joined by straight lines.
        for (int i = 0; i <= kSamples; ++i) {
            const double fraction = static_cast<double>(i) / kSamples;
            QVLaneEvaluateInto(shown, fraction, values);
            // Paths exist for the components of the first keypose; the second bound covers an
            // evaluation that returns fewer.
            for (std::size_t c = 0; c < components && c < values.size(); ++c) {
                const QPointF point(area.left() + fraction * area.width(), yForValue(values[c]));
                if (i == 0) {
                    paths[c].moveTo(point);
                } else {
                    paths[c].lineTo(point);
                }
            }
        }
        for (std::size_t c = 0; c < components; ++c) {
            painter.setPen(QPen(kComponentColors[c % 4], 1.5));
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(paths[c]);
        }
        for (std::size_t k = 0; k < shown.keyposes.size(); ++k) {
            for (std::size_t c = 0; c < shown.keyposes[k].values.size(); ++c) {
                const bool active = dragged_ && dragged_->first == k && dragged_->second == c;
                painter.setPen(QPen(Palette::windowBackground(), 1));
                painter.setBrush(active ? Palette::accent() : kComponentColors[c % 4]);
                painter.drawEllipse(pointFor(k, c), kDotRadius, kDotRadius);
            }
        }
    }
    const double playheadX = area.left() + model_->playheadFraction() * area.width();
    painter.setPen(QPen(Palette::accent(), 1.5));
    painter.drawLine(QPointF(playheadX, area.top()), QPointF(playheadX, area.bottom()));
}

void QVTimelineCurveView::mousePressEvent(QMouseEvent* event) {
    const auto lane = this->lane();
    if (!lane || event->button() != Qt::LeftButton || model_->timeline().lanes[*lane].locked) return;
    const auto& keyposes = model_->timeline().lanes[*lane].keyposes;
    // The reach is 3 pixels more than the dot's radius. It shrinks to each hit found, so the
    // nearest dot wins; on a tie the later one does, which is also the one painted on top.
    double best = kDotRadius + 3;
    for (std::size_t k = 0; k < keyposes.size(); ++k) {
        for (std::size_t c = 0; c < keyposes[k].values.size(); ++c) {
            const QPointF delta = pointFor(k, c) - event->position();
            const double distance = std::hypot(delta.x(), delta.y());
            if (distance <= best) {
                best = distance;
                dragged_ = {{k, c}};
            }
        }
    }
    if (!dragged_) return;
    // Without a fixed range the scale could shift with the value being dragged, and the dot would
    // drift from the pointer.
    frozenRange_ = model_->valueRange(*lane);
    // The selection also makes lane() return this lane during the drag.
    model_->selectKeypose(QVTimelineLanesModel::KeyposeRef{*lane, dragged_->first});
    if (model_->onDragBegin) model_->onDragBegin();
    update();
}

void QVTimelineCurveView::mouseMoveEvent(QMouseEvent* event) {
    const auto lane = this->lane();
    if (!dragged_ || !lane) return;
    const auto& keyposes = model_->timeline().lanes[*lane].keyposes;
    // A timeline fed in during the drag may have lost the keypose.
    if (dragged_->first >= keyposes.size() || dragged_->second >= keyposes[dragged_->first].values.size()) return;
    // The model takes all components of a keypose, so the list is copied and one entry replaced.
    // The time stays as it is; only the vertical position counts.
    auto values = keyposes[dragged_->first].values;
    values[dragged_->second] = valueForY(event->position().y());
    model_->setKeyposeValues({*lane, dragged_->first}, std::move(values));
    update();
}

void QVTimelineCurveView::mouseReleaseEvent(QMouseEvent*) {
    if (!dragged_) return;
    // The drag state is cleared before the callback, so a handler that switches the model does not
    // end the same drag twice.
    dragged_.reset();
    frozenRange_.reset();
    if (model_->onDragEnd) model_->onDragEnd();
    update();
}

}  // namespace vantrel
