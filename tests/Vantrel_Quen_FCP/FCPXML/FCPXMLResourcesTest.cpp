/*
 * Checks the functions that turn FCPXML resource elements into lookup tables, and the small text
 * readers beside them. Time texts and URLs go straight to parseTime and isValidURLString, while
 * the other tests parse an XML literal and hand its nodes to assetIndex, mediaMaps, nestedAudio or
 * dialogueAudioRef. Most expectations concern imperfect input: what is dropped, what falls back to
 * a default and which of two duplicates is kept. No test shares state with another.
 */
#include "Vantrel_Quen_FCP/FCPXML/FCPXMLResources.hpp"

#include <gtest/gtest.h>
#include <cmath>
#include <limits>

using namespace vantrel;
using namespace vantrel::FCPXMLParser;

TEST(FCPXMLResources, ParsesTimeTexts) {
    struct Case {
        const char* name;
        std::string text;
        double expected;
    };
    // In a fraction, an unreadable numerator counts as 0 and an unreadable denominator as 1. So
    // "3/s" gives 3/1 = 3 and "/2s" gives 0/2 = 0, and in "1/2/3s" the text after the first slash
    // is "2/3", which is no number, leaving 1/1 = 1.
    const Case cases[] = {
        {"rational", "1001/30000s", 1001.0 / 30000.0},
        {"whole seconds", "3600s", 3600},
        {"no letter", "12.5", 12.5},
        {"empty", "", 0},
        {"letters", "abc", 0},
        {"leading space", " 5s", 0},
        {"two letters", "5ss", 0},
        {"missing denominator", "3/s", 3},
        {"missing numerator", "/2s", 0},
        {"second slash", "1/2/3s", 1},
        // A time that is not finite is unreadable: 0, or the fallback of the part that is not.
        {"division by zero", "1/0s", 0},
        {"zero over zero", "0/0s", 0},
        {"not a number", "nans", 0},
        {"infinite", "infs", 0},
        {"beyond a double", "1e999s", 0},
        {"quotient beyond a double", "1e300/1e-300s", 0},
        {"numerator not a number", "nan/2s", 0},
        {"infinite denominator", "3/infs", 3},
        {"large but finite", "1e14s", 1e14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Exact comparison is possible because the expected fraction is the same single double
        // division that the text describes.
        EXPECT_EQ(parseTime(c.text), c.expected);
    }
}

TEST(FCPXMLResources, IndexesAssetsAndMedia) {
    // The bookmark of a1 is Base64 broken by line breaks and indentation, which must be ignored:
    // AAEC gives the bytes 0, 1, 2 and +g== gives 250.
    const XMLDocument document = XMLDocument::parse(R"(<fcpxml><resources>
        <asset id="a1" start="10s" hasAudio="0" audioSources="2"><media-rep kind="original-media" src="file:///m/one.wav">
            <bookmark>
              AAEC
              +g==
            </bookmark></media-rep></asset>
        <asset id="a2" audioSources="x"><media-rep src="file:///m/two.wav"/></asset>
        <asset id="a3" hasAudio="1"><media-rep src="file:///m/first.wav"/></asset>
        <asset id="a3" hasAudio="1"><media-rep src="file:///m/second.wav"><bookmark>*</bookmark></media-rep></asset>
        <asset id="a4" hasAudio="1"/>
        <asset id="a5" hasAudio="1"><media-rep src="file:///m/with space.wav"/></asset>
        <asset hasAudio="1"><media-rep src="file:///m/no-id.wav"/></asset>
        <media id="c1"><sequence tcStart="3600s"/><sequence tcStart="0s"/></media>
        <media id="m1"><multicam tcStart="0s"/></media>
        <media><sequence/></media>
    </resources></fcpxml>)");
    const auto resources = resourcesElement(document);
    ASSERT_TRUE(resources);
    const AssetIndex assets = assetIndex(resources);
    // Left are a1, a2 and a3, with the repeated a3 counted once. a4 has no media-rep, a5 has a raw
    // space in its URL, and the last asset has no id to be found by.
    EXPECT_EQ(assets.size(), 3u);

    const AssetResource& first = assets.at("a1");
    EXPECT_EQ(first.url, "file:///m/one.wav");
    EXPECT_EQ(first.mediaStart, 10);
    EXPECT_TRUE(first.hasAudio) << "a positive audioSources wins over hasAudio=\"0\"";
    EXPECT_EQ(first.bookmark, (Bytes{0, 1, 2, 250}));
    // audioSources="x" is no positive number and there is no hasAudio attribute to fall back on.
    EXPECT_FALSE(assets.at("a2").hasAudio);
    EXPECT_EQ(assets.at("a3").url, "file:///m/second.wav") << "the later asset of an id stays";
    EXPECT_EQ(assets.at("a3").bookmark, Bytes{}) << "text of unknown characters decodes to no bytes";

    const MediaMaps media = mediaMaps(resources);
    ASSERT_EQ(media.mediaSequences.size(), 1u);
    // Of the two sequences in c1 the first one counts. The media element without an id enters
    // neither map.
    EXPECT_EQ(media.mediaSequences.at("c1").attribute("tcStart"), "3600s");
    EXPECT_EQ(media.mediaMulticams.size(), 1u);

    EXPECT_TRUE(assetIndex(std::nullopt).empty());
}

TEST(FCPXMLResources, FindsTheClipsOwnNestedAudio) {
    const XMLDocument document = XMLDocument::parse(R"(<spine>
        <clip name="own"><video><audio ref="music" role="music.m-1"/></video><audio ref="talk" role="dialogue"/></clip>
        <clip name="nested only"><spine><asset-clip ref="x"><audio ref="inner" role="dialogue"/></asset-clip></spine></clip>
        <clip name="none"><video ref="v"/></clip>
        <clip name="dialogue without ref"><audio role="dialogue.d-1"/><audio ref="later" role="dialogue"/></clip>
    </spine>)");
    const std::vector<XMLNode> clips = document.rootElement()->childElements("clip");
    ASSERT_EQ(clips.size(), 4u);

    struct Case {
        const char* name;
        std::optional<std::string> nestedRef;
        std::optional<std::string> dialogueRef;
    };
    // In "own" the plain search takes the first audio in document order, even inside a video,
    // while the dialogue search goes by role. Audio below a nested spine belongs to another clip.
    // In the last row the first dialogue audio has no ref, and the search does not go on to
    // "later".
    const Case cases[] = {
        {"own", "music", "talk"},
        {"nested only", std::nullopt, std::nullopt},
        {"none", std::nullopt, std::nullopt},
        {"dialogue without ref", std::nullopt, std::nullopt},
    };
    for (std::size_t i = 0; i < clips.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        const auto audio = nestedAudio(clips[i]);
        EXPECT_EQ(audio ? audio->attribute("ref") : std::nullopt, cases[i].nestedRef);
        EXPECT_EQ(dialogueAudioRef(clips[i]), cases[i].dialogueRef);
    }
}

TEST(FCPXMLResources, AcceptsOnlyWellFormedURLs) {
    struct Case {
        const char* text;
        bool expected;
    };
    // Rejected are the empty text, raw spaces and non-ASCII letters, a percent sign without two
    // hex digits after it, a scheme that starts with a digit, and a second #. A relative path is
    // accepted.
    const Case cases[] = {
        {"file:///Volumes/Media/A%20B.mov", true},
        {"file://localhost/m.wav#t=1", true},
        {"relative/path.wav", true},
        {"", false},
        {"file:///A B.mov", false},
        {"file:///bad%2", false},
        {"file:///bad%zz", false},
        {"file:///caf\u00e9.wav", false},
        {"1file:///x", false},
        {"a#b#c", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(isValidURLString(c.text), c.expected);
    }
}
