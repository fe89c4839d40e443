/*
 * Builds title payloads from a template archive in a temporary folder, decodes them again and
 * follows the object references to check what was written. The builder reuses the template's own
 * objects for the first title and appends objects for what comes after it, so many checks compare
 * an index with the template's size. Times are seconds turned into whole frames of 1001/24000 s
 * and written as fractions over 24000. The fixture writes the resources, and single tests then
 * delete or shorten them to provoke errors.
 */
#include "Vantrel_Quen_FCP/Captions/FCPTitlePasteboardBuilder.hpp"

#include "Hosts/ExtensionResources/CaptionTemplateArchive.hpp"
#include "Hosts/ExtensionResources/TitleTemplateArchive.hpp"
#include "tests/Support/DecodedPayload.hpp"
#include "tests/Support/ExpectError.hpp"
#include "tests/Support/TemporaryFolder.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

using namespace vantrel;
using namespace vantrel::FCPNativePasteboardBuilder;
using vantrel::testing::DecodedPayload;
using vantrel::testing::isUpperCaseUUID;

namespace {

using Index = std::int64_t;
namespace T = TitleTemplateObject;

// 3600 s in whole frames of 1001/24000 s, times 1001: the offset every range starts at.
const std::string S = std::to_string(86314LL * 1001);
// Indexes run from 0 to 87 in the template, so a reference of 88 or more points to an object the
// builder appended.
constexpr Index kTemplateObjectCount = 88;

// The position is a percentage with 50 as the middle: 50 is written as 0.0 and 25 as -25.0.
Style style(double yPosition = 50) {
    Style s;
    s.fontPostScript = "HelveticaNeue";
    s.fontSize = 48;
    s.yPositionPercent = yPosition;
    return s;
}

// The one string fills both text fields of the entry, so the same word can be looked for in the
// display name and in the title text. There are no word starts.
TitleEntry entry(const std::string& text, double start, double duration) { return {text, text, start, duration, {}}; }

// An object that holds no data is recorded as a failure and read as empty text, so the caller's
// search fails too instead of following a null pointer.
std::string dataText(const DecodedPayload& decoded, Index index) {
    const auto* data = decoded.objects.at(static_cast<std::size_t>(index)).get<PlistData>();
    EXPECT_NE(data, nullptr) << "object " << index;
    return data != nullptr ? std::string(data->begin(), data->end()) : std::string();
}

// The effect values an effect object points to, as (key, ozml text).
std::vector<std::pair<std::string, std::string>> effectValues(const DecodedPayload& decoded, Index effect) {
    std::vector<std::pair<std::string, std::string>> values;
    // Goes from the effect to its list, from there to each value object, and on to the data object
    // that value refers to. List order is kept, so index 0 is the text value of a built-in title.
    for (const Index value : decoded.elements(decoded.reference(effect, "effectValues"))) {
        values.emplace_back(decoded.stringUnder(value, "key"), dataText(decoded, decoded.reference(value, "data")));
    }
    return values;
}

class TitlePasteboard : public ::testing::Test {
protected:
    // Runs before each test with a folder of its own, so a test may delete or overwrite the
    // resources without affecting the others.
    void SetUp() override { vantrel::ExtensionResources::writeTitleResources(bundle_.path()); }

    // Fixes the frame duration, the offset of 3600 s, the title role and the folder, and leaves
    // the rest to the test. An empty result means there was nothing to build; errors come out as
    // exceptions. Leaving starts empty is different from passing zeros: with no start there is no
    // leading gap.
    std::optional<std::vector<std::uint8_t>> tryBuild(const std::vector<std::vector<TitleEntry>>& groups,
                                                      const std::optional<std::vector<double>>& starts,
                                                      const Style& titleStyle = style(),
                                                      const std::optional<TemplateInfo>& info = std::nullopt,
                                                      const std::vector<EffectValueEntry>& extras = {}) {
        return build(groups, starts, titleStyle, "1001/24000s", info, 3600, extras, kTitleRoleIdentifier,
                     bundle_.path());
    }
    DecodedPayload buildDecoded(const std::vector<std::vector<TitleEntry>>& groups,
                                const std::optional<std::vector<double>>& starts, const Style& titleStyle = style(),
                                const std::optional<TemplateInfo>& info = std::nullopt,
                                const std::vector<EffectValueEntry>& extras = {}) {
        const auto payload = tryBuild(groups, starts, titleStyle, info, extras);
        EXPECT_TRUE(payload.has_value());
        // A helper that returns a value cannot use a fatal assertion, so after the recorded
        // failure the plain template is decoded to give the caller something to return with.
        return DecodedPayload(payload.value_or(vantrel::ExtensionResources::makeTitleTemplateArchive().payload()));
    }

    vantrel::testing::TemporaryFolder bundle_;
};

}  // namespace

TEST_F(TitlePasteboard, OneTitleAfterAGap) {
    // The group starts at 0 s and the title at 2 s. 2 s is 47.95 frames, rounded to 48, and the
    // end at 3.5 s is 83.92, rounded to 84. The gap is therefore 48 x 1001 = 48048 and the title
    // 36 x 1001 = 36036.
    const DecodedPayload built = buildDecoded({{entry("Hello", 2.0, 1.5)}}, std::vector<double>{0});

    // Storyline: a 48-frame gap, then the template's own title for frames 48 to 84.
    const auto storylines = built.elements(T::storylines);
    ASSERT_EQ(storylines.size(), 1u);
    const Index storyline = storylines[0];
    EXPECT_EQ(built.at(storyline).find("$class")->get<PlistUID>()->index, std::uint64_t(T::storylineClass));
    EXPECT_EQ(built.number(storyline, "anchoredLane"), 1);
    EXPECT_EQ(built.stringUnder(storyline, "anchorPair"), "{(0/1),(" + S + "/24000)}");
    EXPECT_EQ(built.stringUnder(storyline, "displayName"), "Storyline");
    EXPECT_TRUE(isUpperCaseUUID(built.stringUnder(storyline, "persistentID")));
    // This start object and the video properties are the template's own, referred to by index and
    // not copied.
    EXPECT_EQ(built.reference(storyline, "unclippedStart"), T::unclippedStart);
    EXPECT_EQ(built.reference(storyline, "videoProps"), T::videoProps);
    const auto items = built.elements(built.reference(storyline, "containedItems"));
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(built.stringUnder(items[0], "clippedRange"), "{(" + S + "/24000),(48048/24000)}");
    EXPECT_EQ(built.reference(items[0], "displayName"), T::gapName);
    EXPECT_EQ(built.reference(items[0], "$class"), T::gapClass);
    EXPECT_EQ(items[1], T::title);
    EXPECT_EQ(built.string(T::titleRange), "{(" + S + "/24000),(36036/24000)}");
    EXPECT_EQ(built.string(T::titleName), "Hello");
    // Lane and anchor belong to the storyline; a title inside it takes its place from the order of
    // the items and must carry neither.
    EXPECT_FALSE(built.at(T::title).contains("anchoredLane"));
    EXPECT_FALSE(built.at(T::title).contains("anchorPair"));

    // Whole ranges, top-level list, role, position.
    EXPECT_EQ(built.string(T::rangeFromZero), "{(0/1),(84084/24000)}");
    EXPECT_EQ(built.string(T::overallRange), "{(" + S + "/24000),(84084/24000)}");
    EXPECT_EQ(built.elements(T::topLevelItems), std::vector<Index>{storyline});
    EXPECT_EQ(built.string(T::role), kTitleRoleIdentifier);
    EXPECT_NE(dataText(built, T::position).find("value=\"0.0\""), std::string::npos);

    // Built-in title: its text and three colours, of the appended effect-value class.
    const auto values = effectValues(built, T::effect);
    ASSERT_EQ(values.size(), 4u);
    EXPECT_EQ(values[0].first, kBasicTitleTextKey);
    EXPECT_NE(values[0].second.find("<text>Hello</text>"), std::string::npos);
    const Index firstValue = built.elements(built.reference(T::effect, "effectValues"))[0];
    const Index valueClass = built.reference(firstValue, "$class");
    // The class is found by following the value's reference and compared by name, since it is
    // appended and has no fixed index in the template.
    EXPECT_EQ(*built.at(valueClass).find("$classname")->get<std::string>(), "FFMotionEffectValue");
    EXPECT_EQ(built.reference(built.reference(T::effect, "effectValues"), "$class"), T::effectValueArrayClass);
    EXPECT_TRUE(isUpperCaseUUID(built.stringUnder(firstValue, "persistentID")));

    // Persistent identifiers are new; the template's file and effect stay for a built-in title.
    for (const Index index : {Index{6}, Index{11}, Index{16}, Index{23}, Index{51}}) {
        SCOPED_TRACE(index);
        EXPECT_TRUE(isUpperCaseUUID(built.string(index)));
        EXPECT_FALSE(built.string(index).starts_with("0A0A0A0A"));
    }
    EXPECT_EQ(built.string(T::effectFileURL), vantrel::ExtensionResources::TitleTemplateArchive::kTemplateFileURL);
}

// Each group becomes a storyline whose lane is its position in the list plus one. The expected
// item counts include gaps, so they show where a gap was put in and where it was not.
TEST_F(TitlePasteboard, GroupsBecomeStorylinesOnTheirLanes) {
    struct Case {
        const char* name;
        std::vector<std::vector<TitleEntry>> groups;
        std::optional<std::vector<double>> starts;
        std::vector<std::int64_t> lanes;
        std::vector<std::size_t> itemCounts;
        std::string firstAnchor;
        bool topLevelReplaced;
    };
    // Anchors are the offset of 86314 frames plus the storyline's start: 86362 is 48 frames later
    // (2 s) and 86338 is 24 frames later (1 s). In the touching case A ends at 1.9995 s and B
    // starts at 2 s; both round to frame 48, so no gap lies between them. In the last case the
    // three items are A, one gap and B.
    const Case cases[] = {
        {"no starts: no leading gap", {{entry("A", 2.0, 1.5)}}, std::nullopt, {1}, {1},
         "{(0/1),(" + std::to_string(86362LL * 1001) + "/24000)}", true},
        {"titles 0.5 ms apart touch", {{entry("A", 1.0, 0.9995), entry("B", 2.0, 1.0)}}, std::vector<double>{1.0}, {1},
         {2}, "{(0/1),(" + std::to_string(86338LL * 1001) + "/24000)}", true},
        {"two groups", {{entry("A", 1, 1)}, {entry("B", 1.5, 1)}}, std::vector<double>{0, 0}, {1, 2}, {2, 2},
         "{(0/1),(" + S + "/24000)}", false},
        {"an empty first group keeps its lane number", {{}, {entry("B", 0, 1)}}, std::vector<double>{0, 0}, {2}, {1},
         "{(0/1),(" + S + "/24000)}", true},
        {"a title without length is left out", {{entry("A", 0, 1), entry("zero", 2, 0), entry("B", 3, 1)}},
         std::vector<double>{0}, {1}, {3}, "{(0/1),(" + S + "/24000)}", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DecodedPayload built = buildDecoded(c.groups, c.starts);
        const auto storylines = built.elements(T::storylines);
        ASSERT_EQ(storylines.size(), c.lanes.size());
        for (std::size_t i = 0; i < storylines.size(); ++i) {
            EXPECT_EQ(built.number(storylines[i], "anchoredLane"), c.lanes[i]);
            EXPECT_EQ(built.elements(built.reference(storylines[i], "containedItems")).size(), c.itemCounts[i]);
        }
        EXPECT_EQ(built.stringUnder(storylines[0], "anchorPair"), c.firstAnchor);
        // With a single storyline the top-level list holds exactly that storyline. With two groups
        // it must not equal a list of the first one alone.
        EXPECT_EQ(built.elements(T::topLevelItems) == std::vector<Index>{storylines[0]}, c.topLevelReplaced);
        for (const Index storyline : storylines) {
            for (const Index item : built.elements(built.reference(storyline, "containedItems"))) {
                // The count of three would also fit the zero-length title standing in place of the
                // gap, so the names are checked as well.
                if (built.reference(item, "$class") != T::gapClass) {
                    EXPECT_NE(built.stringUnder(item, "displayName"), "zero");
                }
            }
        }
    }
}

TEST_F(TitlePasteboard, FurtherTitlesAreCopiesWithTheirOwnValues) {
    const DecodedPayload built =
        buildDecoded({{entry("First", 0, 1), entry("Second", 1, 1)}}, std::vector<double>{0}, style(25));
    const auto items = built.elements(built.reference(built.elements(T::storylines)[0], "containedItems"));
    ASSERT_EQ(items.size(), 2u);
    // The first title takes over the template's title object; the second is an appended copy.
    EXPECT_EQ(items[0], T::title);
    const Index copy = items[1];
    EXPECT_GE(copy, kTemplateObjectCount);
    EXPECT_EQ(built.stringUnder(copy, "displayName"), "Second");
    // The copy's range starts at the offset too and not at its place in the storyline: 24 frames,
    // or 24024, from S.
    EXPECT_EQ(built.stringUnder(copy, "clippedRange"), "{(" + S + "/24000),(24024/24000)}");
    EXPECT_EQ(built.string(T::titleName), "First");

    // The copy's own objects: effect with its own values, position, identifiers.
    const Index copiedEffect = built.reference(copy, "effect");
    EXPECT_GE(copiedEffect, kTemplateObjectCount);
    EXPECT_NE(effectValues(built, copiedEffect)[0].second.find("<text>Second</text>"), std::string::npos);
    // Reading the first title again after the second shows that the copy's text did not overwrite
    // the values of the original.
    EXPECT_NE(effectValues(built, T::effect)[0].second.find("<text>First</text>"), std::string::npos);
    const Index copiedPosition = built.reference(built.reference(copy, "videoProps"), "position");
    EXPECT_NE(dataText(built, copiedPosition).find("value=\"-25.0\""), std::string::npos);
    EXPECT_NE(dataText(built, T::position).find("value=\"-25.0\""), std::string::npos);
    const std::set<std::string> ids{built.stringUnder(T::title, "persistentID"), built.stringUnder(copy, "persistentID"),
                                    built.stringUnder(T::effect, "persistentID"),
                                    built.stringUnder(copiedEffect, "persistentID")};
    // A set drops duplicates, so four entries mean that both titles and both effects have
    // identifiers of their own.
    EXPECT_EQ(ids.size(), 4u);
    EXPECT_FALSE(built.at(copy).contains("anchoredLane"));
    // Shared: the effect's file and identifier, the role of a title's group is its own copy.
    EXPECT_EQ(built.reference(copiedEffect, "fileURL"), T::effectFileURL);
    EXPECT_EQ(built.reference(copiedEffect, "effectID"), T::effectID);
    EXPECT_GE(built.reference(copy, "roleUID"), kTemplateObjectCount);
}

TEST_F(TitlePasteboard, TemplateTitlesNameTheirTemplateAndCarryTheExtraValues) {
    TemplateInfo info;
    info.effectID = "~/Titles.localized/Pop/Pop.moti";
    info.fileURL = "file:///home/u/Pop.moti";
    const std::vector<EffectValueEntry> extras{{"9999/1/2", {'v'}}};
    // The built-in title's text is not needed for a template.
    std::filesystem::remove(bundle_ / "BasicTitleOzml.xml");
    const DecodedPayload built = buildDecoded({{entry("A", 0, 1)}}, std::vector<double>{0}, style(), info, extras);
    EXPECT_EQ(built.string(T::effectFileURL), info.fileURL);
    EXPECT_EQ(built.string(T::effectID), info.effectID);
    const auto values = effectValues(built, T::effect);
    // The info has no text ozml, no style id and no word key path, which leaves the extra value as
    // the only one.
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values[0], (std::pair<std::string, std::string>{"9999/1/2", "v"}));
}

TEST_F(TitlePasteboard, NothingToBuildOrNoTemplate) {
    // No groups, groups without titles and a group whose only title has no length all give an
    // empty result and not an error.
    EXPECT_FALSE(tryBuild({}, std::nullopt));
    EXPECT_FALSE(tryBuild({{}, {}}, std::vector<double>{0, 0}));
    EXPECT_FALSE(tryBuild({{entry("zero", 1, 0)}}, std::vector<double>{0}));

    using Error = PasteboardArchiveError;
    // A template shorter than the objects the build uses.
    auto shortArchive = vantrel::ExtensionResources::makeTitleTemplateArchive();
    // Cuts the archive from 88 to 60 objects and overwrites the template in the folder, so the
    // build must report an index outside it.
    shortArchive.objects.resize(60);
    shortArchive.writeTemplate(bundle_.path(), kTitleTemplateName);
    vantrel::testing::expectErrorKind<Error>([&] { tryBuild({{entry("A", 0, 1)}}, std::nullopt); },
                                             Error::Kind::indexOutOfRange);
    // No built-in title text.
    vantrel::ExtensionResources::writeTitleResources(bundle_.path());
    // The complete template has just been written back; otherwise this step would still run
    // against the shortened one.
    std::filesystem::remove(bundle_ / "BasicTitleOzml.xml");
    vantrel::testing::expectErrorKind<Error>([&] { tryBuild({{entry("A", 0, 1)}}, std::nullopt); },
                                             Error::Kind::templateMissing);
    // No template.
    std::filesystem::remove(bundle_ / "BasicTitleTemplate.plist");
    vantrel::testing::expectErrorKind<Error>([&] { probePayload(bundle_.path()); }, Error::Kind::templateMissing);
}

// 21600000/6000 is exactly 3600 s, whereas the offset of a built title is rounded to whole frames.
// The length is a single frame, 1001/24000.
TEST_F(TitlePasteboard, ProbeIsOneFrameAtTheOffset) {
    const DecodedPayload probe(probePayload(bundle_.path()));
    EXPECT_EQ(probe.string(T::role), kProbeRoleIdentifier);
    EXPECT_EQ(probe.string(T::rangeFromZero), "{(0/1),(1001/24000)}");
    EXPECT_EQ(probe.string(T::overallRange), "{(21600000/6000),(1001/24000)}");
    EXPECT_EQ(probe.string(T::titleRange), "{(21600000/6000),(1001/24000)}");
    // The probe changes objects in place and appends none.
    EXPECT_EQ(probe.objects.size(), std::size_t(kTemplateObjectCount));
}
