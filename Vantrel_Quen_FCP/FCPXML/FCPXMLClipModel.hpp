#pragma once

#include "Platform/Foundation/BoxedOptional.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The values the FCPXML reader produces and the whole extension passes around: a project's video
// format, the items of a dropped document, and one audio clip with its source range, mix and
// effects. All are plain values, copied freely and usable on any thread. Their JSON forms
// (FCPXMLClipJSON.hpp) are the clip part of the tool's saved state, so field names are a file format.
//
// Units: times are seconds (double) unless a field says otherwise; integers are 64-bit signed.
// URLs are held as their absolute strings ("file:///Volumes/Media/A%20B.mov").
namespace vantrel::FCPXMLParser {

using Bytes = std::vector<std::uint8_t>;

// The format of the dropped project's sequence.
struct ProjectFormat {
    std::string name;           // the video format resource's name, as the document gives it
    std::string frameDuration;  // one frame as an FCPXML time text, such as "1001/30000s"
    std::int64_t width = 0;     // pixels
    std::int64_t height = 0;    // pixels
    double sequenceDuration = 0;
    std::optional<double> tcStart;  // the sequence's timecode start; absent when the document gives none
    // The sequence's timecode format: "DF" (drop frame) or "NDF"; absent when the document gives none.
    std::optional<std::string> tcFormat;

    // Frames per second from frameDuration ("1001/30000s" gives 29.97...). Nothing when the text is
    // empty, its numerator is not above 0, or the rate is not finite. A plain duration without "/"
    // ("1s") is seconds per frame.
    std::optional<double> framesPerSecond() const;
    // "29.97 fps", "25 fps", or "" without a rate.
    std::string frameRateLabel() const;
    // A timecode for a time on the project timeline: "s:ff", "m:ss:ff" or "h:mm:ss:ff", counting
    // frames at the rate rounded to whole frames per second. A drop-frame sequence ("DF") at 29.97 or
    // 59.94 fps counts as the editing host does: frame numbers 0 and 1 (0 to 3 at 59.94) are skipped
    // at the start of every minute but each tenth, and ";" stands before the frames. Without a rate
    // of at least half a frame per second, or for a time whose frame count does not fit, "12.50s".
    std::string timecodeString(double seconds) const;
};

// One top-level item of a dropped document.
struct DropItem {
    std::string name;
    std::string kind;  // the item's element name, such as "project"
    std::int64_t dialogueCount = 0;
};

// One volume keyframe: its time as the document writes it, and the gain in decibels.
struct VolumePoint {
    double time = 0;
    double dB = 0;
};

// One fade: its length and its curve as the document names it ("linear" when unnamed).
struct FadeSpec {
    double duration = 0;
    std::string type;
};

// The audio mix of the compound clip that encloses a clip.
struct OuterCompound {
    std::optional<std::vector<VolumePoint>> volumeCurve;
    std::optional<FadeSpec> fadeIn;
    std::optional<FadeSpec> fadeOut;
    double offsetInCompound = 0;  // the clip's main-timeline start minus the compound's start there
    double compoundDuration = 0;  // the compound's length
};

// One Audio Unit effect of a clip, named by its component codes.
struct AudioFilter {
    // One parameter value that the document sets.
    struct ParamOverride {
        struct Keyframe {
            double time = 0;  // as the document writes it
            float value = 0;
        };

        std::uint32_t key = 0;  // the Audio Unit parameter id
        float value = 0;        // the static value, or the earliest keyframe's
        std::optional<std::vector<Keyframe>> keyframes;  // sorted by time; absent for a static value
    };

    std::uint32_t auType = 0;  // four-character codes as big-endian numbers
    std::uint32_t auSubtype = 0;
    std::uint32_t auManufacturer = 0;
    std::string name;
    std::optional<Bytes> effectState;  // the saved state blob as the document carried it
    std::vector<ParamOverride> paramOverrides;
};

// A point of a retimed clip: a time on the main timeline and the source time it plays there.
struct RetimePoint {
    double timeline = 0;
    double source = 0;
};

// One clip on the project's timeline whose audio can be played, analysed or transcribed.
struct AudioClip {
    // The file to read for a clip. When isSecurityScoped is true, the holder ends the access once.
    struct ResolvedURL {
        std::string url;
        bool isSecurityScoped = false;
    };

    std::string name;
    double start = 0;           // where the used part begins on the main timeline
    double end = 0;             // where it ends there
    double sourceStart = 0;     // where the used range begins in the media, from the media's own start
    double sourceDuration = 0;  // length of the used range
    // How a clip that does not play its media at normal speed (retimed, or conformed from another
    // frame rate) runs through its source: points from (start, sourceStart) to (end, sourceStart +
    // sourceDuration), rising in both times, with time running evenly between neighbours. Absent
    // for a clip played at normal speed, whose source range is as long as its place on the timeline.
    std::optional<std::vector<RetimePoint>> retiming;
    std::optional<std::string> url;
    std::optional<Bytes> bookmark;
    bool isCompound = false;  // read inside a compound or multicam clip
    std::optional<std::vector<VolumePoint>> volumeCurve;
    BoxedOptional<FadeSpec> fadeIn;  // boxed, as below
    BoxedOptional<FadeSpec> fadeOut;
    std::optional<std::vector<AudioFilter>> auFilters;  // own effects, then the enclosing compounds'
    std::optional<std::vector<std::int64_t>> sourceChannels;  // 1-based; absent means the media's default
    std::optional<std::vector<std::string>> unhandledAdjustments;  // sorted; absent when there are none
    BoxedOptional<OuterCompound> outer;  // boxed: most clips have none, and lists of clips stay compact
    std::optional<std::string> role;

    // The time on the main timeline where the source time plays, and the reverse, through the
    // retiming when there is one. Times outside the used range carry on at the nearest end's speed.
    double timelineTime(double sourceSeconds) const;
    double sourceTime(double timelineSeconds) const;

    // The media to open. Security-scoped bookmarks do not exist on this platform, so a bookmark
    // never resolves and the URL is used, never scoped. Throws FCPXMLError(fileNotFound) when the
    // clip has no URL.
    ResolvedURL resolveURL() const;

    // The identity of everything that shapes the processed sound: source range, volume curve,
    // fades, effects and channels ("#12.5+3.0/curve=.../fade=...-.../filters=.../ch=...").
    std::string mixFingerprint() const;

    // The media's URL (or the clip's name without one) followed by mixFingerprint(), in Unicode
    // Normalization Form C, so keys of canonically equivalent names compare and hash equal as plain
    // strings. The audio caches and the tool model key clips by it.
    std::string cacheKey() const;
};

// An Audio Unit effect resource of the document.
struct AudioEffectResource {
    std::uint32_t auType = 0;
    std::uint32_t auSubtype = 0;
    std::uint32_t auManufacturer = 0;
    std::string name;
};

// A media asset of the document.
struct AssetResource {
    std::string url;
    std::optional<Bytes> bookmark;
    double mediaStart = 0;  // the asset's own start, which source starts are measured from
    bool hasAudio = false;
};

// What the timeline walk carries into a compound or multicam clip: where its visible window lies on
// the main timeline and on the inner timeline, and the enclosing clips' mix.
struct CompoundContext {
    double mainOffset = 0;     // where the visible window begins on the main timeline
    double internalStart = 0;  // the window on the inner timeline, relative to tcStart
    double internalEnd = 0;
    double tcStart = 0;  // the inner timeline's timecode start
    std::optional<std::vector<VolumePoint>> outerVolumeCurve;
    std::optional<std::vector<AudioFilter>> outerAuFilters;
    std::optional<FadeSpec> outerFadeIn;
    std::optional<FadeSpec> outerFadeOut;
    // Where the clip that owns the outer mix starts on the main timeline, and its length. They
    // equal mainOffset and the window's length, except in a compound nested in another, whose
    // window may be cut by the enclosing one while its mix still runs from its own start.
    double mixStart = 0;
    double mixDuration = 0;

    // The enclosing mix for a clip starting at clipStart on the main timeline; nothing when the
    // context has neither volume points nor a fade.
    std::optional<OuterCompound> outerCompound(double clipStart) const;
};

// A clip's source channel numbers as text, for keys and logs: "default" without a list, else the
// numbers joined with ",".
std::string sourceChannelsText(const std::optional<std::vector<std::int64_t>>& channels);

}  // namespace vantrel::FCPXMLParser
