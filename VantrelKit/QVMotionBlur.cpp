/*
 * Turns the motion-blur settings text into the 24-byte record, and that record into the times at
 * which a frame is sampled. snapshotStateFromJSON parses the text, or reuses the calling thread's
 * last parse, then limits the angle and multiplies its share of a turn by the frame duration.
 * sampleTimesForState works from the record and the render time alone, so it needs neither the
 * text nor the timing interface. The getters and setters share fixed byte offsets, so a field must
 * be read and written with the same type and place.
 */
#include "VantrelKit/QVMotionBlur.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace vantrel {
namespace {

template <typename T>
T readAt(const std::array<std::uint8_t, 24>& bytes, std::size_t offset) {
    // The copy goes through memcpy because a byte array promises no alignment for a double. The
    // offset is not checked: offset plus the size of T must stay within 24.
    T value;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

template <typename T>
void writeAt(std::array<std::uint8_t, 24>& bytes, std::size_t offset, T value) {
    std::memcpy(bytes.data() + offset, &value, sizeof value);
}

constexpr double kDefaultShutterAngle = 180.0;
constexpr int kDefaultSamples = 6;
constexpr int kMaxSamples = 64;

}  // namespace

std::int32_t QVMotionBlurSnapshot::sampleCount() const { return readAt<std::int32_t>(bytes, 4); }
double QVMotionBlurSnapshot::shutterSeconds() const { return readAt<double>(bytes, 8); }
std::int32_t QVMotionBlurSnapshot::shutterAngleDegrees() const { return readAt<std::int32_t>(bytes, 16); }
std::int32_t QVMotionBlurSnapshot::technique() const { return readAt<std::int32_t>(bytes, 20); }
void QVMotionBlurSnapshot::setEnabled(bool enabled) { bytes[0] = enabled ? 1 : 0; }
void QVMotionBlurSnapshot::setSampleCount(std::int32_t count) { writeAt(bytes, 4, count); }
void QVMotionBlurSnapshot::setShutterSeconds(double seconds) { writeAt(bytes, 8, seconds); }
void QVMotionBlurSnapshot::setShutterAngleDegrees(std::int32_t degrees) { writeAt(bytes, 16, degrees); }
void QVMotionBlurSnapshot::setTechnique(std::int32_t technique) { writeAt(bytes, 20, technique); }

namespace {

// The settings as the parameter's text gives them, before the frame duration turns the angle into
// seconds.
struct MotionBlurSettings {
    bool enabled = false;
    double angle = kDefaultShutterAngle;
    int samples = kDefaultSamples;
    int technique = 0;
};

MotionBlurSettings parseMotionBlurSettings(std::string_view text) {
    MotionBlurSettings parsed;
    // The final false turns parse exceptions off: malformed text comes back as a discarded value
    // and the defaults stand.
    const auto settings = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    if (!settings.is_discarded() && settings.is_object()) {
        if (auto found = settings.find("enabled"); found != settings.end() && found->is_boolean()) {
            parsed.enabled = found->get<bool>();
        } else if (found != settings.end() && found->is_number()) {
            parsed.enabled = found->get<double>() != 0.0;
        }
        if (auto found = settings.find("shutterAngle"); found != settings.end() && found->is_number()) {
            parsed.angle = found->get<double>();
        }
        if (auto found = settings.find("samples"); found != settings.end() && found->is_number()) {
            const double value = found->get<double>();
            // The limit is applied before the cast, because converting a double that does not fit
            // an int is undefined. The cast then drops the fraction: 6.9 gives 6, 0 gives 1 and
            // 500 gives 64.
            parsed.samples =
                std::isfinite(value) ? static_cast<int>(std::clamp(value, 1.0, double{kMaxSamples})) : kDefaultSamples;
        }
        if (auto found = settings.find("technique"); found != settings.end() && found->is_number_integer()) {
            parsed.technique =
                static_cast<int>(std::clamp<std::int64_t>(found->get<std::int64_t>(), INT32_MIN, INT32_MAX));
        }
    }
    return parsed;
}

}  // namespace

QVMotionBlurSnapshot QVMotionBlur::snapshotStateFromJSON(std::string_view text, const FxTimingAPI* timing, FxTime) {
    // Every frame's state reads the parameter, which seldom changes: each thread keeps the text it
    // parsed last.
    thread_local std::string lastText;
    thread_local std::optional<MotionBlurSettings> lastSettings;
    // The optional tells whether this thread has parsed yet. Comparing texts alone would not do,
    // since an empty first text equals the initial lastText.
    if (!lastSettings || lastText != text) {
        lastSettings = parseMotionBlurSettings(text);
        lastText.assign(text);
    }
    const bool enabled = lastSettings->enabled;
    double angle = lastSettings->angle;
    const int samples = lastSettings->samples;
    const int technique = lastSettings->technique;
    if (!std::isfinite(angle)) {
        angle = kDefaultShutterAngle;
    }
    angle = std::clamp(angle, 0.0, 360.0);
    double frame = 1.0 / 60.0;
    if (timing != nullptr) {
        const FxTime duration = timing->frameDuration();
        if (duration.valid() && duration.seconds() > 0.0) {
            frame = duration.seconds();
        }
    }
    QVMotionBlurSnapshot snapshot;
    snapshot.setEnabled(enabled);
    snapshot.setSampleCount(samples);
    // Uses the angle before rounding: 172.8 degrees at 1/24 s gives 0.48 / 24 = 0.02 s, while the
    // record's whole-degree field holds 173.
    snapshot.setShutterSeconds(angle / 360.0 * frame);
    snapshot.setShutterAngleDegrees(static_cast<std::int32_t>(std::lround(angle)));
    snapshot.setTechnique(technique);
    return snapshot;
}

std::vector<FxTime> QVMotionBlur::sampleTimesForState(const QVMotionBlurSnapshot& state, FxTime renderTime) {
    const int count = state.sampleCount();
    const double shutter = state.shutterSeconds();
    // Written as !(shutter > 0.0) so that NaN, which fails every ordered comparison, also ends
    // here.
    if (!state.enabled() || count <= 1 || !(shutter > 0.0) || !std::isfinite(shutter)) {
        return {renderTime};
    }
    // Offsets are added on a finer grid of the render time's own scale, so the render time itself
    // stays exact.
    const std::int32_t baseScale = renderTime.valid() ? renderTime.timescale : 600000;
    // The finer grid is used only when the multiplied timescale still fits 32 bits: 600000 becomes
    // 600000000, while 2400000 stays as it is.
    const std::int64_t factor = baseScale <= INT32_MAX / 1000 ? 1000 : 1;
    const auto scale = static_cast<std::int32_t>(baseScale * factor);
    const std::int64_t base = (renderTime.valid() ? renderTime.value : 0) * factor;
    std::vector<FxTime> times;
    times.reserve(static_cast<std::size_t>(std::min(count, kMaxSamples)));
    for (int i = 0; i < std::min(count, kMaxSamples); ++i) {
        // Each offset is the middle of one of `count` equal slices of the shutter. With 4 samples
        // and 0.01 s they are -0.00375, -0.00125, 0.00125 and 0.00375; an odd count puts its
        // middle sample on the render time itself.
        const double offset = shutter * ((i + 0.5) / count - 0.5);
        times.push_back(FxTime{base + static_cast<std::int64_t>(std::llround(offset * scale)), scale});
    }
    return times;
}

}  // namespace vantrel
