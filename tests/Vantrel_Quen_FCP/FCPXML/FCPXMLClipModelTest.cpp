/*
 * Checks what clips, formats and compound contexts compute from their own fields: frame rate,
 * timecode text, mix fingerprint, cache key, media URL and outer mix. Timecodes build on the rate,
 * and a format with no usable rate falls back to plain seconds. The cache key is the media URL or
 * the name with the fingerprint appended, so a change in the fingerprint's text changes the keys
 * as well.
 */
#include "Vantrel_Quen_FCP/FCPXML/FCPXMLClipModel.hpp"

#include "Vantrel_Quen_FCP/FCPXML/FCPXMLError.hpp"

#include <gtest/gtest.h>
#include <cmath>

using namespace vantrel;
using namespace vantrel::FCPXMLParser;

namespace {

ProjectFormat formatWith(const std::string& frameDuration) {
    ProjectFormat format;
    format.frameDuration = frameDuration;
    return format;
}

}  // namespace

TEST(FCPXMLClipModel, ReadsFrameRatesAndLabels) {
    struct Case {
        const char* name;
        const char* frameDuration;
        std::optional<double> rate;
        const char* label;
    };
    // The rate is the reciprocal of the frame duration, so 1001/30000s gives 30000 / 1001, shown
    // as 29.97. Zero, negative and infinite results count as no rate and give an empty label,
    // while abc/defs reads as one second per frame.
    const Case cases[] = {
        {"NTSC", "1001/30000s", 30000.0 / 1001.0, "29.97 fps"},
        {"PAL", "100/2500s", 25.0, "25 fps"},
        {"60p", "100/6000s", 60.0, "60 fps"},
        {"not numbers", "abc/defs", 1.0, "1 fps"},
        {"zero numerator", "0/30000s", std::nullopt, ""},
        {"negative numerator", "-1/25s", std::nullopt, ""},
        {"empty", "", std::nullopt, ""},
        {"only the letter", "s", std::nullopt, ""},
        {"plain seconds per frame", "0.04s", 25.0, "25 fps"},
        {"infinite rate", "1/1e400s", std::nullopt, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProjectFormat format = formatWith(c.frameDuration);
        const auto rate = format.framesPerSecond();
        ASSERT_EQ(rate.has_value(), c.rate.has_value());
        if (rate) {
            EXPECT_DOUBLE_EQ(*rate, *c.rate);
        }
        EXPECT_EQ(format.frameRateLabel(), c.label);
    }
}

TEST(FCPXMLClipModel, FormatsTimecodesAtTheRoundedRate) {
    struct Case {
        const char* name;
        const char* frameDuration;
        double seconds;
        const char* expected;
    };
    // The frame count is seconds times the true rate, rounded, and is then split by the rounded
    // rate. At 29.97 fps, 3600 s is 107892 frames; divided by 30 that is 3596 s and 12 frames, so
    // 59:56:12. Where the rate rounds to 0 or the count passes 64 bits, the text is seconds with
    // two decimals.
    const Case cases[] = {
        {"zero", "1001/30000s", 0.0, "0:00"},
        {"seconds and frames", "1001/30000s", 1.5, "1:15"},
        {"minutes", "1001/30000s", 61.2, "1:01:04"},
        {"counts 30 frames at 29.97", "1001/30000s", 3600.0, "59:56:12"},
        {"hours", "1001/30000s", 3603.7, "1:00:00:03"},
        {"PAL hour", "100/2500s", 3600.0, "1:00:00:00"},
        {"PAL minute", "100/2500s", 65.04, "1:05:01"},
        {"no rate", "0/30000s", 2.5, "2.50s"},
        {"below half a frame per second", "3/1s", 2.5, "2.50s"},
        {"not finite", "100/2500s", std::nan(""), "nans"},
        {"frame count beyond 64 bits", "100/2500s", 1e18, "1000000000000000000.00s"},
        {"huge time is not cut short", "0/1s", 1e300, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = formatWith(c.frameDuration).timecodeString(c.seconds);
        if (c.expected != nullptr) {
            EXPECT_EQ(text, c.expected);
        } else {
            // 1e300 has 301 digits before the point, and .00s adds 4 characters.
            EXPECT_EQ(text.size(), 301u + 4u);
        }
    }
}

// A drop-frame sequence counts its timecode as the editing host shows it: at 29.97 fps frame numbers
// 0 and 1 are skipped at each minute but every tenth (0 to 3 at 59.94), and ";" comes before the
// frames; other rates have no drop-frame count and keep counting plainly.
TEST(FCPXMLClipModel, DropFrameSequencesCountAsTheHostDoes) {
    struct Case {
        const char* name;
        const char* frameDuration;
        double seconds;
        const char* expected;
    };
    // Skipped numbers are added to the real frame count before it is split. At 60.06 s there are
    // 1800 frames; the new minute skips 2, so 1802 reads as 1:00;02. In an hour 54 minutes skip 2
    // each, and 107892 + 108 = 108000 gives 1:00:00;00.
    const Case cases[] = {
        {"an hour at 29.97", "1001/30000s", 3600.0, "1:00:00;00"},
        {"a minute at 29.97: frames 0 and 1 skipped", "1001/30000s", 60.0, "59;28"},
        {"just past a minute", "1001/30000s", 60.06, "1:00;02"},
        {"ten minutes: nothing skipped", "1001/30000s", 600.0, "10:00;00"},
        {"an hour at 59.94", "1001/60000s", 3600.0, "1:00:00;00"},
        {"the start", "1001/30000s", 0.0, "0;00"},
        {"25 fps has no drop frame", "100/2500s", 3600.0, "1:00:00:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProjectFormat format = formatWith(c.frameDuration);
        format.tcFormat = "DF";
        EXPECT_EQ(format.timecodeString(c.seconds), c.expected);
    }
    ProjectFormat plain = formatWith("1001/30000s");
    plain.tcFormat = "NDF";
    EXPECT_EQ(plain.timecodeString(3600.0), "59:56:12");
}

TEST(FCPXMLClipModel, FingerprintsEverythingThatShapesTheSound) {
    AudioClip bare;
    EXPECT_EQ(bare.mixFingerprint(), "#0.0+0.0/curve=none/fade=none-none/filters=none/ch=default");

    // Name, start and role are set but don't appear in the expected text, so clips that differ
    // only there share a fingerprint.
    AudioClip example;
    example.name = "ignored";
    example.start = 100;
    example.sourceStart = 12.5;
    example.sourceDuration = 3.0;
    example.volumeCurve = std::vector<VolumePoint>{{0, -6}, {1.5, 0}};
    example.fadeIn = FadeSpec{0.5, "linear"};
    example.role = "dialogue";
    EXPECT_EQ(example.mixFingerprint(), "#12.5+3.0/curve=0.0|-6.0,1.5|0.0/fade=0.5:linear-none/filters=none/ch=default");

    // Empty is kept apart from unset: an empty curve or channel list writes nothing after the
    // equals sign, where an unset one writes none or default.
    AudioClip empties;
    empties.volumeCurve = std::vector<VolumePoint>{};
    empties.sourceChannels = std::vector<std::int64_t>{};
    empties.auFilters = std::vector<AudioFilter>{AudioFilter{1, 2, 3, "EQ", std::nullopt, {}}};
    EXPECT_EQ(empties.mixFingerprint(), "#0.0+0.0/curve=/fade=none-none/filters=1/2/3/0//ch=");

    // In each filter the codes appear in decimal (0x61756678 is 1635083896), followed by the size
    // of its byte data, 4 here, not the bytes themselves, and then the overrides. An override
    // without keyframes ends in static; commas part overrides, semicolons keyframes and bars
    // filters.
    AudioClip full;
    full.sourceStart = 0.00001;
    full.sourceDuration = 2;
    full.fadeOut = FadeSpec{1, "easeIn"};
    full.sourceChannels = std::vector<std::int64_t>{1, 2};
    AudioFilter::ParamOverride animated{7, 0.1f, std::vector<AudioFilter::ParamOverride::Keyframe>{{0, 0.1f}, {2, 1}}};
    AudioFilter::ParamOverride fixed{9, -3, std::nullopt};
    full.auFilters = std::vector<AudioFilter>{
        AudioFilter{0x61756678, 0x6E627264, 0x6170706C, "Noise", Bytes{1, 2, 3, 4}, {animated, fixed}},
        AudioFilter{1, 1, 1, "Second", std::nullopt, {}},
    };
    EXPECT_EQ(full.mixFingerprint(),
              "#1e-05+2.0/curve=none/fade=none-1.0:easeIn/filters=1635083896/1851945572/1634758764/4/"
              "7=0.1/0.0:0.1;2.0:1.0,9=-3.0/static|1/1/1/0//ch=1,2");
}

TEST(FCPXMLClipModel, KeysClipsByMediaOrNameInCanonicalForm) {
    // The two spellings of the name are canonically equivalent Unicode, so both must give the
    // composed form; otherwise one name would get two keys.
    AudioClip named;
    named.name = "Cafe\u0301";  // decomposed accent
    AudioClip composed;
    composed.name = "Caf\u00e9";
    EXPECT_EQ(named.cacheKey(), composed.cacheKey());
    EXPECT_EQ(composed.cacheKey(), "Caf\u00e9" + composed.mixFingerprint());

    AudioClip withMedia = composed;
    withMedia.url = "file:///Media/A%20B.mov";
    EXPECT_EQ(withMedia.cacheKey(), "file:///Media/A%20B.mov" + withMedia.mixFingerprint());
}

TEST(FCPXMLClipModel, ResolvesTheDocumentURLOrFailsWithFileNotFound) {
    AudioClip clip;
    // The bookmark is set in both halves, yet it neither marks the result as security scoped nor
    // stands in for a missing URL.
    clip.bookmark = Bytes{1, 2, 3};
    clip.url = "file:///Media/a.wav";
    const AudioClip::ResolvedURL resolved = clip.resolveURL();
    EXPECT_EQ(resolved.url, "file:///Media/a.wav");
    EXPECT_FALSE(resolved.isSecurityScoped);

    clip.url.reset();
    try {
        clip.resolveURL();
        FAIL() << "expected FCPXMLError";
    } catch (const FCPXMLError& error) {
        EXPECT_EQ(error.kind(), FCPXMLError::Kind::fileNotFound);
    }
}

TEST(FCPXMLClipModel, OuterCompoundOnlyWithAMix) {
    CompoundContext context;
    context.mainOffset = 5;
    context.internalStart = 0;
    context.internalEnd = 25;
    context.mixStart = 5;
    context.mixDuration = 25;
    // Filters alone, or with an empty curve, don't amount to a mix; the fade added below does, and
    // the empty curve is then handed on as empty, not dropped.
    context.outerAuFilters = std::vector<AudioFilter>{AudioFilter{}};
    EXPECT_FALSE(context.outerCompound(20));
    context.outerVolumeCurve = std::vector<VolumePoint>{};
    EXPECT_FALSE(context.outerCompound(20));

    context.outerFadeOut = FadeSpec{1, "linear"};
    const auto outer = context.outerCompound(20);
    ASSERT_TRUE(outer);
    // The 20 passed in, less the 5 that both mainOffset and mixStart hold, gives 15.
    EXPECT_EQ(outer->offsetInCompound, 15);
    EXPECT_EQ(outer->compoundDuration, 25);
    ASSERT_TRUE(outer->volumeCurve);
    EXPECT_TRUE(outer->volumeCurve->empty());
    ASSERT_TRUE(outer->fadeOut);
    EXPECT_FALSE(outer->fadeIn);
}
