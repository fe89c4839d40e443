/*
 * Derives display text, times and cache keys from the clip model without changing it. The frame
 * rate is parsed from the frame duration text on each call, and both the rate label and the
 * timecode build on it. Clip times map between source and timeline through a plain offset or, with
 * two or more retiming points, through straight runs between neighbours. The fingerprint joins the
 * text of the mix settings, and the cache key puts the URL or name in front of it.
 */
#include "Vantrel_Quen_FCP/FCPXML/FCPXMLClipModel.hpp"

#include "Platform/Text/UnicodeText.hpp"
#include "Vantrel_Quen_FCP/FCPXML/FCPXMLError.hpp"
#include "Vantrel_Quen_FCP/FCPXML/FCPXMLNumbers.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace vantrel::FCPXMLParser {

namespace {

using FCPXMLNumbers::shortestText;

// printf-style text of one double; sized to fit, since "%.2f" of a huge value runs to 300 digits.
std::string formatted(const char* format, double value) {
    // With a null buffer snprintf just reports the length needed, without the terminator; an error
    // is negative and ends as empty text.
    const int length = std::snprintf(nullptr, 0, format, value);
    if (length <= 0) {
        return {};
    }
    // One extra byte gives the second snprintf room for its terminator, which the resize then cuts
    // off.
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    std::snprintf(text.data(), text.size(), format, value);
    text.resize(static_cast<std::size_t>(length));
    return text;
}

// An absent curve is "none" and an empty one is empty text, so the two stay distinct. Points (0.5,
// -6.5) and (1.5, -3.25) give "0.5|-6.5,1.5|-3.25".
std::string curvePart(const std::optional<std::vector<VolumePoint>>& curve) {
    if (!curve) {
        return "none";
    }
    std::string text;
    for (std::size_t i = 0; i < curve->size(); ++i) {
        if (i > 0) {
            text += ",";
        }
        text += shortestText((*curve)[i].time) + "|" + shortestText((*curve)[i].dB);
    }
    return text;
}

std::string fadePart(const std::optional<FadeSpec>& fade) {
    return fade ? shortestText(fade->duration) + ":" + fade->type : "none";
}

// Key 3 at 0.5 without keyframes gives "3=0.5/static"; with keyframes (0.5, 0.25) and (1.5, 0.75)
// it gives "3=0.5/0.5:0.25;1.5:0.75".
std::string overrideSignature(const AudioFilter::ParamOverride& parameter) {
    std::string text = std::to_string(parameter.key) + "=" + shortestText(parameter.value) + "/";
    if (!parameter.keyframes) {
        return text + "static";
    }
    for (std::size_t i = 0; i < parameter.keyframes->size(); ++i) {
        if (i > 0) {
            text += ";";
        }
        text += shortestText((*parameter.keyframes)[i].time) + ":" + shortestText((*parameter.keyframes)[i].value);
    }
    return text;
}

std::string filtersPart(const std::optional<std::vector<AudioFilter>>& filters) {
    if (!filters) {
        return "none";
    }
    std::string text;
    for (std::size_t i = 0; i < filters->size(); ++i) {
        const AudioFilter& filter = (*filters)[i];
        if (i > 0) {
            text += "|";
        }
        // An absent state counts as size 0. The filters are joined in list order, so reordering
        // them changes the text.
        text += std::to_string(filter.auType) + "/" + std::to_string(filter.auSubtype) + "/" +
                std::to_string(filter.auManufacturer) + "/" +
                std::to_string(filter.effectState ? filter.effectState->size() : 0) + "/";
        for (std::size_t j = 0; j < filter.paramOverrides.size(); ++j) {
            if (j > 0) {
                text += ",";
            }
            text += overrideSignature(filter.paramOverrides[j]);
        }
    }
    return text;
}

// The value at x of the line through the two neighbouring points whose `from` times enclose x (the
// first or last two beyond the ends). The points rise strictly in both times.
double alongRuns(const std::vector<RetimePoint>& points, double x, double RetimePoint::*from,
                 double RetimePoint::*to) {
    // Leaving the first and last points out of the search keeps the result between the second
    // point and the last, so it and its predecessor both exist for any x. This needs at least two
    // points; with exactly two the search range is empty and yields the second.
    const auto after = std::upper_bound(points.begin() + 1, points.end() - 1, x,
                                        [from](double value, const RetimePoint& point) { return value < point.*from; });
    const RetimePoint& a = *(after - 1);
    const RetimePoint& b = *after;
    // With timeline/source points (0,0), (4,2), (6,6), source 4 falls in the last run: 4 + (4 - 2)
    // * (6 - 4) / (6 - 2) = 5 on the timeline.
    return a.*to + (x - a.*from) * (b.*to - a.*to) / (b.*from - a.*from);
}

// A part of a frame duration; an unreadable part counts as 1.
double durationPart(std::string_view text) { return FCPXMLNumbers::parseDouble(text).value_or(1.0); }

}  // namespace

// The rate is the inverse of the duration: "1001/30000s" gives 30000/1001, about 29.97, and
// "0.04s" gives 25. A zero or negative denominator passes through, so timecodeString tests the
// sign itself.
std::optional<double> ProjectFormat::framesPerSecond() const {
    std::string_view text = frameDuration;
    if (!text.empty() && text.back() == 's') {
        text.remove_suffix(1);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    double numerator = 0;
    double denominator = 1;
    const auto slash = text.find('/');
    if (slash == std::string_view::npos) {
        numerator = durationPart(text);
    } else {
        numerator = durationPart(text.substr(0, slash));
        denominator = durationPart(text.substr(slash + 1));
    }
    // The negated test catches NaN along with zero and negative values, before the division.
    if (!(numerator > 0)) {
        return std::nullopt;
    }
    const double rate = denominator / numerator;
    if (!std::isfinite(rate)) {
        return std::nullopt;
    }
    return rate;
}

std::string ProjectFormat::frameRateLabel() const {
    const auto rate = framesPerSecond();
    if (!rate) {
        return "";
    }
    // A whole rate prints as "25 fps", a fractional one as "29.97 fps".
    if (*rate - std::trunc(*rate) != 0) {
        return formatted("%.2f fps", *rate);
    }
    // Adding zero turns a rate of -0 into 0, so no "-0 fps".
    return formatted("%.0f fps", *rate + 0.0);
}

std::string ProjectFormat::timecodeString(double seconds) const {
    const auto rate = framesPerSecond();
    const std::string plain = formatted("%.2fs", seconds);
    if (!rate || !(*rate > 0)) {
        return plain;
    }
    // Frames are counted at the exact rate but split into fields at the rounded one: an hour at
    // 30000/1001 is 107892 frames, shown with 30 to the second.
    const double roundedRate = std::round(*rate);
    const double totalFrames = std::round(seconds * *rate);
    // Below half a frame per second there is no whole frame to count in; a frame count beyond 64 bits
    // (or not finite) cannot be split into fields. Both show plain seconds.
    constexpr double kInt64Limit = 9223372036854775808.0;
    if (roundedRate < 1 || !std::isfinite(totalFrames) || std::fabs(totalFrames) >= kInt64Limit) {
        return plain;
    }
    const auto framesPerSecondWhole = static_cast<long long>(roundedRate);
    auto total = static_cast<long long>(totalFrames);
    // Drop-frame timecode is defined for the NTSC rates alone, whose nominal rates are 30 and 60.
    const bool dropFrame = tcFormat == "DF" && (framesPerSecondWhole == 30 || framesPerSecondWhole == 60) &&
                           *rate != roundedRate && total >= 0;
    if (dropFrame) {
        const long long dropped = framesPerSecondWhole / 15;  // frame numbers skipped each minute
        const long long perMinute = framesPerSecondWhole * 60 - dropped;
        const long long perTenMinutes = framesPerSecondWhole * 600 - dropped * 9;
        const long long tens = total / perTenMinutes;
        const long long within = total % perTenMinutes;
        // Nine of every ten minutes skip numbers, and the first does not. At nominal 30, frame
        // 1799 stays "59;29", while 1800 gains (1800 - 2) / 1798 = 1 skip of 2 and becomes
        // "1:00;02". Frame 107892 is six full blocks, gains 108 and shows "1:00:00;00".
        total += dropped * 9 * tens + (within > dropped ? dropped * ((within - dropped) / perMinute) : 0);
    }
    const long long frames = total % framesPerSecondWhole;
    const long long wholeSeconds = total / framesPerSecondWhole;
    const long long s = wholeSeconds % 60;
    const long long m = (wholeSeconds / 60) % 60;
    const long long h = wholeSeconds / 3600;
    const char separator = dropFrame ? ';' : ':';
    char buffer[96];
    // Leading zero fields are dropped: at 25 fps, 5.4 seconds is "5:10" and 65.4 seconds is
    // "1:05:10".
    if (wholeSeconds < 3600 && m == 0) {
        std::snprintf(buffer, sizeof buffer, "%lld%c%02lld", s, separator, frames);
    } else if (wholeSeconds < 3600) {
        std::snprintf(buffer, sizeof buffer, "%lld:%02lld%c%02lld", m, s, separator, frames);
    } else {
        std::snprintf(buffer, sizeof buffer, "%lld:%02lld:%02lld%c%02lld", h, m, s, separator, frames);
    }
    return buffer;
}

// Without usable retiming the clip is a plain shift: with start 10 and sourceStart 3, source 4
// lands at 11. sourceTime is the inverse and maps 11 back to 4.
double AudioClip::timelineTime(double sourceSeconds) const {
    if (!retiming || retiming->size() < 2) {
        return sourceSeconds + (start - sourceStart);
    }
    return alongRuns(*retiming, sourceSeconds, &RetimePoint::source, &RetimePoint::timeline);
}

double AudioClip::sourceTime(double timelineSeconds) const {
    if (!retiming || retiming->size() < 2) {
        return timelineSeconds + (sourceStart - start);
    }
    return alongRuns(*retiming, timelineSeconds, &RetimePoint::timeline, &RetimePoint::source);
}

// A clip that has a bookmark but no url still throws.
AudioClip::ResolvedURL AudioClip::resolveURL() const {
    // A bookmark is an opaque grant of the editing host's platform; here none resolves, so the
    // document's URL is the only location.
    if (!url) {
        throw FCPXMLError(FCPXMLError::Kind::fileNotFound, "clip \"" + name + "\" has no media URL");
    }
    return ResolvedURL{*url, false};
}

// With sourceStart 1.5, sourceDuration 2.5 and nothing else set, this gives
// "#1.5+2.5/curve=none/fade=none-none/filters=none/ch=default". start and end are not part of it,
// so moving a clip keeps its fingerprint.
std::string AudioClip::mixFingerprint() const {
    // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on a literal plus a temporary string.
    std::string text = "#";
    text += shortestText(sourceStart);
    text += "+";
    text += shortestText(sourceDuration);
    text += "/curve=";
    text += curvePart(volumeCurve);
    text += "/fade=";
    text += fadePart(fadeIn);
    text += "-";
    text += fadePart(fadeOut);
    text += "/filters=";
    text += filtersPart(auFilters);
    text += "/ch=";
    text += sourceChannelsText(sourceChannels);
    return text;
}

// NFC makes the composed and decomposed spellings of an accented file name give the same key.
std::string AudioClip::cacheKey() const { return normalizedNFC((url ? *url : name) + mixFingerprint()); }

// An empty curve counts as no curve, so without fades the result is nullopt. The offset is
// relative to the mix: clipStart 12 with mixStart 10 gives 2.
std::optional<OuterCompound> CompoundContext::outerCompound(double clipStart) const {
    const bool hasCurve = outerVolumeCurve && !outerVolumeCurve->empty();
    if (!hasCurve && !outerFadeIn && !outerFadeOut) {
        return std::nullopt;
    }
    return OuterCompound{outerVolumeCurve, outerFadeIn, outerFadeOut, clipStart - mixStart, mixDuration};
}

// Absent channels read "default", an empty list gives empty text, and channels 1 and 2 give "1,2".
std::string sourceChannelsText(const std::optional<std::vector<std::int64_t>>& channels) {
    if (!channels) {
        return "default";
    }
    std::string text;
    for (std::size_t i = 0; i < channels->size(); ++i) {
        if (i > 0) {
            text += ",";
        }
        text += std::to_string((*channels)[i]);
    }
    return text;
}

}  // namespace vantrel::FCPXMLParser
