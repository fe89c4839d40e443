/*
 * Turns a timeline into rows of keyposes that can be hit-tested, selected, dragged and edited.
 * setTimeline decides which lanes become rows, hitTest maps a point to a lane index and a keypose
 * index, and those indices feed the selection, the drag and the editing methods. Edits change
 * timeline_ in place and then call mutated(), which tells the listeners; setTimeline itself
 * reports no edit. The selection is a pair of indices, so inserting or deleting keyposes has to
 * shift it. A drag runs beginKeyposeDrag, dragKeyposeTo as often as needed, then endKeyposeDrag.
 */
#include "VantrelKit/QVTimelineLanesModel.hpp"

#include <algorithm>
#include <cmath>

#include "VantrelKit/QVEasing.hpp"

namespace vantrel {

namespace {

// Steps across the clip, so valueRange evaluates the lane at 65 points, both ends included.
constexpr int kRangeSamples = 64;

}  // namespace

void QVTimelineLanesModel::setTimeline(QVTimeline timeline) {
    timeline_ = std::move(timeline);
    rowLanes_.clear();
    for (std::size_t i = 0; i < timeline_.lanes.size(); ++i) {
        const QVLane& lane = timeline_.lanes[i];
        if (lane.enabled && lane.valueType != kQVValueTypeCode && (!rowFilter_ || rowFilter_(lane))) {
            rowLanes_.push_back(i);
        }
    }
    // The selection survives by index if the new timeline still has a keypose there. It is cleared
    // before the next line, which ends a drag that has lost its keypose.
    if (selection_ && !validKeypose(*selection_)) selectKeypose(std::nullopt);
    if (dragging_ && !selection_) endKeyposeDrag();
}

void QVTimelineLanesModel::setRowFilter(std::function<bool(const QVLane&)> filter) {
    rowFilter_ = std::move(filter);
    setTimeline(std::move(timeline_));
}

void QVTimelineLanesModel::setPlayheadFraction(double fraction) {
    // NaN or infinity leaves the playhead where it was.
    if (std::isfinite(fraction)) playheadFraction_ = std::clamp(fraction, 0.0, 1.0);
}

// At least one point to the right of trackLeft(), so fractionForX never divides by zero in a very
// narrow view. With a width of 400 the track runs from 120 to 392, and fraction 0.5 lies at 256.
double QVTimelineLanesModel::trackRight() const { return std::max(trackLeft() + 1, width_ - kTrackInset); }

double QVTimelineLanesModel::xForFraction(double fraction) const {
    return trackLeft() + fraction * (trackRight() - trackLeft());
}

double QVTimelineLanesModel::fractionForX(double x) const {
    return std::clamp((x - trackLeft()) / (trackRight() - trackLeft()), 0.0, 1.0);
}

QVTimelineLanesModel::Hit QVTimelineLanesModel::hitTest(double x, double y) const {
    Hit hit;
    y -= topInset_;
    // Written as negated comparisons so that a NaN coordinate also counts as a miss.
    if (!(y >= 0) || !(x >= 0) || x > width_) return hit;
    // Rows are 24 points high, so y = 50 below the inset gives row 2. rowLanes_ then turns the row
    // into a lane index, which differs from it when lanes above are hidden.
    const auto row = static_cast<std::size_t>(y / kRowHeight);
    if (row >= rowLanes_.size()) return hit;
    hit.lane = rowLanes_[row];
    if (x < kLabelWidth) {
        hit.kind = Hit::Kind::label;
        return hit;
    }
    hit.fraction = fractionForX(x);
    const auto& keyposes = timeline_.lanes[hit.lane].keyposes;
    // The nearest keypose within reach wins, so keyposes close together stay reachable.
    double best = kKeyposeHitRadius;
    for (std::size_t k = 0; k < keyposes.size(); ++k) {
        const double distance = std::fabs(xForFraction(keyposes[k].time) - x);
        // A distance of exactly 6 still counts, and on a tie the later keypose wins.
        if (distance <= best) {
            best = distance;
            hit.kind = Hit::Kind::keypose;
            hit.keypose = k;
        }
    }
    if (hit.kind == Hit::Kind::keypose) return hit;
    // Reached only when no keypose is within reach. Points before the first or after the last
    // keypose lie in no interval and fall through to track.
    for (std::size_t k = 0; k + 1 < keyposes.size(); ++k) {
        if (hit.fraction > keyposes[k].time && hit.fraction < keyposes[k + 1].time) {
            hit.kind = Hit::Kind::interval;
            hit.keypose = k;
            return hit;
        }
    }
    hit.kind = Hit::Kind::track;
    return hit;
}

bool QVTimelineLanesModel::validKeypose(const KeyposeRef& keypose) const {
    return keypose.lane < timeline_.lanes.size() && keypose.keypose < timeline_.lanes[keypose.lane].keyposes.size();
}

void QVTimelineLanesModel::selectKeypose(std::optional<KeyposeRef> keypose) {
    if (keypose && !validKeypose(*keypose)) keypose.reset();
    if (keypose == selection_) return;
    selection_ = keypose;
    if (onSelectionChanged) onSelectionChanged(selection_);
}

void QVTimelineLanesModel::mutated() {
    if (onEdited) onEdited();
    if (onTimelineMutated) onTimelineMutated(timeline_);
}

bool QVTimelineLanesModel::beginKeyposeDrag(const Hit& hit) {
    // The lane is indexed without a bounds check, so the hit must come from hitTest on the current
    // timeline. The kind is tested first because a default hit names lane 0 even when there are no
    // lanes.
    if (hit.kind != Hit::Kind::keypose || timeline_.lanes[hit.lane].locked) return false;
    selectKeypose(KeyposeRef{hit.lane, hit.keypose});
    dragging_ = true;
    if (onDragBegin) onDragBegin();
    return true;
}

bool QVTimelineLanesModel::dragKeyposeTo(double x) {
    if (!dragging_ || !selection_) return false;
    auto& keyposes = timeline_.lanes[selection_->lane].keyposes;
    const std::size_t k = selection_->keypose;
    // Neighbours at 0.2 and 0.6 limit the keypose to 0.201 to 0.599; without a neighbour the limit
    // is the clip's edge.
    const double low = k > 0 ? keyposes[k - 1].time + kMinimumKeyposeGap : 0.0;
    const double high = k + 1 < keyposes.size() ? keyposes[k + 1].time - kMinimumKeyposeGap : 1.0;
    // Neighbours less than two gaps apart leave no room, and std::clamp requires that low does not
    // exceed high.
    if (low > high) return false;
    const double time = std::clamp(fractionForX(x), low, high);
    if (time == keyposes[k].time) return true;
    keyposes[k].time = time;
    mutated();
    return true;
}

void QVTimelineLanesModel::endKeyposeDrag() {
    if (!dragging_) return;
    // Cleared before the callback, so a nested call returns at once and onDragEnd fires once per
    // drag.
    dragging_ = false;
    if (onDragEnd) onDragEnd();
}

std::optional<QVTimelineLanesModel::KeyposeRef> QVTimelineLanesModel::addKeypose(std::size_t laneIndex,
                                                                                 double fraction) {
    if (laneIndex >= timeline_.lanes.size() || !std::isfinite(fraction)) return std::nullopt;
    QVLane& lane = timeline_.lanes[laneIndex];
    if (lane.locked) return std::nullopt;
    fraction = std::clamp(fraction, 0.0, 1.0);
    auto& keyposes = lane.keyposes;
    const auto at = std::find_if(keyposes.begin(), keyposes.end(), [&](const QVKeyPose& k) { return k.time >= fraction; });
    if (at != keyposes.end() && std::fabs(at->time - fraction) < kMinimumKeyposeGap) return std::nullopt;
    if (at != keyposes.begin() && std::fabs(std::prev(at)->time - fraction) < kMinimumKeyposeGap) return std::nullopt;
    std::vector<double> values = QVLaneDisplayValueAtFraction(lane, fraction);
    QVKeyPose keypose = QVKeyPose::keyposeAtTime(fraction, std::move(values));
    if (at != keyposes.begin()) {
        auto& previous = *std::prev(at);
        if (!previous.outgoing) previous.outgoing = QVInterval{};
        // The new keypose continues the interval it splits; appended at the end, it has none.
        if (at != keyposes.end()) keypose.outgoing = previous.outgoing;
    } else if (at != keyposes.end()) {
        keypose.outgoing = QVInterval{};
    }
    // Taken before insert, which invalidates the iterator.
    const std::size_t index = static_cast<std::size_t>(at - keyposes.begin());
    keyposes.insert(at, std::move(keypose));
    // Keep the selection on the keypose it named.
    if (selection_ && selection_->lane == laneIndex && selection_->keypose >= index) ++selection_->keypose;
    mutated();
    // With keypose 1 selected and the new one inserted at 1, the shift above has moved the old
    // selection to 2, so selectKeypose sees a change and announces it.
    selectKeypose(KeyposeRef{laneIndex, index});
    return selection_;
}

bool QVTimelineLanesModel::deleteKeypose(const KeyposeRef& keypose) {
    if (!validKeypose(keypose) || timeline_.lanes[keypose.lane].locked) return false;
    auto& keyposes = timeline_.lanes[keypose.lane].keyposes;
    keyposes.erase(keyposes.begin() + static_cast<std::ptrdiff_t>(keypose.keypose));
    // If the last keypose was deleted, the one before it is now last and its interval would lead
    // nowhere.
    if (!keyposes.empty()) keyposes.back().outgoing.reset();
    if (selection_ == keypose) {
        selection_.reset();
        if (onSelectionChanged) onSelectionChanged(selection_);
    } else if (selection_ && selection_->lane == keypose.lane && selection_->keypose > keypose.keypose) {
        // The same keypose stays selected under its new index (3 becomes 2 when 1 is deleted), so
        // no selection change is announced.
        --selection_->keypose;
    }
    mutated();
    return true;
}

bool QVTimelineLanesModel::setKeyposeValues(const KeyposeRef& keypose, std::vector<double> values) {
    if (!validKeypose(keypose) || timeline_.lanes[keypose.lane].locked) return false;
    if (!std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); })) return false;
    timeline_.lanes[keypose.lane].keyposes[keypose.keypose].values = std::move(values);
    mutated();
    return true;
}

bool QVTimelineLanesModel::setConstantValues(std::size_t laneIndex, std::vector<double> values) {
    if (laneIndex >= timeline_.lanes.size()) return false;
    QVLane& lane = timeline_.lanes[laneIndex];
    if (lane.enabled || lane.locked) return false;
    if (!std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); })) return false;
    lane = QVLaneBySettingValuesNearestFraction(lane, std::move(values), 0.0);
    mutated();
    return true;
}

bool QVTimelineLanesModel::optInLane(std::size_t laneIndex) {
    if (laneIndex >= timeline_.lanes.size()) return false;
    QVLane& lane = timeline_.lanes[laneIndex];
    if (lane.enabled || lane.locked || !lane.animatable || lane.valueType == kQVValueTypeCode) return false;
    lane.enabled = true;
    if (lane.keyposes.empty()) lane.keyposes.push_back(QVKeyPose::keyposeAtTime(0.0, {}));
    if (lane.keyposes.size() == 1 && lane.keyposes.front().time < 1.0) {
        QVKeyPose& start = lane.keyposes.front();
        if (!start.outgoing) {
            start.outgoing = QVInterval{};
            start.outgoing->curve = QVEasingCurveEasing(false, false);
        }
        lane.keyposes.push_back(QVKeyPose::keyposeAtTime(1.0, start.values));
    }
    // Rebuilds the rows before the edit is reported, so listeners already find the lane in
    // rowLanes() unless the filter hides it. The lane reference must not be used after this move.
    setTimeline(std::move(timeline_));
    mutated();
    return true;
}

std::optional<std::size_t> QVTimelineLanesModel::easingPhaseKeypose(const QVLane& lane, int phase) const {
    if (lane.isDiscrete() || (phase != kEasingPhaseIn && phase != kEasingPhaseOut)) return std::nullopt;
    const auto& keyposes = lane.keyposes;
    const auto moves = [&](std::size_t k) { return keyposes[k].outgoing && !keyposes[k].outgoing->endpointsLinked; };
    const std::size_t intervals = keyposes.size() > 1 ? keyposes.size() - 1 : 0;
    for (std::size_t i = 0; i < intervals; ++i) {
        // In walks forward and Out backward: four keyposes have three intervals, and Out tries 2,
        // 1, 0. The last keypose's own outgoing is never looked at.
        const std::size_t k = phase == kEasingPhaseIn ? i : intervals - 1 - i;
        if (moves(k)) return k;
    }
    return std::nullopt;
}

std::optional<bool> QVTimelineLanesModel::easingPhase(int phase) const {
    // The rows the toggle would change speak for it; with every row locked, all of them do.
    const bool editableOnly = easingPhaseEditable(phase);
    std::optional<bool> on;
    for (std::size_t laneIndex : rowLanes_) {
        const QVLane& lane = timeline_.lanes[laneIndex];
        const auto k = editableOnly && lane.locked ? std::nullopt : easingPhaseKeypose(lane, phase);
        if (!k) continue;
        const int curve = lane.keyposes[*k].outgoing->curve;
        const bool eases = phase == kEasingPhaseIn ? QVEasingCurveEasesIn(curve) : QVEasingCurveEasesOut(curve);
        on = on.value_or(true) && eases;
    }
    return on;
}

bool QVTimelineLanesModel::easingPhaseEditable(int phase) const {
    return std::any_of(rowLanes_.begin(), rowLanes_.end(), [&](std::size_t laneIndex) {
        const QVLane& lane = timeline_.lanes[laneIndex];
        return !lane.locked && easingPhaseKeypose(lane, phase);
    });
}

bool QVTimelineLanesModel::setEasingPhase(int phase, bool on) {
    bool changed = false;
    for (std::size_t laneIndex : rowLanes_) {
        QVLane& lane = timeline_.lanes[laneIndex];
        const auto k = lane.locked ? std::nullopt : easingPhaseKeypose(lane, phase);
        if (!k) continue;
        QVInterval& interval = *lane.keyposes[*k].outgoing;
        // Both sides are read because one curve holds both: turning In on for a curve that only
        // eases out must give one that eases on both sides.
        const bool easesIn = QVEasingCurveEasesIn(interval.curve);
        const bool easesOut = QVEasingCurveEasesOut(interval.curve);
        // Only a side that changes rewrites the curve: switching In off leaves a bounce alone.
        if ((phase == kEasingPhaseIn ? easesIn : easesOut) == on) continue;
        interval.curve = phase == kEasingPhaseIn ? QVEasingCurveEasing(on, easesOut) : QVEasingCurveEasing(easesIn, on);
        changed = true;
    }
    if (changed) mutated();
    return changed;
}

std::optional<QVInterval> QVTimelineLanesModel::interval(const KeyposeRef& keypose) const {
    if (!validKeypose(keypose)) return std::nullopt;
    const auto& keyposes = timeline_.lanes[keypose.lane].keyposes;
    if (keypose.keypose + 1 >= keyposes.size()) return std::nullopt;
    // A missing interval reads as the default one, so only an invalid or last keypose gives
    // nothing; setInterval relies on that as its check.
    return keyposes[keypose.keypose].outgoing.value_or(QVInterval{});
}

bool QVTimelineLanesModel::setInterval(const KeyposeRef& keypose, const QVInterval& interval) {
    if (!this->interval(keypose) || timeline_.lanes[keypose.lane].locked) return false;
    timeline_.lanes[keypose.lane].keyposes[keypose.keypose].outgoing = interval;
    mutated();
    return true;
}

std::pair<double, double> QVTimelineLanesModel::valueRange(std::size_t laneIndex) const {
    if (laneIndex >= timeline_.lanes.size() || timeline_.lanes[laneIndex].keyposes.empty()) return {0, 1};
    const QVLane& lane = timeline_.lanes[laneIndex];
    double low = INFINITY, high = -INFINITY;
    std::vector<double> values;
    for (int i = 0; i <= kRangeSamples; ++i) {
        QVLaneEvaluateInto(lane, static_cast<double>(i) / kRangeSamples, values);
        for (double v : values) {
            if (!std::isfinite(v)) continue;
            low = std::min(low, v);
            high = std::max(high, v);
        }
    }
    // The samples can step over a keypose: one at 0.51 lies between 32/64 and 33/64, and a peak
    // there would be missed.
    for (const auto& keypose : lane.keyposes) {
        for (double v : keypose.values) {
            if (!std::isfinite(v)) continue;
            low = std::min(low, v);
            high = std::max(high, v);
        }
    }
    // False only when no finite value was found, since low and high then still hold their infinite
    // starting values.
    if (!(low <= high)) return {0, 1};
    // A flat lane at 3 gives 2.5 to 3.5, so a caller can divide by the span.
    if (high - low < 1e-6) {
        low -= 0.5;
        high += 0.5;
    }
    return {low, high};
}

}  // namespace vantrel
