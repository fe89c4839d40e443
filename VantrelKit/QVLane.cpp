/*
 * Builds lanes, evaluates them at a fraction of the clip, and makes edited copies of them.
 * QVLaneEvaluateInto finds the two keyposes around the fraction, then holds, modulates or eases
 * between them; the display functions wrap it. Its binary search needs the keyposes sorted by
 * time, an order insertKeypose keeps as long as it held before. The functions that set values
 * leave the lane they are given untouched and return a changed copy.
 */
#include "VantrelKit/QVLane.hpp"

#include <algorithm>
#include <cmath>

#include "VantrelKit/QVEasing.hpp"

namespace vantrel {
namespace {

std::uint32_t hashText(const std::string& text) {
    std::uint32_t hash = 2166136261U;  // FNV-1a
    // Reading bytes as unsigned keeps those above 127 from being sign-extended, which would change
    // the hash.
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 16777619U;
    }
    return hash;
}

// The swing of a modulation on one component: a tenth of the component's range when the lane is
// bounded on both sides, else a tenth of the held value's size (at least 0.1).
double modulationSpan(const QVLane& lane, std::size_t component, double held) {
    auto bound = [component](const std::vector<double>& list) -> std::optional<double> {
        if (list.empty()) {
            return std::nullopt;
        }
        // A list shorter than the lane's components lends its last bound to the rest: with one
        // entry, component 2 uses entry 0.
        return list[std::min(component, list.size() - 1)];
    };
    const auto low = bound(lane.componentMin);
    const auto high = bound(lane.componentMax);
    // Bounds 0 and 100 give a swing of 10. Without a usable range, a held 50 gives 5 and a held
    // 0.2 gives 0.1.
    if (low && high && *high > *low) {
        return 0.1 * (*high - *low);
    }
    return 0.1 * std::max(std::fabs(held), 1.0);
}

// std::round takes halves away from zero, so 2.5 becomes 3 and -2.5 becomes -3.
void roundIfInteger(const QVLane& lane, std::vector<double>& values) {
    if (lane.integerValued || lane.isToggle) {
        for (double& value : values) {
            value = std::round(value);
        }
    }
}

}  // namespace

QVLane QVLane::laneWithKey(std::string key, std::string label) {
    QVLane lane;
    lane.key = std::move(key);
    lane.label = std::move(label);
    return lane;
}

QVLane QVLane::opacityLane() {
    QVLane lane = laneWithKey("Opacity", "Opacity");
    lane.componentUnits = {"%"};
    lane.componentMin = {0.0};
    lane.componentMax = {100.0};
    lane.integerValued = true;
    lane.insertKeypose(QVKeyPose::keyposeAtTime(0.0, {100.0}));
    return lane;
}

void QVLane::insertKeypose(QVKeyPose keypose) {
    // upper_bound places a keypose after existing ones of the same time, so at that time
    // evaluation starts from the one added last.
    auto position = std::upper_bound(keyposes.begin(), keyposes.end(), keypose.time,
                                     [](double time, const QVKeyPose& existing) { return time < existing.time; });
    keyposes.insert(position, std::move(keypose));
}

// Starts from a full copy of the template and puts back what belongs to this lane: its identity,
// layer, code, link, switches and keyposes. Everything else, such as component bounds, comes from
// the template, and so would a field newly added to QVLane unless it is carried over here.
void QVLane::applyTemplateCanonicalFrom(const QVLane& templateLane) {
    QVLane canonical = templateLane;
    canonical.key = std::move(key);
    canonical.enabled = enabled;
    canonical.locked = locked;
    canonical.layerKey = std::move(layerKey);
    canonical.layerLabel = std::move(layerLabel);
    canonical.layerSymbol = std::move(layerSymbol);
    canonical.codeString = std::move(codeString);
    canonical.codeTabs = std::move(codeTabs);
    canonical.codeSaveName = std::move(codeSaveName);
    canonical.codeSaveID = std::move(codeSaveID);
    canonical.codeHooks = std::move(codeHooks);
    canonical.linkExpression = std::move(linkExpression);
    canonical.lastKnownClipDuration = lastKnownClipDuration;
    canonical.keyposes = std::move(keyposes);
    *this = std::move(canonical);
}

bool QVLane::isDiscrete() const { return isToggle || !choiceLabels.empty() || valueType == kQVValueTypeCode; }

// Fills the caller's vector, whose storage can be reused between calls; a lane without keyposes
// leaves it empty. Before the first keypose and after the last, the end values hold.
void QVLaneEvaluateInto(const QVLane& lane, double fraction, std::vector<double>& out) {
    const auto& keys = lane.keyposes;
    if (keys.empty()) {
        out.clear();
        return;
    }
    // NaN compares false with every time, so the search would otherwise land on the last keypose.
    if (std::isnan(fraction)) {
        fraction = 0.0;
    }
    if (!lane.animatable || keys.size() == 1) {
        out = keys.front().values;
        roundIfInteger(lane, out);
        return;
    }
    // Finds the first keypose strictly later than the fraction. With keyposes at 0, 0.5 and 1,
    // fraction 0.5 starts from the middle one, with t at 0.
    const auto next = std::upper_bound(keys.begin(), keys.end(), fraction,
                                       [](double f, const QVKeyPose& keypose) { return f < keypose.time; });
    if (next == keys.begin()) {
        out = keys.front().values;
        roundIfInteger(lane, out);
        return;
    }
    if (next == keys.end()) {
        out = keys.back().values;
        roundIfInteger(lane, out);
        return;
    }
    const QVKeyPose& from = *(next - 1);
    const QVKeyPose& to = *next;
    out = from.values;
    // With no interval the lane steps: it keeps these values until the next keypose's time.
    if (!from.outgoing) {
        roundIfInteger(lane, out);
        return;
    }
    const QVInterval& interval = *from.outgoing;
    const double span = to.time - from.time;
    // Keyposes at 0.25 and 0.75 give t = 0.5 at fraction 0.5. The guard avoids dividing by a
    // vanishing span.
    const double t = span > 1e-12 ? (fraction - from.time) / span : 1.0;
    if (interval.endpointsLinked) {
        if (interval.modulation != 0 && interval.modulationIntensity != 0.0) {
            // Frequency 0 to 1 maps to 2 to 20 cycles; the default 0.5 gives 11.
            const double cycles = 2.0 + 18.0 * std::clamp(interval.modulationFrequency, 0.0, 1.0);
            // Seeding from the lane's key, or its label when the key is empty, makes the seed
            // repeatable, so the same lane gets the same one on each evaluation. Each component
            // adds its own multiple to vary it.
            const std::uint32_t laneSeed = hashText(lane.key.empty() ? lane.label : lane.key);
            for (std::size_t c = 0; c < out.size(); ++c) {
                const double offset = QVModulationOffset(interval.modulation, t, fraction, cycles,
                                                         laneSeed + static_cast<std::uint32_t>(c) * 0x68E31DA4U);
                // The span is taken from the held value before the offset is added. A held 50 in a
                // range of 0 to 100, with offset 1 and intensity 0.5, becomes 55.
                out[c] += offset * interval.modulationIntensity * modulationSpan(lane, c, out[c]);
            }
        }
        roundIfInteger(lane, out);
        return;
    }
    // Values that cannot be blended hold until the next keypose. The size check also keeps the
    // indexing of to.values below in bounds.
    if (lane.isDiscrete() || from.values.size() != to.values.size()) {
        roundIfInteger(lane, out);
        return;
    }
    const double eased = QVApplyEasing(interval.curve, t, interval.intensity, interval.frequency);
    std::size_t first = 0;
    if ((from.spatialOut || to.spatialIn) && out.size() >= 2) {
        // A curved stretch of a path: the point follows the cubic through the two keyposes' handles,
        // eased along it as the other components are.
        const std::array<double, 2> none{0.0, 0.0};
        const auto& leave = from.spatialOut ? *from.spatialOut : none;
        const auto& arrive = to.spatialIn ? *to.spatialIn : none;
        const double u = eased, v = 1.0 - eased;
        for (std::size_t c = 0; c < 2; ++c) {
            const double p0 = from.values[c], p3 = to.values[c];
            // A missing handle counts as a zero offset. From 0 to 100 with a leaving handle of 30
            // and none arriving, eased 0.5 gives 61.25, against 50 without handles.
            out[c] = v * v * v * p0 + 3 * v * v * u * (p0 + leave[c]) + 3 * v * u * u * (p3 + arrive[c]) + u * u * u * p3;
        }
        first = 2;
    }
    // Blends the components the path did not set; out still holds the starting values here.
    for (std::size_t c = first; c < out.size(); ++c) {
        out[c] += (to.values[c] - out[c]) * eased;
    }
    roundIfInteger(lane, out);
}

std::vector<double> QVLaneDisplayValueAtFraction(const QVLane& lane, double fraction) {
    std::vector<double> values;
    QVLaneEvaluateInto(lane, fraction, values);
    return values;
}

std::vector<double> QVTimelineLaneValueAtFraction(const QVLane& lane, double fraction) {
    return QVLaneDisplayValueAtFraction(lane, fraction);
}

bool QVLaneHasDurationLocks(const QVLane& lane) {
    return std::any_of(lane.keyposes.begin(), lane.keyposes.end(),
                       [](const QVKeyPose& keypose) { return keypose.durationLock != QVDurationLock::none; });
}

std::int64_t QVLaneNearestKeyposeIndex(const QVLane& lane, double fraction) {
    if (lane.keyposes.empty()) {
        return kQVNotFound;
    }
    std::int64_t best = 0;
    double bestDistance = std::fabs(lane.keyposes.front().time - fraction);
    for (std::size_t i = 1; i < lane.keyposes.size(); ++i) {
        const double distance = std::fabs(lane.keyposes[i].time - fraction);
        // The strict comparison gives a tie to the earlier keypose: between 0.25 and 0.75,
        // fraction 0.5 picks the first.
        if (distance < bestDistance) {
            best = static_cast<std::int64_t>(i);
            bestDistance = distance;
        }
    }
    return best;
}

QVLane QVLaneBySettingValuesAtIndex(const QVLane& lane, std::int64_t index, std::vector<double> values) {
    QVLane copy = lane;
    // An index outside the keyposes returns an unchanged copy. Otherwise only the values change;
    // time, interval, handles and lock stay.
    if (index >= 0 && static_cast<std::size_t>(index) < copy.keyposes.size()) {
        copy.keyposes[static_cast<std::size_t>(index)].values = std::move(values);
    }
    return copy;
}

// Overwrites the nearest keypose however far away it is; a new one is made only when the lane has
// none.
QVLane QVLaneBySettingValuesNearestFraction(const QVLane& lane, std::vector<double> values, double fraction) {
    const std::int64_t index = QVLaneNearestKeyposeIndex(lane, fraction);
    if (index == kQVNotFound) {
        QVLane copy = lane;
        // std::clamp would let NaN through, and a NaN time would break the sort order.
        const double time = std::isnan(fraction) ? 0.0 : std::clamp(fraction, 0.0, 1.0);
        copy.insertKeypose(QVKeyPose::keyposeAtTime(time, std::move(values)));
        return copy;
    }
    return QVLaneBySettingValuesAtIndex(lane, index, std::move(values));
}

bool QVLaneVisibleAtFraction(const QVLane& lane, double fraction, double frameDurationSeconds) {
    // Such a lane holds one value throughout, so it has no animated stretch to be outside of.
    if (lane.keyposes.size() < 2 || !lane.animatable) {
        return true;
    }
    double halfFrame = 0.01;
    if (frameDurationSeconds > 0.0 && lane.lastKnownClipDuration > 0.0) {
        // Half a frame as a fraction of the clip: 0.04 s frames in a 10 s clip give 0.002. When
        // either duration is unknown, the tolerance stays at 0.01.
        halfFrame = 0.5 * frameDurationSeconds / lane.lastKnownClipDuration;
    }
    return fraction >= lane.keyposes.front().time - halfFrame && fraction <= lane.keyposes.back().time + halfFrame;
}

}  // namespace vantrel
