#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include "Platform/Media/AudioPCMBuffer.hpp"
#include "Platform/Media/TemporaryFileLease.hpp"
#include "Vantrel_Quen_FCP/FCPXML/FCPXMLClipModel.hpp"

namespace vantrel {

// Turns the user's clip selection into the audio files the speech engines read, in two stages:
//  - planning (buildSegments): clips on the same media with the same channel selection are grouped,
//    and their used source ranges merged where they overlap or lie within 5 seconds of each other;
//  - preparation (extractAudio): each merged stretch is read, each clip's volume keyframes and fades
//    (and those of its enclosing compound clip) are applied, the result becomes 16 kHz mono, a
//    stretch shorter than 3 seconds gets leading silence, and it is written as a temporary WAV file.
//
// Time bases: source time is seconds in the media file (the clip's sourceStart axis); clip time is
// source time minus the clip's sourceStart; compound time is clip time plus the enclosing
// compound's offsetInCompound; segment-file time is paddingDuration + (source time − range.start).
//
// Planning, the clip mix and cleanup are pure and thread-free; extractAudio runs on any one
// thread, normally a background task, and never touches shared state.
struct AudioPreparer {
    AudioPreparer() = delete;

    // One stretch of source time, in seconds.
    struct SourceRange {
        double start = 0;
        double end = 0;
        bool operator==(const SourceRange&) const = default;
    };

    // Ties one selected clip to the segment that holds its audio.
    struct ClipMapping {
        std::int64_t clipIndex = 0;     // index into the clip list given to buildSegments
        double offsetInSegment = 0;     // clip's sourceStart − segment's range.start
        double clipSourceStart = 0;     // source time
        double clipSourceDuration = 0;  // seconds
        std::optional<std::vector<FCPXMLParser::VolumePoint>> volumeCurve;  // times are source time
        std::optional<FCPXMLParser::FadeSpec> fadeIn;
        std::optional<FCPXMLParser::FadeSpec> fadeOut;
        std::optional<FCPXMLParser::OuterCompound> outer;  // its curve times are compound time
    };

    // One planned stretch of one source file; location, name and channels are the group's first clip's.
    struct ProcessingSegment {
        std::optional<std::string> sourceURL;  // the URL's absolute string
        std::optional<FCPXMLParser::Bytes> bookmark;
        std::string sourceName;  // the clip's name, not the file's
        SourceRange range;
        std::vector<ClipMapping> clipMappings;                    // by ascending source start
        std::optional<std::vector<std::int64_t>> sourceChannels;  // 1-based; nothing for none
    };

    // One prepared file: 32-bit float, mono, 16 kHz, holding paddingDuration seconds of silence and
    // then the mixed audio of range. A time w in it is the source time w − paddingDuration +
    // range.start. The caller owns the file and removes it with cleanup().
    struct PreparedSegment {
        std::filesystem::path tempFileURL;
        std::string sourceName;
        SourceRange range;
        std::vector<ClipMapping> clipMappings;
        double paddingDuration = 0;  // 0 when the stretch lasts 3 seconds or more
        // Keeps other instances' temporary-file sweeps off the file while any copy of the segment
        // lives; none for a segment made elsewhere.
        std::shared_ptr<const TemporaryFileLease> lease;
    };

    // A segment left out because its media is missing or cannot be read: the clips it held and the
    // error (MediaError, TranscriptionError, as raised for that source).
    struct SegmentFailure {
        std::vector<std::int64_t> clipIndices;
        std::string sourceName;
        std::exception_ptr error;
    };

    // Plans the segments of the selected clips. Indices outside the list are ignored; an empty
    // selection gives no segments. Segments of one source come in ascending order; the order of
    // sources follows their first selected clip.
    static std::vector<ProcessingSegment> buildSegments(const std::vector<FCPXMLParser::AudioClip>& clips,
                                                        const std::set<std::int64_t>& selected);

    // Prepares the segments in order and returns the files made, without the segments skipped.
    // A segment is skipped, and the run goes on, when its stretch is empty (the "buffer alloc
    // failed" line is printed) or when its media is missing or unreadable: no location, no such
    // file, not a media file, no audio track, none of its channels. Such a failure is printed,
    // appended to `failures` when given, and, when every segment of the run failed so, the first
    // failure's error is thrown. Any other error (writing the segment file, converting, a stop
    // request, noticed before each segment and inside extraction) ends the run: the files made so
    // far are removed and the error is thrown (CancellationError for a stop).
    static std::vector<PreparedSegment> extractAudio(const std::vector<ProcessingSegment>& segments,
                                                     std::stop_token stop = {},
                                                     std::vector<SegmentFailure>* failures = nullptr);

    // Applies each mapping's volume curve and fades, and its enclosing compound's, to the buffer in
    // place. `startTime` is the source time of the buffer's first frame; `sampleRate` its frames
    // per second. Frames outside every mapping keep their level. Never fails.
    static void applyClipMix(AudioPCMBuffer& buffer, const std::vector<ClipMapping>& mappings, double startTime,
                             double sampleRate);

    // Removes each segment's file; errors are ignored.
    static void cleanup(const std::vector<PreparedSegment>& segments);
};

}  // namespace vantrel
