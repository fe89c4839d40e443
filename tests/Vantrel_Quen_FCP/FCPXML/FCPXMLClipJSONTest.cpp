/*
 * Checks how clips, project formats and drop items pass to JSON and back, and which records are
 * refused. The first test writes a richly filled clip, parses the text and writes it again; the
 * second damages one part of that clip's JSON at a time and expects a typed error from the read.
 * The last test covers writing, where a number that JSON has no form for must stop the conversion.
 */
#include "Vantrel_Quen_FCP/FCPXML/FCPXMLClipJSON.hpp"

#include "Vantrel_Quen_FCP/FCPXML/FCPXMLError.hpp"

#include <gtest/gtest.h>
#include <limits>

using namespace vantrel;
using namespace vantrel::FCPXMLParser;
using nlohmann::json;
using nlohmann::ordered_json;

namespace {

// The refusal test edits this clip's JSON by position, so the first filter and at least two
// retiming points must stay in place.
AudioClip richClip() {
    AudioClip clip;
    clip.name = "Interview \u00e9";
    clip.start = 5;
    clip.end = 20;
    clip.sourceStart = 100;
    clip.sourceDuration = 15;
    clip.retiming = std::vector<RetimePoint>{{5, 100}, {10, 102}, {20, 115}};
    clip.url = "file:///Media/Interview%20A.mov";
    // These bytes encode to AAEC+g==: 0, 1, 2 give AAEC and 250 gives +g with padding, so a
    // URL-safe alphabet or missing padding would be noticed.
    clip.bookmark = Bytes{0, 1, 2, 250};
    clip.isCompound = true;
    clip.volumeCurve = std::vector<VolumePoint>{{0, -6}, {1.5, 0}};
    clip.fadeIn = FadeSpec{0.5, "linear"};
    clip.fadeOut = FadeSpec{1, "easeOut"};
    // The two overrides cover both shapes of a parameter, with keyframes and without, and the key
    // 4294967295 is the largest unsigned 32-bit value, which a signed 32-bit read would lose.
    clip.auFilters = std::vector<AudioFilter>{AudioFilter{
        0x61756678, 0x6E627264, 0x6170706C, "Noise", Bytes{9, 8, 7},
        {AudioFilter::ParamOverride{7, 0.1f, std::vector<AudioFilter::ParamOverride::Keyframe>{{0, 0.1f}, {2, 1}}},
         AudioFilter::ParamOverride{4294967295u, -3, std::nullopt}}}};
    clip.sourceChannels = std::vector<std::int64_t>{1, 2};
    clip.unhandledAdjustments = std::vector<std::string>{"adjust-loudness"};
    clip.outer = OuterCompound{std::vector<VolumePoint>{{0, -3}}, std::nullopt, FadeSpec{2, "linear"}, 0, 25};
    clip.role = "dialogue";
    return clip;
}

// Returns the kind of error that reading the value throws. If nothing is thrown, the failure is
// recorded here, and the kind returned is one the caller doesn't expect, so its comparison fails
// too.
FCPXMLError::Kind readFailure(const json& value) {
    try {
        value.get<AudioClip>();
    } catch (const FCPXMLError& error) {
        return error.kind();
    }
    ADD_FAILURE() << "expected FCPXMLError for " << value.dump();
    return FCPXMLError::Kind::fileNotFound;
}

}  // namespace

TEST(FCPXMLClipJSON, RoundTripsEveryFieldInFieldOrder) {
    const AudioClip clip = richClip();
    const ordered_json written = clip;
    const std::string text = written.dump();
    // With position 0, rfind can match only at the start, so this is a prefix test: it fixes the
    // field order and the .0 on whole numbers.
    EXPECT_EQ(text.rfind("{\"name\":\"Interview \u00e9\",\"start\":5.0,\"end\":20.0,", 0), 0u) << text;
    EXPECT_NE(text.find("\"bookmark\":\"AAEC+g==\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"key\":7,\"value\":0.1,"), std::string::npos) << text;  // the float's own shortest text

    const AudioClip read = json::parse(text).get<AudioClip>();
    EXPECT_EQ(ordered_json(read).dump(), text);
    EXPECT_EQ(read.cacheKey(), clip.cacheKey());
    EXPECT_EQ(read.auFilters->front().paramOverrides.front().value, 0.1f);

    // An optional field that isn't set leaves no key at all, not a null.
    AudioClip bare;
    bare.name = "n";
    EXPECT_EQ(ordered_json(bare).dump(),
              R"({"name":"n","start":0.0,"end":0.0,"sourceStart":0.0,"sourceDuration":0.0,"isCompound":false})");

    ProjectFormat format{"FFVideoFormat1080p2997", "1001/30000s", 1920, 1080, 60, std::nullopt, std::nullopt};
    EXPECT_EQ(ordered_json(format).dump(),
              R"({"name":"FFVideoFormat1080p2997","frameDuration":"1001/30000s","width":1920,"height":1080,"sequenceDuration":60.0})");
    const auto formatRead = json::parse(ordered_json(format).dump()).get<ProjectFormat>();
    EXPECT_FALSE(formatRead.tcStart);
    // A drop-frame sequence keeps its timecode format through the saved state.
    format.tcFormat = "DF";
    EXPECT_EQ(json::parse(ordered_json(format).dump()).get<ProjectFormat>().tcFormat, "DF");
    const auto item = json::parse(R"({"name":"P","kind":"project","dialogueCount":3,"extra":1})").get<DropItem>();
    EXPECT_EQ(item.dialogueCount, 3);
}

TEST(FCPXMLClipJSON, RefusesIncompleteOrMistypedRecords) {
    const json valid = json(richClip());
    const auto without = [&](const char* key) {
        json copy = valid;
        copy.erase(key);
        return copy;
    };
    const auto with = [&](const char* key, json value) {
        json copy = valid;
        copy[key] = std::move(value);
        return copy;
    };
    json badFilter = valid;
    badFilter["auFilters"][0].erase("paramOverrides");
    json negativeCode = valid;
    negativeCode["auFilters"][0]["auType"] = -1;
    json fractionalChannel = valid;
    fractionalChannel["sourceChannels"] = json::array({1.5});
    json fallingRetiming = valid;
    // The first point's source is 100, so 99 makes the second run backwards.
    fallingRetiming["retiming"][1]["source"] = 99;
    json oneRetimingPoint = valid;
    oneRetimingPoint["retiming"] = json::array({valid["retiming"][0]});

    struct Case {
        const char* name;
        json value;
    };
    const Case cases[] = {
        {"missing isCompound", without("isCompound")},
        {"missing name", without("name")},
        {"start is text", with("start", "5")},
        {"isCompound is a number", with("isCompound", 1)},
        {"URL with a space", with("url", "file:///Media/A B.mov")},
        {"empty URL", with("url", "")},
        {"bookmark not Base64", with("bookmark", "**")},
        {"filter without paramOverrides", badFilter},
        {"negative component code", negativeCode},
        {"fractional channel", fractionalChannel},
        {"retiming that runs back", fallingRetiming},
        {"retiming of one point", oneRetimingPoint},
        {"not an object", json::array()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(readFailure(c.value), FCPXMLError::Kind::invalidJSON);
    }

    // A missing key and an explicit null both read as an unset role, unlike name and isCompound,
    // which must be present.
    const AudioClip noRole = without("role").get<AudioClip>();
    EXPECT_FALSE(noRole.role);
    const AudioClip nullRole = with("role", nullptr).get<AudioClip>();
    EXPECT_FALSE(nullRole.role);
    // A float with no fraction counts as a channel number, so 2.0 reads as 2 while the 1.5 above
    // is refused.
    const AudioClip wholeFloatChannel = with("sourceChannels", json::array({2.0})).get<AudioClip>();
    EXPECT_EQ(wholeFloatChannel.sourceChannels, std::vector<std::int64_t>{2});
}

TEST(FCPXMLClipJSON, RefusesToWriteNumbersJSONCannotHold) {
    AudioClip clip;
    clip.end = std::numeric_limits<double>::infinity();
    try {
        // The conversion itself has to throw: nlohmann's dump would write an infinite number as
        // null, and the loss would go unnoticed.
        json written = clip;
        FAIL() << "expected FCPXMLError, wrote " << written.dump();
    } catch (const FCPXMLError& error) {
        EXPECT_EQ(error.kind(), FCPXMLError::Kind::unencodable);
    }
}
