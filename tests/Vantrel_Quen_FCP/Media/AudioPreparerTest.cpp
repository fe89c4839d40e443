/*
 * Follows clips on their way to 16 kHz mono segment files and checks each stage by itself and then
 * the whole. Planning tests pass clips to buildSegments, which groups them into stretches of
 * source media; mix tests run applyClipMix on tiny buffers whose gains can be worked out by hand;
 * file tests give segments to extractAudio, read the files back and call cleanup. The file fixture
 * redirects TMPDIR to a folder of its own, so leftovers can be counted. Several tests also read
 * the console lines, which show the road a segment took.
 */
#include "Vantrel_Quen_FCP/Media/AudioPreparer.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>

#include "Platform/Foundation/TaskCancellation.hpp"
#include "Platform/Media/AudioFileReader.hpp"
#include "Platform/Media/MediaError.hpp"
#include "Platform/Media/TemporaryDirectory.hpp"
#include "Platform/Media/TemporaryFileLease.hpp"
#include "Vantrel_Quen_FCP/Media/AssetAudioExtractor.hpp"
#include "tests/Platform/Media/MediaFixtures.hpp"
#include "tests/Support/TemporaryFolder.hpp"
#include "tests/Vantrel_Quen_FCP/ConsoleCapture.hpp"

namespace vantrel {
namespace {

using FCPXMLParser::AudioClip;
using FCPXMLParser::FadeSpec;
using FCPXMLParser::OuterCompound;
using FCPXMLParser::VolumePoint;
using testing::ConsoleCapture;
using testing::ScopedEnvironment;
using testing::TemporaryFolder;
using Channels = std::optional<std::vector<std::int64_t>>;

// Percent-encodes each byte outside the listed set, so "take one.wav" ends in "take%20one.wav". An
// absolute path brings its own leading slash, which gives the three slashes of a file URL with an
// empty host.
std::string fileURL(const std::filesystem::path& path) {
    std::string url = "file://";
    // Must be unsigned: isalnum is undefined for negative values, and a byte of 0x80 or more held
    // in a signed char would print as more than two hex digits.
    for (const unsigned char c : path.string()) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            url += char(c);
        } else {
            // Room for the percent sign, two hex digits and the closing null.
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            url += escaped;
        }
    }
    return url;
}

// Without a URL the clip has no file and is grouped by its name; without channels it asks for the
// media's own channels, which is not the same as an empty list.
AudioClip makeClip(std::string name, double sourceStart, double sourceDuration,
                   std::optional<std::string> url = std::nullopt, Channels channels = std::nullopt) {
    AudioClip clip;
    clip.name = std::move(name);
    clip.sourceStart = sourceStart;
    clip.sourceDuration = sourceDuration;
    clip.url = std::move(url);
    clip.sourceChannels = std::move(channels);
    return clip;
}

// The parts of a segment that the planning cases compare: its source range and the indices of its
// clips, in mapping order.
struct Planned {
    AudioPreparer::SourceRange range;
    std::vector<std::int64_t> clips;
};

std::vector<Planned> planned(const std::vector<AudioPreparer::ProcessingSegment>& segments) {
    std::vector<Planned> result;
    for (const auto& segment : segments) {
        Planned p{segment.range, {}};
        for (const auto& mapping : segment.clipMappings) {
            p.clips.push_back(mapping.clipIndex);
        }
        result.push_back(p);
    }
    return result;
}

bool operator==(const Planned& a, const Planned& b) {
    return a.range == b.range && a.clips == b.clips;
}
// GoogleTest finds this by argument-dependent lookup and uses it to show a range and its clips
// when a matcher fails, instead of raw bytes.
void PrintTo(const Planned& p, std::ostream* out) {
    *out << p.range.start << ".." << p.range.end << " clips " << ::testing::PrintToString(p.clips);
}

TEST(AudioPreparerPlanning, MergesClipsOfOneSourceAndChannelSelection) {
    const std::string a = "file:///media/a.wav";
    const std::string b = "file:///media/b.wav";
    struct Case {
        const char* name;
        std::vector<AudioClip> clips;
        std::set<std::int64_t> selected;
        std::vector<Planned> expected;
    };
    // Ranges are written as start and end, while makeClip takes start and duration: {15, 5} ends
    // at 20. Clips of one source merge when the gap from the end so far to the next start is at
    // most 5 s, so 10 to 15 joins and 10 to 15.5 does not. The end so far is the furthest one
    // seen: a clip 4..6 inside 0..10 must leave the end at 10.
    const Case cases[] = {
        {"nothing selected", {makeClip("A", 0, 10, a)}, {}, {}},
        {"indices outside the list", {makeClip("A", 0, 10, a)}, {-1, 0, 1, 7}, {{{0, 10}, {0}}}},
        {"a gap of exactly 5 s merges",
         {makeClip("A", 0, 10, a), makeClip("A2", 15, 5, a)},
         {0, 1},
         {{{0, 20}, {0, 1}}}},
        {"a gap of 5.5 s does not",
         {makeClip("A", 0, 10, a), makeClip("A2", 15.5, 4.5, a)},
         {0, 1},
         {{{0, 10}, {0}}, {{15.5, 20}, {1}}}},
        {"overlapping clips, the later inside the earlier",
         {makeClip("A", 0, 10, a), makeClip("A2", 4, 2, a)},
         {0, 1},
         {{{0, 10}, {0, 1}}}},
        {"sorted by source start, not index",
         {makeClip("late", 30, 2, a), makeClip("early", 1, 2, a), makeClip("middle", 4, 1, a)},
         {0, 1, 2},
         {{{1, 5}, {1, 2}}, {{30, 32}, {0}}}},
        {"other file, other segment",
         {makeClip("A", 0, 10, a), makeClip("B", 2, 3, b)},
         {0, 1},
         {{{0, 10}, {0}}, {{2, 5}, {1}}}},
        {"different channel selections never share",
         {makeClip("A", 0, 10, a, Channels{{1}}), makeClip("A", 0, 10, a, Channels{{2}}), makeClip("A", 0, 10, a),
          makeClip("A", 0, 10, a, Channels{{1, 2}})},
         {0, 1, 2, 3},
         {{{0, 10}, {0}}, {{0, 10}, {1}}, {{0, 10}, {2}}, {{0, 10}, {3}}}},
        {"without a URL the name is the source",
         {makeClip("same", 0, 1), makeClip("same", 2, 1), makeClip("other", 0, 1)},
         {0, 1, 2},
         {{{0, 3}, {0, 1}}, {{0, 1}, {2}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Segments may come in any order, since grouping by source promises none here. The clips
        // inside a segment are compared as a vector, so their order by source start does count.
        EXPECT_THAT(planned(AudioPreparer::buildSegments(c.clips, c.selected)),
                    ::testing::UnorderedElementsAreArray(c.expected));
    }
}

TEST(AudioPreparerPlanning, SegmentCarriesTheFirstClipsSourceAndEachClipsMix) {
    // Comes first in the clip list but starts later in the source, at 4 s against 0 s. This
    // separates two orders: the segment takes its name and bookmark from the first clip by index,
    // while the mappings are sorted by source start.
    AudioClip first = makeClip("Interview", 4, 2, "file:///media/a.wav", Channels{{1, 2}});
    first.bookmark = FCPXMLParser::Bytes{1, 2, 3};
    AudioClip second = makeClip("Interview 2", 0, 10, "file:///media/a.wav", Channels{{1, 2}});
    second.name = "Other name";
    second.volumeCurve = std::vector<VolumePoint>{{1, -3}};
    second.fadeIn = FadeSpec{0.5, "easeIn"};
    // The values are, in order, the compound's volume curve, its fade-in, its fade-out, where the
    // clip starts within the compound, and how long the compound lasts.
    second.outer = OuterCompound{std::nullopt, std::nullopt, FadeSpec{1, "linear"}, 2, 20};

    const auto segments = AudioPreparer::buildSegments({first, second}, {0, 1});
    ASSERT_EQ(segments.size(), 1u);
    const auto& segment = segments[0];
    EXPECT_EQ(segment.sourceURL, "file:///media/a.wav");
    EXPECT_EQ(segment.bookmark, first.bookmark);
    EXPECT_EQ(segment.sourceName, "Interview");
    EXPECT_EQ(segment.sourceChannels, first.sourceChannels);
    EXPECT_EQ(segment.range, (AudioPreparer::SourceRange{0, 10}));
    ASSERT_EQ(segment.clipMappings.size(), 2u);
    const auto& byStart = segment.clipMappings[0];
    EXPECT_EQ(byStart.clipIndex, 1);
    EXPECT_EQ(byStart.offsetInSegment, 0);
    EXPECT_EQ(byStart.volumeCurve->front().dB, -3);
    EXPECT_EQ(byStart.fadeIn->type, "easeIn");
    EXPECT_EQ(byStart.outer->compoundDuration, 20);
    const auto& later = segment.clipMappings[1];
    EXPECT_EQ(later.clipIndex, 0);
    // The offset is the clip's start less the segment's: 4 - 0 = 4.
    EXPECT_EQ(later.offsetInSegment, 4);
    EXPECT_EQ(later.clipSourceStart, 4);
    EXPECT_EQ(later.clipSourceDuration, 2);
}

// A buffer of ones at 10 frames per second, starting at source time `start`.
AudioPCMBuffer ones(std::uint32_t frames, std::uint32_t channels = 1) {
    auto buffer = AudioPCMBuffer::make({10, channels}, frames);
    buffer->setFrameLength(frames);
    for (std::uint32_t c = 0; c < channels; ++c) {
        std::fill_n(buffer->channelData(c), frames, 1.0f);
    }
    // Dereferencing gives an lvalue, so the move must be spelled out to hand over the buffer.
    return std::move(*buffer);
}

// Sets the two times that decide which frames a clip covers; curves, fades and the compound stay
// unset, which means no gain change until a case adds them.
AudioPreparer::ClipMapping mapping(double sourceStart, double duration) {
    AudioPreparer::ClipMapping m;
    m.clipSourceStart = sourceStart;
    m.clipSourceDuration = duration;
    return m;
}

TEST(AudioPreparerMix, GainsFollowCurvesFadesAndTheEnclosingCompound) {
    // Buffers of ones at 10 frames per second from source time 10 s: frame j is at 10 + j / 10 s.
    struct Case {
        const char* name;
        AudioPreparer::ClipMapping mapping;
        std::uint32_t frame;
        float expected;
    };
    // Takes the mapping by value, so each case changes a copy and the shared clip stays as it is.
    auto with = [](AudioPreparer::ClipMapping m, auto change) {
        change(m);
        return m;
    };
    const auto clip = mapping(10, 4);  // source 10 s .. 14 s, frames 0 .. 39
    // Decibels become a factor by 10^(dB / 20): -20 dB gives 0.1. Keyframe times of a clip are
    // source times, so 10 is the clip's first frame here. Fades run from the clip's own edges, and
    // a compound's curve and fades run on the compound's time.
    const Case cases[] = {
        {"one keyframe at -6 dB",
         with(clip,
              [](auto& m) {
                  // A lone keyframe holds for the whole clip though its time, 0 s, lies well
                  // before the clip: 10^(-6 / 20) = 0.5011872.
                  m.volumeCurve = std::vector<VolumePoint>{{0, -6}};
              }),
         5, 0.5011872f},
        {"between keyframes, interpolated in dB",
         with(clip,
              [](auto& m) {
                  // Frame 10 is at 11 s, half way from 0 to -20 dB, so -10 dB or 0.3162278.
                  // Interpolating the factors instead would give (1 + 0.1) / 2 = 0.55.
                  m.volumeCurve = std::vector<VolumePoint>{{10, 0}, {12, -20}};
              }),
         10, 0.3162278f},
        {"before the first keyframe",
         with(clip,
              [](auto& m) {
                  // Frame 0 is at 10 s, a second ahead of the first keyframe, whose -20 dB is held
                  // backwards rather than extended along the slope.
                  m.volumeCurve = std::vector<VolumePoint>{{11, -20}, {12, 0}};
              }),
         0, 0.1f},
        {"after the last keyframe",
         with(clip,
              [](auto& m) {
                  m.volumeCurve = std::vector<VolumePoint>{{10, 0}, {11, -20}};
              }),
         30, 0.1f},
        {"on a keyframe",
         with(clip,
              [](auto& m) {
                  // Frame 10 falls exactly on the middle keyframe at 11 s, so both neighbouring
                  // spans must agree on -20 dB.
                  m.volumeCurve = std::vector<VolumePoint>{{10, 0}, {11, -20}, {13, 0}};
              }),
         10, 0.1f},
        {"easeIn fade-in half way",
         with(clip,
              [](auto& m) {
                  // Frame 5 is 0.5 s into a fade of 1 s. The expected 0.25 is 0.5 squared; easeOut
                  // mirrors it with 1 - 0.5 squared = 0.75.
                  m.fadeIn = FadeSpec{1, "easeIn"};
              }),
         5, 0.25f},
        {"easeOut fade-in half way",
         with(clip,
              [](auto& m) {
                  m.fadeIn = FadeSpec{1, "easeOut"};
              }),
         5, 0.75f},
        {"easeInOut fade-in half way",
         with(clip,
              [](auto& m) {
                  m.fadeIn = FadeSpec{1, "easeInOut"};
              }),
         5, 0.5f},
        {"linear fade-in half way",
         with(clip,
              [](auto& m) {
                  m.fadeIn = FadeSpec{1, "linear"};
              }),
         5, 0.5f},
        {"unknown shape is linear",
         with(clip,
              [](auto& m) {
                  // Read at progress 0.2, where the shapes are far apart: linear gives 0.2, while
                  // squaring would give 0.04.
                  m.fadeIn = FadeSpec{1, "wobble"};
              }),
         2, 0.2f},
        {"fade-in over",
         with(clip,
              [](auto& m) {
                  m.fadeIn = FadeSpec{1, "linear"};
              }),
         15, 1.0f},
        {"zero-length fade does nothing",
         with(clip,
              [](auto& m) {
                  // Progress through a fade is elapsed time over its length, which has no value
                  // for a length of zero. The first frame must keep full level.
                  m.fadeIn = FadeSpec{0, "linear"};
              }),
         0, 1.0f},
        {"linear fade-out, a quarter left",
         with(clip,
              [](auto& m) {
                  // The clip ends at 14 s and frame 35 is at 13.5 s, so 0.5 s of the 2 s fade is
                  // left: 0.25.
                  m.fadeOut = FadeSpec{2, "linear"};
              }),
         35, 0.25f},
        {"fade-out and keyframe multiply",
         with(clip,
              [](auto& m) {
                  m.fadeOut = FadeSpec{2, "linear"};
                  m.volumeCurve = std::vector<VolumePoint>{{0, -6}};
              }),
         35, 0.25f * 0.5011872f},
        {"compound keyframes at compound time",
         with(clip,
              [](auto& m) {
                  // The clip starts 5 s into the compound and frame 10 is 1 s into the clip, so
                  // the curve is read at 6 s, half way between its keyframes: -10 dB. Reading it
                  // at source time 11 s would give -20 dB.
                  m.outer = OuterCompound{std::vector<VolumePoint>{{5, 0}, {7, -20}}, {}, {}, 5, 30};
              }),
         10, 0.3162278f},
        {"compound fade-out covers the clip's end",
         with(clip,
              [](auto& m) {
                  m.fadeOut = FadeSpec{2, "linear"};
                  // The clip starts 0.5 s into a compound of 5 s. Frame 35 is 3.5 s into the clip
                  // and 4 s into the compound, with 1 s of the 2 s fade left, a factor of 0.5. The
                  // clip's own fade gives 0.25, and the two multiply.
                  m.outer = OuterCompound{std::nullopt, std::nullopt, FadeSpec{2, "linear"}, 0.5, 5};
              }),
         35, 0.25f * 0.5f},
        {"constant gain: clip and compound keyframe add in dB",
         with(clip,
              [](auto& m) {
                  m.volumeCurve = std::vector<VolumePoint>{{0, -3}};
                  // Adding decibels equals multiplying factors: -3 and -3 make -6 dB, or
                  // 0.5011872.
                  m.outer = OuterCompound{std::vector<VolumePoint>{{0, -3}}, {}, {}, 0, 10};
              }),
         20, 0.5011872f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AudioPCMBuffer buffer = ones(40, 2);
        // The last two arguments are the source time of the buffer's first frame and its frame
        // rate. With 10 and 10, frame j stands for 10 + j / 10 s.
        AudioPreparer::applyClipMix(buffer, {c.mapping}, 10, 10);
        EXPECT_NEAR(buffer.channelData(0)[c.frame], c.expected, 2e-6);
        // Exact equality: one gain per frame must be used for both channels.
        EXPECT_EQ(buffer.channelData(1)[c.frame], buffer.channelData(0)[c.frame]);
    }
}

TEST(AudioPreparerMix, LeavesUnmixedAudioBitIdentical) {
    // Four ways to change nothing: a curve at 0 dB, no curve, a curve without keyframes, and a
    // clip whose time lies outside the buffer. An empty curve must also not be asked for its first
    // keyframe.
    AudioPreparer::ClipMapping zeroDB = mapping(10, 1);
    zeroDB.volumeCurve = std::vector<VolumePoint>{{0, 0}};
    AudioPreparer::ClipMapping nothing = mapping(10, 1);
    AudioPreparer::ClipMapping emptyCurve = mapping(10, 1);
    emptyCurve.volumeCurve = std::vector<VolumePoint>{};
    AudioPreparer::ClipMapping elsewhere = mapping(50, 1);  // beyond the buffer
    // At -40 dB, a clip wrongly pulled into the buffer's range would cut samples to a hundredth
    // and show at once.
    elsewhere.volumeCurve = std::vector<VolumePoint>{{0, -40}};

    auto buffer = AudioPCMBuffer::make({10, 1}, 30);
    buffer->setFrameLength(30);
    for (std::uint32_t i = 0; i < 30; ++i) {
        buffer->channelData(0)[i] = 0.1f * float(i) + 0.013f;
    }
    const std::vector<float> before(buffer->channelData(0), buffer->channelData(0) + 30);
    // The buffer starts at 9 s and holds 3 s, so the clips at 10 s cover frames 10 to 19 and the
    // one at 50 s lies far past its end.
    AudioPreparer::applyClipMix(*buffer, {zeroDB, nothing, emptyCurve, elsewhere}, 9, 10);
    EXPECT_EQ(std::vector<float>(buffer->channelData(0), buffer->channelData(0) + 30), before);
}

TEST(AudioPreparerMix, TouchesOnlyEachClipsOwnFrames) {
    // Two clips merged into one stretch 0..3 s with a gap between them; each at -20 dB.
    AudioPreparer::ClipMapping first = mapping(0, 1);
    first.volumeCurve = std::vector<VolumePoint>{{0, -20}};
    AudioPreparer::ClipMapping second = mapping(2, 1);
    second.volumeCurve = std::vector<VolumePoint>{{0, -20}};
    AudioPCMBuffer buffer = ones(30);
    AudioPreparer::applyClipMix(buffer, {first, second}, 0, 10);
    for (std::uint32_t j = 0; j < 30; ++j) {
        // A clip's end is exclusive: frame 10, at 1.0 s, already belongs to the gap, while frame
        // 20, at 2.0 s, is the first of the second clip. The gap must stay at 1.0 although it lies
        // in the same buffer.
        const bool inClip = j < 10 || j >= 20;
        EXPECT_NEAR(buffer.channelData(0)[j], inClip ? 0.1f : 1.0f, 1e-6) << "frame " << j;
    }
}

// Keeps source media and prepared output in separate folders, so listing the temporary directory
// shows what a run left behind and not the test's own input.
class AudioPreparerFiles : public ::testing::Test {
protected:
    std::vector<std::filesystem::path> temporaryFiles() const {
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::directory_iterator(temporaryDirectory())) {
            files.push_back(entry.path());
        }
        return files;
    }

    // A 16 kHz mono file whose sample i is its own index, scaled: nothing can move unnoticed.
    std::filesystem::path indexedMono(const std::string& name, std::int64_t frames) {
        const auto path = media_ / name;
        // Neighbouring samples differ by about 1e-5. Tests build the expected value with the same
        // float expression, which is why they can ask for equality.
        testing::writeWav(path, {16000, 1}, frames, [](std::uint32_t, std::int64_t i) { return float(i) * 1e-5f; });
        return path;
    }

    TemporaryFolder media_;
    TemporaryFolder scratch_;
    // Its initialiser reads scratch_, so it has to be declared after that member.
    ScopedEnvironment tmp_{"TMPDIR", scratch_.path().string()};
};

TEST_F(AudioPreparerFiles, ShortStretchGetsLeadingSilence) {
    // The space in the name takes the path through percent-encoding and back, so a URL used
    // without decoding would not find the file.
    const auto url = fileURL(indexedMono("take one.wav", 5 * 16000));
    struct Case {
        const char* name;
        double start;
        double duration;
        double padding;
        std::int64_t silentFrames;
        std::int64_t audioFrames;
        std::int64_t firstSourceFrame;
    };
    // Stretches shorter than 3 s are filled up to it: 3 - 1.2 = 1.8 s, or 28800 silent frames,
    // then 19200 of audio, 48000 in total. At exactly 3 s nothing is added. That case starts at 1
    // s, so its first sample is source frame 16000.
    const Case cases[] = {
        {"1.2 s", 0, 1.2, 1.8, 28800, 19200, 0},
        {"exactly 3 s", 1, 3, 0, 0, 48000, 16000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto segments = AudioPreparer::buildSegments({makeClip("Take", c.start, c.duration, url)}, {0});
        const auto prepared = AudioPreparer::extractAudio(segments);
        ASSERT_EQ(prepared.size(), 1u);
        EXPECT_NEAR(prepared[0].paddingDuration, c.padding, 1e-12);
        EXPECT_EQ(prepared[0].sourceName, "Take");
        EXPECT_EQ(prepared[0].tempFileURL.parent_path(), temporaryDirectory());
        EXPECT_TRUE(prepared[0].tempFileURL.filename().string().starts_with("qv_segment_"));
        // Another instance's start-up sweep leaves the file alone while the segment is held.
        EXPECT_FALSE(TemporaryFileLease::removeIfUnheld(prepared[0].tempFileURL));

        AudioFileReader reader(prepared[0].tempFileURL);
        EXPECT_EQ(reader.processingFormat(), (AudioFormat{16000, 1}));
        const std::vector<float> samples = testing::readChannel(prepared[0].tempFileURL);
        ASSERT_EQ(std::int64_t(samples.size()), c.silentFrames + c.audioFrames);
        for (std::int64_t i = 0; i < c.silentFrames; ++i) {
            ASSERT_EQ(samples[i], 0.0f) << i;
        }
        for (std::int64_t i = 0; i < c.audioFrames; ++i) {
            // The silence comes first, so audio sample i sits at silentFrames + i. Anyone turning
            // positions in the file into source times has to take the padding off.
            ASSERT_EQ(samples[c.silentFrames + i], float(c.firstSourceFrame + i) * 1e-5f) << i;
        }
        // Removes the files while the segments are still held; the path stays readable in
        // prepared, so its absence can be checked.
        AudioPreparer::cleanup(prepared);
        EXPECT_FALSE(std::filesystem::exists(prepared[0].tempFileURL));
    }
}

TEST_F(AudioPreparerFiles, AppliesTheMixAndKeepsTheGapBetweenClips) {
    const auto url = fileURL(indexedMono("mix.wav", 10 * 16000));
    // Quiet covers 1..3 s and Plain 5..7 s. The gap of 2 s is short enough to merge, so one file
    // holds 1..7 s with the gap's audio left in, and clip positions in the file match the source.
    AudioClip quiet = makeClip("Quiet", 1, 2, url);
    quiet.volumeCurve = std::vector<VolumePoint>{{0, -6}};
    AudioClip plain = makeClip("Plain", 5, 2, url);
    const auto prepared = AudioPreparer::extractAudio(AudioPreparer::buildSegments({quiet, plain}, {0, 1}));
    ASSERT_EQ(prepared.size(), 1u);
    EXPECT_EQ(prepared[0].range, (AudioPreparer::SourceRange{1, 7}));
    EXPECT_EQ(prepared[0].paddingDuration, 0);
    const std::vector<float> samples = testing::readChannel(prepared[0].tempFileURL);
    ASSERT_EQ(samples.size(), 6u * 16000);
    const float gain = 0.50118721f;
    // File sample n is source frame 16000 + n, as the segment starts at 1 s. Sample 100 lies in
    // the quiet clip, and the product is compared exactly, so the gain must be applied in float to
    // the unconverted sample.
    EXPECT_EQ(samples[100], float(16000 + 100) * 1e-5f * gain);
    EXPECT_EQ(samples[3 * 16000], float(4 * 16000) * 1e-5f);  // the gap: untouched
    EXPECT_EQ(samples[5 * 16000], float(6 * 16000) * 1e-5f);  // the plain clip: untouched
    AudioPreparer::cleanup(prepared);
}

TEST_F(AudioPreparerFiles, ReadsWavDirectlyAndMoviesThroughExtraction) {
    // Left at 0.4, right at 0.2: the level of the segment tells which channels it was made from.
    const auto wav = media_ / "stereo.wav";
    // Averaging both channels gives (0.4 + 0.2) / 2 = 0.3 and the right one alone 0.2, so dropping
    // or swapping a channel changes the level.
    testing::writeWav(wav, {48000, 2}, 4 * 48000, [](std::uint32_t c, std::int64_t) { return c == 0 ? 0.4f : 0.2f; });
    const auto mov = media_ / "stereo.mov";
    ASSERT_TRUE(testing::encodeWithFFmpeg(wav, mov, {"-c:a", "pcm_f32le"}));
    // 5.1 with the dialogue in the centre channel alone, as films are mixed.
    const auto surroundWav = media_ / "surround.wav";
    // Index 2 is the centre in WAV channel order. Averaged over six channels its 0.6 becomes 0.1;
    // keeping just the first two channels would give silence.
    testing::writeWav(surroundWav, {48000, 6}, 4 * 48000, [](std::uint32_t c, std::int64_t) { return c == 2 ? 0.6f : 0.0f; });
    const auto surround = media_ / "surround.mov";
    ASSERT_TRUE(testing::encodeWithFFmpeg(surroundWav, surround, {"-c:a", "pcm_f32le"}));

    struct Case {
        const char* name;
        std::filesystem::path source;
        Channels channels;
        float level;
        bool extracted;
    };
    // A WAV without a selection is read in place. Choosing channels sends it through extraction,
    // even when the choice names both of them, and the movies here are extracted either way. The
    // level must not depend on the road.
    const Case cases[] = {
        {"wav, no selection: read directly, all channels", wav, std::nullopt, 0.3f, false},
        {"wav, right channel: extracted", wav, Channels{{2}}, 0.2f, true},
        {"wav, both channels: extracted, averaged", wav, Channels{{1, 2}}, 0.3f, true},
        // Without a selection the media's own channels are heard, through either road alike.
        {"mov, no selection: extracted, all channels", mov, std::nullopt, 0.3f, true},
        {"mov, right channel", mov, Channels{{2}}, 0.2f, true},
        {"5.1 mov, no selection: the centre's dialogue is heard", surround, std::nullopt, 0.1f, true},
        {"5.1 wav, no selection: the same", surroundWav, std::nullopt, 0.1f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConsoleCapture console;
        const auto prepared = AudioPreparer::extractAudio(
            AudioPreparer::buildSegments({makeClip("Clip", 0.5, 3, fileURL(c.source), c.channels)}, {0}));
        ASSERT_EQ(prepared.size(), 1u);
        const std::vector<float> samples = testing::readChannel(prepared[0].tempFileURL);
        // Three seconds at 16 kHz, which is also the least length, so no silence shifts the sample
        // read below. It is taken from the middle, clear of what resampling does at the edges.
        ASSERT_NEAR(double(samples.size()), 48000.0, 2.0);
        EXPECT_NEAR(samples[24000], c.level, 1e-4);
        // The road leaves no trace in the result, so it is told from the progress line printed
        // before an extraction.
        const bool extracted = std::any_of(console.lines().begin(), console.lines().end(), [](const std::string& line) {
            return line.find("extracting") != std::string::npos;
        });
        EXPECT_EQ(extracted, c.extracted);
        // The run's extracted files are gone; only the segment remains, until cleanup.
        EXPECT_EQ(temporaryFiles(), std::vector<std::filesystem::path>{prepared[0].tempFileURL});
        AudioPreparer::cleanup(prepared);
        EXPECT_TRUE(temporaryFiles().empty());
    }
}

// What preparing one segment gave when its whole stretch was read, mixed and converted at once:
// the reference the piecewise preparation must match sample for sample.
std::vector<float> preparedAtOnce(const AudioPreparer::ProcessingSegment& segment, const std::filesystem::path& source,
                                  bool extract) {
    std::filesystem::path file = source;
    std::int64_t first = 0;
    std::int64_t count = 0;
    // An extracted file already starts at the segment's start, so it is read whole from frame 0. A
    // source read in place needs its first and last frame worked out from the range.
    if (extract) {
        file = AssetAudioExtractor::extract(source, segment.sourceChannels, segment.range.start,
                                            segment.range.end - segment.range.start);
        count = AudioFileReader(file).length();
    } else {
        AudioFileReader reader(file);
        const double rate = reader.processingFormat().sampleRate;
        first = std::int64_t(std::trunc(rate * segment.range.start));
        // The end is held to the file's length before the start is taken off, so a range running
        // past the media gives fewer frames. The truncation has to match the preparation's, or the
        // two results differ in length.
        count = std::min(reader.length(), std::int64_t(std::trunc(rate * segment.range.end))) - first;
    }
    AudioFileReader reader(file);
    auto buffer = AudioPCMBuffer::make(reader.processingFormat(), std::uint64_t(count));
    reader.setFramePosition(first);
    reader.read(*buffer, std::uint32_t(count));
    if (extract) {
        // Extraction leaves its file to the caller, and the samples are in the buffer by now.
        std::filesystem::remove(file);
    }
    // The mix comes before conversion, at the file's own rate. Converting first would put the gain
    // steps on other frames and give other samples, so a change of order in the preparation breaks
    // the comparison.
    AudioPreparer::applyClipMix(*buffer, segment.clipMappings, segment.range.start, reader.processingFormat().sampleRate);
    const AudioPCMBuffer converted = AssetAudioExtractor::convertTo16kMono(std::move(*buffer));
    const double duration = segment.range.end - segment.range.start;
    // A stretch of 2 s gets (3 - 2) * 16000 = 16000 zeros in front; one of 3 s or more gets none.
    std::vector<float> samples(duration < 3 ? std::size_t(std::trunc((3 - duration) * 16000)) : 0, 0.0f);
    samples.insert(samples.end(), converted.channel(0).begin(), converted.channel(0).end());
    return samples;
}

TEST_F(AudioPreparerFiles, LongStretchesPassInPiecesWithTheSameResult) {
    // Several seconds at 48 kHz span several pieces; the signal changes every sample, so a piece
    // mixed with the wrong frame index or a resampler restarted at a piece boundary shows.
    const auto signal = [](std::uint32_t c, std::int64_t i) {
        // Each channel has its own sine frequency, and a ramp that restarts after 97 frames is
        // laid on top. The sum stays within about 0.5 of zero.
        return 0.4f * float(std::sin(double(i) * (0.031 + 0.007 * c))) + 0.1f * float(i % 97) / 97.0f;
    };
    const auto stereo = media_ / "interview.wav";
    testing::writeWav(stereo, {48000, 2}, 7 * 48000, signal);
    const auto movie = media_ / "interview.mov";
    ASSERT_TRUE(testing::encodeWithFFmpeg(stereo, movie, {"-c:a", "pcm_f32le"}));
    const auto odd = media_ / "odd rate.wav";
    testing::writeWav(odd, {44100, 1}, 6 * 44100, signal);
    const auto engine = indexedMono("engine rate.wav", 5 * 16000);

    // Covers 0.3..3.3 s, and the next clip 3.9..5.7 s. The gap of 0.6 s merges them into one
    // segment of 5.4 s, so the mix has to switch clips and cross a gap within one pass.
    AudioClip curved = makeClip("Curved", 0.3, 3.0);
    curved.volumeCurve = std::vector<VolumePoint>{{0.5, 0}, {2.5, -12}};
    curved.fadeIn = FadeSpec{0.5, "easeIn"};
    curved.fadeOut = FadeSpec{0.7, "linear"};
    AudioClip inCompound = makeClip("In compound", 3.9, 1.8);
    inCompound.volumeCurve = std::vector<VolumePoint>{{0, -6}};
    // The clip occupies 0.25..2.05 s of a compound lasting 2.5 s. The compound's fade-in ends at
    // 0.4 s and its fade-out starts at 1.9 s, so each of them reaches a part of the clip.
    inCompound.outer = OuterCompound{std::vector<VolumePoint>{{0, -3}, {2, 0}}, FadeSpec{0.4, "easeOut"},
                                     FadeSpec{0.6, "easeInOut"}, 0.25, 2.5};
    // Two seconds long, hence padded: the silence in front must not move the fade, which is timed
    // by the source.
    AudioClip shortFaded = makeClip("Short", 0.2, 2.0);
    shortFaded.fadeOut = FadeSpec{1.1, "easeIn"};

    struct Case {
        const char* name;
        std::filesystem::path source;
        std::vector<AudioClip> clips;
        Channels channels;
        bool extracted;
    };
    const Case cases[] = {
        {"stereo WAV read in place: curve, fades and a compound", stereo, {curved, inCompound}, std::nullopt, false},
        {"movie, both channels averaged by extraction", movie, {curved, inCompound}, Channels{{1, 2}}, true},
        {"44.1 kHz, whose pieces do not divide evenly", odd, {curved, inCompound}, std::nullopt, false},
        {"16 kHz mono needs no conversion; short stretch padded", engine, {shortFaded}, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<AudioClip> clips = c.clips;
        std::set<std::int64_t> selected;
        for (std::size_t i = 0; i < clips.size(); ++i) {
            // The clips above carry no source, so one pair can serve several files. Giving them
            // the same URL and channels here is also what lets them merge into the one segment
            // asserted below.
            clips[i].url = fileURL(c.source);
            clips[i].sourceChannels = c.channels;
            selected.insert(std::int64_t(i));
        }
        const auto segments = AudioPreparer::buildSegments(clips, selected);
        ASSERT_EQ(segments.size(), 1u);
        const std::vector<float> expected = preparedAtOnce(segments[0], c.source, c.extracted);
        const auto prepared = AudioPreparer::extractAudio(segments);
        ASSERT_EQ(prepared.size(), 1u);
        const std::vector<float> samples = testing::readChannel(prepared[0].tempFileURL);
        ASSERT_EQ(samples.size(), expected.size());
        for (std::size_t i = 0; i < samples.size(); ++i) {
            // Equality, not a tolerance: reading in pieces may change how much memory is held, but
            // not a single sample.
            ASSERT_EQ(samples[i], expected[i]) << "sample " << i;
        }
        AudioPreparer::cleanup(prepared);
    }
}

TEST_F(AudioPreparerFiles, PrintsItsProgressLines) {
    const auto wav = indexedMono("voice.wav", 4 * 16000);
    const auto mov = media_ / "voice over.mov";
    ASSERT_TRUE(testing::encodeWithFFmpeg(wav, mov, {"-c:a", "pcm_f32le"}));
    // Starts at 30 s in a file of 4 s, so no frames are left to read and the segment is skipped.
    // The run still succeeds because the other clip gives a file.
    AudioClip beyond = makeClip("Beyond", 30, 2, fileURL(wav));
    // One byte is enough to make the line say bookmark=true; the file opened is still the one the
    // URL names.
    beyond.bookmark = FCPXMLParser::Bytes{9};
    const std::vector<AudioClip> clips{makeClip("Voice", 0.5, 2.5, fileURL(mov), Channels{{1}}), beyond};

    ConsoleCapture console;
    const auto prepared = AudioPreparer::extractAudio(AudioPreparer::buildSegments(clips, {0, 1}));
    ASSERT_EQ(prepared.size(), 1u);
    // The extracted file's name is new on each run, so it is cut from the fourth line, after the
    // last space, and then expected in the line that opens it. This has to change along with the
    // order or wording of these lines.
    const std::string extractedName = console.lines().at(3).substr(console.lines().at(3).rfind(' ') + 1);
    EXPECT_THAT(console.lines(),
                ::testing::ElementsAre(
                    "[AudioPreparer] BEGIN extractAudio - 2 segments",
                    "[AudioPreparer] segment: bookmark=false, url=voice over.mov channels=1",
                    "[AudioPreparer] extracting 0.5..3.0s from voice over.mov",
                    ::testing::MatchesRegex("\\[AudioPreparer\\] extracted WAV: [0-9]+ bytes at qv_extracted_.*\\.wav"),
                    "[AudioPreparer] opening audioURL: " + extractedName,
                    "[AudioPreparer] segment: bookmark=true, url=voice.wav channels=default",
                    "[AudioPreparer] opening audioURL: voice.wav",
                    "[AudioPreparer] skipping segment Beyond - buffer alloc failed (frameCount: 0)"));
    AudioPreparer::cleanup(prepared);

    // An empty list is a run with nothing to do, not a failed one: it returns no segments, prints
    // its first line and does not throw.
    ConsoleCapture empty;
    EXPECT_TRUE(AudioPreparer::extractAudio({}).empty());
    EXPECT_THAT(empty.lines(), ::testing::ElementsAre("[AudioPreparer] BEGIN extractAudio - 0 segments"));
}

TEST_F(AudioPreparerFiles, MissingMediaSkipsItsClipsAndTheOthersGoOn) {
    const auto present = fileURL(indexedMono("present.wav", 2 * 16000));
    // The file exists but holds plain text, which separates unreadable from fileNotFound.
    std::ofstream(media_ / "broken.wav") << "this is not audio";
    const std::vector<AudioClip> clips{
        makeClip("Gone", 0, 1, fileURL(media_ / "gone.wav")),
        makeClip("Present", 0, 1, present),
        makeClip("No location", 0, 1),
        makeClip("Broken", 0, 1, fileURL(media_ / "broken.wav")),
        makeClip("Gone movie", 0, 1, fileURL(media_ / "gone.mov")),
    };
    // Filled through the last argument of extractAudio. The empty stop token before it can never
    // request a stop.
    std::vector<AudioPreparer::SegmentFailure> failures;
    ConsoleCapture console;
    const auto prepared =
        AudioPreparer::extractAudio(AudioPreparer::buildSegments(clips, {0, 1, 2, 3, 4}), {}, &failures);
    ASSERT_EQ(prepared.size(), 1u);
    EXPECT_EQ(prepared[0].clipMappings[0].clipIndex, 1);

    struct Expected {
        std::int64_t clip;
        MediaError::Kind kind;
    };
    // The order is that of the clips, with the prepared clip 1 left out. A clip without a URL
    // counts as fileNotFound, just like a path that does not exist.
    const Expected expected[] = {{0, MediaError::Kind::fileNotFound},
                                 {2, MediaError::Kind::fileNotFound},
                                 {3, MediaError::Kind::unreadable},
                                 {4, MediaError::Kind::fileNotFound}};
    ASSERT_EQ(failures.size(), std::size(expected));
    for (std::size_t i = 0; i < failures.size(); ++i) {
        SCOPED_TRACE(failures[i].sourceName);
        EXPECT_EQ(failures[i].clipIndices, std::vector<std::int64_t>{expected[i].clip});
        try {
            // The error is kept as an exception pointer, so rethrowing it is how its type and kind
            // are read.
            std::rethrow_exception(failures[i].error);
        } catch (const MediaError& error) {
            EXPECT_EQ(error.kind(), expected[i].kind);
        }
    }
    // Each line names the file and what is wrong with it.
    for (const std::string& line : std::vector<std::string>
         {"[AudioPreparer] skipping segment Gone - " + (media_ / "gone.wav").string() + " does not exist.",
          std::string("[AudioPreparer] skipping segment No location - The clip No location names no media file."),
          "[AudioPreparer] skipping segment Broken - " + (media_ / "broken.wav").string() +
              " is not a media file that can be read."}) {
        EXPECT_THAT(console.lines(), ::testing::Contains(line));
    }
    AudioPreparer::cleanup(prepared);
}

// Single failures are skipped as long as some segment is prepared. When none is, the run throws
// instead of returning an empty list that could pass for success.
TEST_F(AudioPreparerFiles, RunFailsWhenNoClipCouldBePrepared) {
    const std::vector<AudioClip> clips{makeClip("Gone", 0, 1, fileURL(media_ / "gone.wav")), makeClip("Nowhere", 0, 1)};
    try {
        AudioPreparer::extractAudio(AudioPreparer::buildSegments(clips, {0, 1}));
        ADD_FAILURE() << "prepared";
    } catch (const MediaError& error) {
        EXPECT_EQ(error.kind(), MediaError::Kind::fileNotFound);
    }
    EXPECT_TRUE(temporaryFiles().empty());
}

TEST_F(AudioPreparerFiles, StopRequestRemovesEverythingMadeSoFar) {
    const auto a = fileURL(indexedMono("a.wav", 3 * 16000));
    const auto b = fileURL(indexedMono("b.wav", 3 * 16000));
    const auto segments = AudioPreparer::buildSegments({makeClip("A", 0, 1, a), makeClip("B", 0, 1, b)}, {0, 1});
    ASSERT_EQ(segments.size(), 2u);

    {
        SCOPED_TRACE("before the first segment");
        // Requested before the run starts, so the stop has to be noticed before any file is
        // written.
        std::stop_source stop;
        stop.request_stop();
        EXPECT_THROW(AudioPreparer::extractAudio(segments, stop.get_token()), CancellationError);
        EXPECT_TRUE(temporaryFiles().empty());
    }
    {
        SCOPED_TRACE("between segments");
        std::stop_source stop;
        std::size_t segmentFilesWhenStopped = 0;
        // The callback runs while extractAudio is printing, which lets the test act at a known
        // point inside the run without threads or waiting.
        ConsoleCapture console([&](const std::string& line) {
            if (line.starts_with("[AudioPreparer] segment:") && line.find("b.wav") != std::string::npos) {
                // The first segment's file is written by now; the stop is noticed before the next one.
                segmentFilesWhenStopped = temporaryFiles().size();
                stop.request_stop();
            }
        });
        // The first segment is repeated at the end so that, after the stop during the second,
        // there is still a segment ahead for the run to give up on.
        const auto reordered = std::vector{segments[0], segments[1], segments[0]};
        EXPECT_THROW(AudioPreparer::extractAudio(reordered, stop.get_token()), CancellationError);
        // Shows that a finished file did exist at the moment of the stop; without this, the empty
        // directory checked next could mean that nothing had been written.
        EXPECT_EQ(segmentFilesWhenStopped, 1u);
        EXPECT_TRUE(temporaryFiles().empty());
    }
}

}  // namespace
}  // namespace vantrel
