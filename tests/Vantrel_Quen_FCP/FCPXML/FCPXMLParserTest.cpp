/*
 * Checks the whole reading of a document: its project format, its drop items and its audio clips.
 * The fixture test turns these results into one JSON value and compares it with a stored one,
 * while most other tests build small documents in place and look at a single function. Those
 * bodies get their root element from document(), so whatever stands at the top of a body is a
 * direct child of the root. The last test uses the full reading to compare documents with each
 * other.
 */
#include "Vantrel_Quen_FCP/FCPXML/FCPXMLParser.hpp"

#include "Vantrel_Quen_FCP/FCPXML/FCPXMLClipJSON.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace vantrel;
using namespace vantrel::FCPXMLParser;
using nlohmann::json;

namespace {

// An unset or empty VANTREL_TEST_DATA falls back to the source tree. Three parent steps lead from
// this source through FCPXML and Vantrel_Quen_FCP to tests, so the fixtures are looked for in
// tests/data/FCPXML; moving this source to another depth breaks that path.
std::filesystem::path fixtureFolder() {
    if (const char* root = std::getenv("VANTREL_TEST_DATA"); root != nullptr && *root != '\0') {
        return std::filesystem::path(root) / "FCPXML";
    }
    // Run outside ctest: the fixtures sit beside this source tree.
    return std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "data" / "FCPXML";
}

std::string readFile(const std::filesystem::path& path) {
    // Binary mode hands the parser the bytes as stored, with no change of line ends. A file that
    // can't be opened gives an empty string, not an error.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream contents;
    contents << in.rdbuf();
    return contents.str();
}

const char* kindName(XMLError::Kind kind) {
    // Having no default lets the compiler warn when a kind is added without a name. The names end
    // up in the parseError value that is compared with the stored readings, so renaming one means
    // changing those too.
    switch (kind) {
    case XMLError::Kind::malformed: return "malformed";
    case XMLError::Kind::tooLarge: return "tooLarge";
    case XMLError::Kind::tooDeep: return "tooDeep";
    case XMLError::Kind::entityDeclared: return "entityDeclared";
    case XMLError::Kind::badXPath: return "badXPath";
    case XMLError::Kind::unreadable: return "unreadable";
    }
    return "?";
}

// Everything the tool model asks of a dropped document, as one JSON value.
json readingOf(const std::string& data) {
    // A parse error replaces the whole reading with a single parseError key, so there are no
    // partial results to compare.
    try {
        const XMLDocument document = XMLDocument::parse(data);
        json reading;
        reading["refused"] = containsLibraryOrEvent(document);
        const auto format = projectFormat(document);
        reading["projectFormat"] = format ? json(*format) : json(nullptr);
        reading["dropItems"] = dropItems(document);
        reading["dialogueClips"] = audioClips(document, true);
        reading["allClips"] = audioClips(document, false);
        return reading;
    } catch (const XMLError& error) {
        return json{{"parseError", kindName(error.kind())}};
    }
}

XMLDocument document(const std::string& body) { return XMLDocument::parse("<fcpxml>" + body + "</fcpxml>"); }

}  // namespace

// Each fixture <name>.fcpxml has its expected reading in <name>.json.
TEST(FCPXMLParser, ReadsEachFixtureAsExpected) {
    std::vector<std::filesystem::path> fixtures;
    for (const auto& entry : std::filesystem::directory_iterator(fixtureFolder())) {
        if (entry.path().extension() == ".fcpxml") {
            fixtures.push_back(entry.path());
        }
    }
    // directory_iterator gives no set order; sorting makes the fixtures run in the same order each
    // time.
    std::sort(fixtures.begin(), fixtures.end());
    // Without this floor an empty folder would pass with nothing compared.
    ASSERT_GE(fixtures.size(), 10u) << "fixtures missing under " << fixtureFolder();
    for (const auto& fixture : fixtures) {
        SCOPED_TRACE(fixture.filename().string());
        const json actual = readingOf(readFile(fixture));
        const auto expectedPath = std::filesystem::path(fixture).replace_extension(".json");
        // With no stored reading the test stops here and prints the actual one, which can be
        // checked and saved as the .json file.
        ASSERT_TRUE(std::filesystem::exists(expectedPath)) << actual.dump(2);
        const json expected = json::parse(readFile(expectedPath));
        // Both sides are json values, so key order and layout don't matter, and 5 equals 5.0.
        EXPECT_EQ(actual, expected) << "actual reading:\n" << actual.dump(2);
    }
}

TEST(FCPXMLParser, ChoosesTheProjectFormat) {
    const std::string format1080 =
        R"(<format id="r1" name="FFVideoFormat1080p25" frameDuration="100/2500s" width="1920" height="1080"/>)";
    struct Case {
        const char* name;
        std::string body;
        // Here nullopt means that projectFormat must return nothing, and the remaining columns are
        // then not compared.
        std::optional<std::string> formatName;
        std::string frameDuration;
        double sequenceDuration;
        std::optional<double> tcStart;
        std::optional<std::string> tcFormat = std::nullopt;
    };
    // A width that isn't an integer, or a name with undefined in it whatever its case, swaps in
    // FFVideoFormat1080p60 at 100/6000s, but the sequence's own duration and timecode fields stay.
    // Clips loose at the root have no sequence, so their durations are summed: 5 s, 7 s and a clip
    // without one give 12, while the 3 s gap gives 0.
    const Case cases[] = {
        {"sequence without resources", R"(<project><sequence format="r1" duration="5s"/></project>)", std::nullopt, "",
         0, std::nullopt},
        {"no format of that id", R"(<resources/><project><sequence format="r7"/></project>)", std::nullopt, "", 0,
         std::nullopt},
        {"width with a decimal point",
         R"(<resources><format id="r1" name="Odd" frameDuration="1/30s" width="1920.0" height="1080"/></resources>
            <project><sequence format="r1" duration="5s" tcStart="10s" tcFormat="DF"/></project>)",
         "FFVideoFormat1080p60", "100/6000s", 5, 10, "DF"},
        {"undefined in any case",
         R"(<resources><format id="r1" name="FFVideoFormatUnDefined" frameDuration="1/30s" width="640" height="480"/>
            </resources><project><sequence format="r1"/></project>)",
         "FFVideoFormat1080p60", "100/6000s", 0, std::nullopt},
        {"signed size reads", R"(<resources><format id="r1" name="Signed" frameDuration="1/30s" width="+640" height="480"/>
            </resources><project><sequence format="r1"/></project>)",
         "Signed", "1/30s", 0, std::nullopt},
        {"no format source looks up r1", "<resources>" + format1080 + "</resources><gap duration=\"3s\"/>",
         "FFVideoFormat1080p25", "100/2500s", 0, std::nullopt},
        {"loose clips sum their durations",
         "<resources>" + format1080 +
             R"(</resources><asset-clip format="r1" duration="5s"/><clip duration="7s"/><asset-clip/>)",
         "FFVideoFormat1080p25", "100/2500s", 12, std::nullopt},
        {"loose compound takes its sequence format",
         R"(<resources><format id="r2" name="Compound" frameDuration="1/24s" width="1" height="1"/>
            <media id="m"><sequence format="r2"/></media></resources><ref-clip ref="m" duration="4s"/>)",
         "Compound", "1/24s", 4, std::nullopt},
        {"loose multicam takes its multicam format",
         R"(<resources><format id="r2" name="Multi" frameDuration="1/24s" width="2" height="2"/>
            <media id="m"><multicam format="r2"/></media></resources><mc-clip ref="m" duration="6s"/>)",
         "Multi", "1/24s", 6, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto format = projectFormat(document(c.body));
        ASSERT_EQ(format.has_value(), c.formatName.has_value());
        if (!format) {
            continue;
        }
        EXPECT_EQ(format->name, *c.formatName);
        EXPECT_EQ(format->frameDuration, c.frameDuration);
        EXPECT_EQ(format->sequenceDuration, c.sequenceDuration);
        EXPECT_EQ(format->tcStart, c.tcStart);
        EXPECT_EQ(format->tcFormat, c.tcFormat);
    }
}

TEST(FCPXMLParser, NamesAndCountsDropItems) {
    // The compound c holds one dialogue and one music clip, and the multicam mc one dialogue clip
    // in each of two angles. The reference to missing adds nothing, and enabled="0" doesn't take a
    // use out of the count. After the project come three items loose at the root; resources is not
    // an item.
    const XMLDocument counted = document(R"(<resources>
            <media id="c"><sequence><spine><asset-clip audioRole="dialogue"/><asset-clip audioRole="music"/></spine></sequence></media>
            <media id="mc"><multicam><mc-angle angleID="1"><asset-clip audioRole="dialogue"/></mc-angle>
                <mc-angle angleID="2"><asset-clip audioRole="dialogue"/></mc-angle></multicam></media>
        </resources>
        <project><sequence><spine>
            <ref-clip ref="c"/><ref-clip ref="c" enabled="0"/><ref-clip ref="missing"/>
            <mc-clip ref="mc"><mc-source angleID="1" srcEnable="video"/><mc-source angleID="2" srcEnable="video"/></mc-clip>
            <mc-clip ref="mc"><mc-source angleID="2" srcEnable="all"/></mc-clip>
            <asset-clip audioRole="dialogue"><audio-channel-source role="dialogue" active="0"/></asset-clip>
        </spine></sequence></project>
        <asset-clip name="Loose" audioRole="dialogue.x"/>
        <ref-clip name="Alone" ref="c"/>
        <title/>)");
    const std::vector<DropItem> items = dropItems(counted);
    ASSERT_EQ(items.size(), 4u);
    // An item without a name attribute takes its element's name, as title does below.
    EXPECT_EQ(items[0].name, "project");
    EXPECT_EQ(items[0].kind, "project");
    // Two uses of the compound count its one dialogue clip twice, the video-only multicam counts both
    // angles, the other multicam angle 2 only, and the clip whose sources are all off counts nothing.
    EXPECT_EQ(items[0].dialogueCount, 2 + 2 + 1);
    EXPECT_EQ(items[1].name, "Loose");
    // The role dialogue.x counts as dialogue, since a subrole belongs to the role before the dot.
    EXPECT_EQ(items[1].dialogueCount, 1);
    EXPECT_EQ(items[2].dialogueCount, 1);
    EXPECT_EQ(items[3].name, "title");
    EXPECT_EQ(items[3].dialogueCount, 0);
}

// Two ways of counting are held against each other: the count in dropItems and the number of nodes
// that dialogueClipXPath selects from the same project. No expected number is written down, so a
// change to the rule has to be made on both sides or a sample it affects will differ.
TEST(FCPXMLParser, CountsDialogueClipsAsTheDialogueQuerySelects) {
    const char* clips[] = {
        R"(<asset-clip audioRole="dialogue"/>)",
        R"(<asset-clip audioRole="dialogue.d-1"><audio-channel-source role="" active="1"/></asset-clip>)",
        R"(<asset-clip audioRole="dialogue"><audio-channel-source active="1"/></asset-clip>)",
        R"(<asset-clip audioRole="dialogue"><audio-channel-source role="music"/></asset-clip>)",
        R"(<asset-clip audioRole="music"><audio-channel-source role="dialogue.x" active=""/></asset-clip>)",
        R"(<asset-clip><audio-channel-source role="dialogue"/><audio-channel-source role="effects"/></asset-clip>)",
        R"(<asset-clip><audio-channel-source role="dialogue"/><audio-channel-source role="effects" active="0"/></asset-clip>)",
        R"(<asset-clip audioRole="dialogue"><audio-channel-source role="dialogue" active="0"/></asset-clip>)",
        R"(<asset-clip audioRole="effects"/>)",
        R"(<asset-clip/>)",
        R"(<asset-clip audioRole="Dialogue"/>)",
        R"(<asset-clip audioRole="dialogue"><asset-clip audioRole="dialogue" lane="1"/></asset-clip>)",
        R"(<gap><spine lane="1"><asset-clip><audio-channel-source role="dialogue.d"/></asset-clip></spine></gap>)",
    };
    for (const char* clip : clips) {
        SCOPED_TRACE(clip);
        // A plain dialogue clip follows each sample, so both counts must also go on past the
        // sample to its next sibling.
        const XMLDocument project = document(std::string("<project><sequence><spine>") + clip +
                                             "<asset-clip audioRole=\"dialogue\"/></spine></sequence></project>");
        const XMLNode element = *project.rootElement()->firstChildElement("project");
        EXPECT_EQ(dropItems(project).front().dialogueCount,
                  static_cast<std::int64_t>(element.nodesForXPath(dialogueClipXPath).size()));
    }
}

TEST(FCPXMLParser, RefusesOnlyLibrariesAndEventsAtTheRoot) {
    struct Case {
        const char* name;
        std::string body;
        bool refused;
    };
    // Only direct children of the root decide: a library after resources is found, while an event
    // inside a project is no reason to refuse.
    const Case cases[] = {
        {"resources and library", "<resources/><library/>", true},
        {"event", "<event/>", true},
        {"projects only", "<project/><project/>", false},
        {"event nested in a project", "<project><event/></project>", false},
        {"empty", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(containsLibraryOrEvent(document(c.body)), c.refused);
    }
}

// A time that is not finite reads like any unreadable time, wherever it stands: the clips, the
// project's duration and every number the tool keeps stay finite.
TEST(FCPXMLParser, TimesThatAreNotFiniteReadAsUnreadableTimes) {
    // The time under test goes into the sequence's duration, the offset and start of Odd and the
    // duration of Long, while First keeps readable times.
    const auto project = [](const std::string& time) {
        return R"(<fcpxml version="1.11"><resources>
            <format id="r1" name="FFVideoFormat1080p25" frameDuration="100/2500s" width="1920" height="1080"/>
            <asset id="r2" name="A" start="0s" duration="120s" hasAudio="1"><media-rep src="file:///m/a.wav"/></asset>
            </resources><project name="P"><sequence format="r1" duration=")" +
               time + R"(" tcStart="0s"><spine>
            <asset-clip ref="r2" name="First" offset="0s" start="0s" duration="5s" audioRole="dialogue"/>
            <asset-clip ref="r2" name="Odd" offset=")" +
               time + R"(" start=")" + time + R"(" duration="4s" audioRole="dialogue"/>
            <asset-clip ref="r2" name="Long" offset="9s" start="0s" duration=")" +
               time + R"(" audioRole="dialogue"/>
            </spine></sequence></project></fcpxml>)";
    };
    const json unreadable = readingOf(project("abc"));
    // If the baseline were itself a parse error, the comparisons below could match without a
    // single time being read.
    ASSERT_FALSE(unreadable.contains("parseError"));
    // These arrive at a value that isn't finite in different ways: written as nan or inf, by
    // dividing by zero, or by a number too large for a double, as in 1e999.
    for (const char* time : {"nans", "1/0s", "0/0s", "-infs", "1e999s", "nan/1s"}) {
        SCOPED_TRACE(time);
        EXPECT_EQ(readingOf(project(time)), unreadable);
    }
}
