/*
 * Builds caption pasteboard payloads from a template archive and checks the decoded object graph
 * against that template. The fixture writes a template into its own temporary bundle, the builder
 * reads it from there, and the result is decoded into a list of objects that refer to each other
 * by index. Template objects keep their index in the built archive and copies are appended behind
 * them, so indices taken from the source also find their objects in the result. A template
 * therefore has to be written before build is called, and the source returned with it is the key
 * to reading the output.
 */
#include "Vantrel_Quen_FCP/Captions/FCPCaptionPasteboardBuilder.hpp"

#include "Hosts/ExtensionResources/CaptionTemplateArchive.hpp"
#include "Platform/PropertyList/PropertyListSerialization.hpp"
#include "tests/Support/DecodedPayload.hpp"
#include "tests/Support/ExpectError.hpp"
#include "tests/Support/TemporaryFolder.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <limits>
#include <set>
#include <tuple>

using namespace vantrel;
namespace Builder = vantrel::FCPCaptionPasteboardBuilder;
using Builder::Entry;
using vantrel::ExtensionResources::CaptionTemplateArchive;
using vantrel::ExtensionResources::CaptionTemplateOptions;

namespace {

using Index = std::int64_t;

// The order decides where each caption stands in the template's captions list: iTT at 0, SRT at 1,
// CEA-608 at 2. formatPosition and the damage cases further down count on it.
std::vector<std::string> allRoles() {
    return {Builder::roleIdentifier(CaptionFormat::itt), Builder::roleIdentifier(CaptionFormat::srt),
            Builder::roleIdentifier(CaptionFormat::cea608)};
}

// Uses the enum's numeric value as the index, so the enum and allRoles must keep the same order.
std::size_t formatPosition(CaptionFormat format) {
    return static_cast<std::size_t>(format);
}

struct Decoded : vantrel::testing::DecodedPayload {
    using DecodedPayload::DecodedPayload;

    // Takes the list's index from the source template and reads it in the built archive, which
    // works because the builder leaves template objects where they were.
    std::vector<Index> anchoredCaptions(const CaptionTemplateArchive& source) const {
        return elements(source.anchoredItems);
    }
    // The caption's first text block's first item array, as (item, text) pairs.
    std::vector<std::pair<Index, std::string>> items(Index caption, std::size_t itemArray = 0) const {
        const Index block = elements(reference(caption, "captionTextBlocks")).at(0);
        const Index captions = reference(block, "avCaptionsDictionary");
        std::vector<std::pair<Index, std::string>> result;
        // The first index chooses one of the text block's item arrays; tests read both 0 and 1,
        // since each must hold the same lines.
        for (const Index item : elements(elements(captions).at(itemArray))) {
            const Index textObject = reference(reference(item, "attributedString"), "NSString");
            const auto& value = objects.at(static_cast<std::size_t>(textObject));
            // The text is either a plain string object or a dictionary with the text under
            // NS.string, depending on how the template was archived.
            result.emplace_back(item, value.is<std::string>()
                                          ? *value.get<std::string>()
                                          : *value.get<PlistDictionary>()->find("NS.string")->get<std::string>());
        }
        return result;
    }
};

class CaptionPasteboard : public ::testing::Test {
protected:
    // Writes the template where build looks for it and returns the same archive, so a test can
    // compare the result with the objects it came from. A second call replaces the earlier
    // template.
    CaptionTemplateArchive useTemplate(const CaptionTemplateOptions& options = {}) {
        auto archive = vantrel::ExtensionResources::makeCaptionTemplateArchive(allRoles(), options);
        archive.writeTemplate(bundle_.path(), Builder::kTemplateName);
        return archive;
    }
    // For archives that a test has changed first, such as the damaged ones.
    void useTemplate(const CaptionTemplateArchive& archive) {
        archive.writeTemplate(bundle_.path(), Builder::kTemplateName);
    }

    Decoded build(const std::vector<Entry>& entries, CaptionFormat format,
                  const std::string& frameDuration = "100/2500s") {
        // The timeline offset is 3600 s in each test that uses this helper. At the default
        // 100/2500s, which is 25 fps, that is 3600 × 2500 = 9000000, the base of the expected
        // anchor times.
        const auto payload = Builder::build(entries, format, frameDuration, 3600, bundle_.path());
        // ASSERT cannot be used in a function that returns a value. A missing payload is reported
        // here and an empty one is decoded in its place.
        EXPECT_TRUE(payload.has_value());
        return Decoded(payload.value_or(std::vector<std::uint8_t>{}));
    }

    template <class Function>
    void expectError(Function&& function, PasteboardArchiveError::Kind kind) {
        vantrel::testing::expectErrorKind<PasteboardArchiveError>(std::forward<Function>(function), kind);
    }

    // GoogleTest makes a new fixture for each test, so each one starts with a bundle that has no
    // template.
    vantrel::testing::TemporaryFolder bundle_;
};

}  // namespace

TEST_F(CaptionPasteboard, BuildsEachFormatsCaptionsObjectByObject) {
    for (const CaptionFormat format : kAllCaptionFormats) {
        SCOPED_TRACE(rawValue(format));
        const auto source = useTemplate();
        // The template caption whose role belongs to this format; the others serve as a check on
        // what must not change.
        const auto& pattern = source.captions[formatPosition(format)];
        const Decoded built = build({{"First caption", 1.0, 2.0}, {"Second caption", 4.0, 1.0}}, format);

        EXPECT_EQ(*built.outer.find("payloadVersion"), PlistValue(3));
        // The archive's entry points stay the same, so they still refer to the right objects after
        // copies are added.
        EXPECT_EQ(*built.archive.find("$top"), *source.archive.find("$top"));

        const auto anchored = built.anchoredCaptions(source);
        ASSERT_EQ(anchored.size(), 2u);
        EXPECT_EQ(anchored[0], pattern.caption) << "the first entry fills the template's caption";
        EXPECT_GE(anchored[1], static_cast<Index>(source.objects.size())) << "the second is a copy";

        std::set<std::string> persistentIDs;
        // The first value is the start, the second the length, both in units of 1/2500 s. The
        // first entry starts at 3600 + 1 s, so 3601 × 2500 = 9002500, and lasts 2 s, which is
        // 5000. The second starts at 3604 s, which is 9010000, and lasts 2500.
        const std::pair<const char*, const char*> expectedTimes[] = {{"{(0/1),(9002500/2500)}", "{(0/1),(5000/2500)}"},
                                                                     {"{(0/1),(9010000/2500)}", "{(0/1),(2500/2500)}"}};
        const char* texts[] = {"First caption", "Second caption"};
        for (std::size_t k = 0; k < 2; ++k) {
            SCOPED_TRACE(k);
            const Index caption = anchored[k];
            // Class descriptions and the role are shared with the pattern; everything else is its own.
            EXPECT_EQ(built.reference(caption, "$class"), built.reference(pattern.caption, "$class"));
            // Comparing indices and not just strings shows that the copy refers to the same role
            // object.
            EXPECT_EQ(built.reference(caption, "roleUID"), built.reference(pattern.caption, "roleUID"));
            EXPECT_EQ(built.stringUnder(caption, "roleUID"), pattern.role);
            EXPECT_EQ(built.stringUnder(caption, "displayName"), texts[k]);
            EXPECT_EQ(built.stringUnder(caption, "anchorPair"), expectedTimes[k].first);
            EXPECT_EQ(built.stringUnder(caption, "clippedRange"), expectedTimes[k].second);
            const std::string persistentID = built.stringUnder(caption, "persistentID");
            EXPECT_TRUE(vantrel::testing::isUpperCaseUUID(persistentID)) << persistentID;
            // Caption and text block identifiers go into one set, so a repeat of either kind makes
            // it smaller than the 2 × 2 entries expected below.
            persistentIDs.insert(persistentID);
            const Index block = built.elements(built.reference(caption, "captionTextBlocks")).at(0);
            persistentIDs.insert(built.stringUnder(block, "persistentID"));

            for (std::size_t itemArray : {0u, 1u}) {
                const auto items = built.items(caption, itemArray);
                ASSERT_EQ(items.size(), 1u);
                EXPECT_EQ(items[0].second, texts[k]);
                // Row 15 is the bottom row, where a single line goes.
                EXPECT_EQ(built.number(items[0].first, "cellY"), 15);
                // The column is 30 minus the length of the text: \"First caption\" has 13
                // characters and starts at 17, \"Second caption\" has 14 and starts at 16.
                EXPECT_EQ(built.number(items[0].first, "cellX"), 30 - static_cast<int>(std::string(texts[k]).size()));
                EXPECT_EQ(built.elements(built.reference(items[0].first, "rubyText")).size(),
                          std::string(texts[k]).size());
                // The region and the text attributes are shared by index with the template, unlike
                // the item itself.
                EXPECT_EQ(built.reference(items[0].first, "regionString"), source.regionString);
                EXPECT_EQ(built.reference(built.reference(items[0].first, "attributedString"), "NSAttributes"),
                          source.attributes);
            }
        }
        EXPECT_EQ(persistentIDs.size(), 4u) << "every caption and text block has a new identifier";
        // The container starts at the offset itself, not at the first caption, and runs to the end
        // of the last one: 4 + 1 = 5 s, or 12500. The sequence has the same length but counts from
        // zero.
        EXPECT_EQ(built.stringUnder(source.container, "clippedRange"), "{(9000000/2500),(12500/2500)}");
        EXPECT_EQ(built.stringUnder(source.sequence, "clippedRange"), "{(0/1),(12500/2500)}");
        // The captions of the other formats are left as they were, and no longer listed.
        for (const auto& other : source.captions) {
            // Objects of the unused captions stay in the archive unchanged, since removing them
            // would shift the indices of all that follow.
            if (other.caption != pattern.caption) {
                EXPECT_EQ(built.objects[other.caption], source.objects[other.caption]);
            }
        }
    }
}

TEST_F(CaptionPasteboard, PlacesCaptionsOnWholeFrames) {
    struct Case {
        const char* name;
        std::string frameDuration;
        std::vector<Entry> entries;
        std::vector<std::pair<std::string, std::string>> captions;  // anchor pair, clipped range, in anchored order
        std::string container;
        std::string sequence;
    };
    // Times snap to whole frames. At 25 fps, 2.5 s is 62.5 frames and becomes 63, so 6300/2500. At
    // 1001/24000s the offset of 3600 s is about 86313.69 frames and becomes 86314, times 1001 =
    // 86400314, while 2 s is about 47.95 frames and becomes 48 × 1001 = 48048.
    const Case cases[] = {
        {"one entry of 62.5 frames",
         "100/2500s",
         {{"a", 0, 2.5}},
         {{"{(0/1),(9000000/2500)}", "{(0/1),(6300/2500)}"}},
         "{(9000000/2500),(6300/2500)}",
         "{(0/1),(6300/2500)}"},
        {"offset rounded up to whole frames",
         "1001/24000s",
         {{"a", 0, 2}},
         {{"{(0/1),(86400314/24000)}", "{(0/1),(48048/24000)}"}},
         "{(86400314/24000),(48048/24000)}",
         "{(0/1),(48048/24000)}"},
        {"cut at the next start",
         "100/2500s",
         {{"a", 0, 2.5}, {"b", 2, 1}},
         {{"{(0/1),(9000000/2500)}", "{(0/1),(5000/2500)}"}, {"{(0/1),(9005000/2500)}", "{(0/1),(2500/2500)}"}},
         "{(9000000/2500),(7500/2500)}",
         "{(0/1),(7500/2500)}"},
        {"zero and negative lengths last one frame",
         "100/2500s",
         {{"a", 0, 0}, {"b", 1, -3}},
         {{"{(0/1),(9000000/2500)}", "{(0/1),(100/2500)}"}, {"{(0/1),(9002500/2500)}", "{(0/1),(100/2500)}"}},
         "{(9000000/2500),(2600/2500)}",
         "{(0/1),(2600/2500)}"},
        {"the earlier of two equal starts",
         "100/2500s",
         {{"a", 1, 2}, {"b", 1, 2}},
         {{"{(0/1),(9002500/2500)}", "{(0/1),(100/2500)}"}, {"{(0/1),(9002500/2500)}", "{(0/1),(5000/2500)}"}},
         "{(9000000/2500),(7500/2500)}",
         "{(0/1),(7500/2500)}"},
        {"placed by start time",
         "100/2500s",
         {{"late", 3, 1}, {"early", 1, 1}},
         {{"{(0/1),(9002500/2500)}", "{(0/1),(2500/2500)}"}, {"{(0/1),(9007500/2500)}", "{(0/1),(2500/2500)}"}},
         "{(9000000/2500),(10000/2500)}",
         "{(0/1),(10000/2500)}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The template is written again for each case, so nothing from an earlier build can carry
        // over.
        const auto source = useTemplate();
        const Decoded built = build(c.entries, CaptionFormat::srt, c.frameDuration);
        const auto anchored = built.anchoredCaptions(source);
        ASSERT_EQ(anchored.size(), c.captions.size());
        for (std::size_t k = 0; k < anchored.size(); ++k) {
            EXPECT_EQ(built.stringUnder(anchored[k], "anchorPair"), c.captions[k].first);
            // A caption ends at the next start at the latest: one from 0 to 2.5 s followed by a
            // start at 2 s keeps 5000/2500. It still lasts at least one frame, so the earlier of
            // two equal starts gets 100/2500 instead of nothing.
            EXPECT_EQ(built.stringUnder(anchored[k], "clippedRange"), c.captions[k].second);
        }
        // The length reaches the end of the last caption as adjusted, not as entered: a start at 1
        // s with a length of -3 s ends after one frame, so 2500 + 100 = 2600.
        EXPECT_EQ(built.stringUnder(source.container, "clippedRange"), c.container);
        EXPECT_EQ(built.stringUnder(source.sequence, "clippedRange"), c.sequence);
    }
    const auto source = useTemplate();
    const Decoded ordered = build({{"late", 3, 1}, {"early", 1, 1}}, CaptionFormat::srt);
    // Times alone would not show that the text moved along with them. The name proves that entries
    // are sorted before the first one fills the template's own caption.
    EXPECT_EQ(ordered.stringUnder(ordered.anchoredCaptions(source)[0], "displayName"), "early");
}

TEST_F(CaptionPasteboard, FillsLinesAndCells) {
    struct Case {
        const char* name;
        CaptionFormat format;
        std::string text;
        std::string displayName;
        std::vector<std::tuple<std::string, std::int64_t, std::int64_t>> items;  // text, cellX, cellY
    };
    const std::string thirty(30, 'x');
    // CEA-608 gets one item per line, stacked upward from row 15, so three lines take rows 13, 14
    // and 15. SRT and iTT keep one item, and its line break counts as a unit: \"one\\ntwo\" has 7,
    // so column 23. The emoji counts as two UTF-16 units, which makes 8 with the six before it, so
    // column 22. An empty line still gets an item, at column 30. In the display name each line
    // break becomes a space, also the last one.
    const Case cases[] = {
        {"two CEA-608 lines",
         CaptionFormat::cea608,
         "Hello\nWorld",
         "Hello World",
         {{"Hello", 25, 14}, {"World", 25, 15}}},
        {"lines of their own lengths",
         CaptionFormat::cea608,
         "Hi\nthere you",
         "Hi there you",
         {{"Hi", 28, 14}, {"there you", 21, 15}}},
        {"empty last line", CaptionFormat::cea608, "a\nbb\n", "a bb ", {{"a", 29, 13}, {"bb", 28, 14}, {"", 30, 15}}},
        {"one CEA-608 line", CaptionFormat::cea608, "Alone", "Alone", {{"Alone", 25, 15}}},
        {"thirty units", CaptionFormat::cea608, thirty, thirty, {{thirty, 0, 15}}},
        {"UTF-16 units, not bytes",
         CaptionFormat::itt,
         "Grüße \xF0\x9F\x8E\xAC",
         "Grüße \xF0\x9F\x8E\xAC",
         {{"Grüße \xF0\x9F\x8E\xAC", 22, 15}}},
        {"SRT keeps its line break", CaptionFormat::srt, "one\ntwo", "one two", {{"one\ntwo", 23, 15}}},
        {"iTT keeps its line break", CaptionFormat::itt, "one\ntwo", "one two", {{"one\ntwo", 23, 15}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto source = useTemplate();
        const Decoded built = build({{c.text, 0, 2}}, c.format);
        const Index caption = source.captions[formatPosition(c.format)].caption;
        EXPECT_EQ(built.stringUnder(caption, "displayName"), c.displayName);
        for (std::size_t itemArray : {0u, 1u}) {
            const auto items = built.items(caption, itemArray);
            ASSERT_EQ(items.size(), c.items.size());
            // Sets of indices reveal sharing: if two lines referred to the same ruby list or time
            // range, the set would be smaller than the number of items.
            std::set<Index> rubyLists;
            std::set<Index> timeRanges;
            for (std::size_t i = 0; i < items.size(); ++i) {
                const auto& [text, cellX, cellY] = c.items[i];
                EXPECT_EQ(items[i].second, text);
                EXPECT_EQ(built.number(items[i].first, "cellX"), cellX);
                EXPECT_EQ(built.number(items[i].first, "cellY"), cellY);
                const Index ruby = built.reference(items[i].first, "rubyText");
                // The expected column was 30 minus the number of units, so 30 minus the column
                // gives that number back.
                EXPECT_EQ(built.elements(ruby).size(), static_cast<std::size_t>(30 - cellX))
                    << "one ruby entry per UTF-16 unit";
                rubyLists.insert(ruby);
                timeRanges.insert(built.reference(items[i].first, "timeRange"));
                EXPECT_EQ(built.reference(items[i].first, "regionString"), source.regionString);
            }
            EXPECT_EQ(rubyLists.size(), items.size()) << "each line has its own ruby list";
            EXPECT_EQ(timeRanges.size(), items.size()) << "each line has its own time range";
        }
    }
}

TEST_F(CaptionPasteboard, KeepsOnlyTheFirstOfSeveralTemplateItems) {
    // Three items per array and strings stored as dictionaries: both differ from the default
    // template and take other paths through the builder and through items().
    CaptionTemplateOptions options;
    options.itemsPerArray = 3;
    options.archivedStrings = true;
    const auto source = useTemplate(options);
    for (const CaptionFormat format : {CaptionFormat::srt, CaptionFormat::cea608}) {
        SCOPED_TRACE(rawValue(format));
        const Decoded built = build({{"Only line", 0, 2}}, format);
        const Index caption = source.captions[formatPosition(format)].caption;
        const auto items = built.items(caption);
        ASSERT_EQ(items.size(), 1u);
        // The item that remains is the template's own first one, at its old index, and not a new
        // copy.
        EXPECT_EQ(items[0].first, source.captions[formatPosition(format)].items[0]);
        EXPECT_EQ(items[0].second, "Only line") << "an archived string takes the text in NS.string";
    }
}

TEST_F(CaptionPasteboard, BuildsNothingWithoutEntries) {
    // A usable template is in place, so the empty result can only come from the empty entry list.
    useTemplate();
    EXPECT_EQ(Builder::build({}, CaptionFormat::itt, "100/2500s", 3600, bundle_.path()), std::nullopt);
}

TEST_F(CaptionPasteboard, ReportsTemplatesItCannotUse) {
    using Kind = PasteboardArchiveError::Kind;
    const std::vector<Entry> entries{{"text", 0, 1}};
    // The template is read at each call, so the same lambda meets whatever the bundle holds at
    // that moment.
    auto buildSRT = [&] { Builder::build(entries, CaptionFormat::srt, "100/2500s", 3600, bundle_.path()); };

    // Has to come before the first useTemplate call, while the bundle is still empty.
    expectError(buildSRT, Kind::templateMissing);

    const auto whole = useTemplate().payload();
    {
        std::filesystem::path file = bundle_.path() / (std::string(Builder::kTemplateName) + ".plist");
        // The stream lives in its own block, so the shortened file is closed and complete before
        // build reads it.
        std::ofstream truncated(file, std::ios::binary | std::ios::trunc);
        truncated.write(reinterpret_cast<const char*>(whole.data()), static_cast<std::streamsize>(whole.size() - 40));
    }
    expectError(buildSRT, Kind::templateDamaged);

    // A well-formed archive that has no caption with the SRT role is reported as damaged, not as
    // missing.
    auto onlyITT =
        vantrel::ExtensionResources::makeCaptionTemplateArchive({Builder::roleIdentifier(CaptionFormat::itt)});
    useTemplate(onlyITT);
    expectError(buildSRT, Kind::templateDamaged);

    // A shorter or different archive: references that point past the end of the object list.
    struct Damage {
        const char* name;
        std::function<void(CaptionTemplateArchive&)> apply;
        // Most cases below expect this kind; a case that differs names its own.
        Kind kind = Kind::indexOutOfRange;
    };
    const Damage damages[] = {
        {"caption role",
         [](CaptionTemplateArchive& a) {
             // Index 1 is the SRT caption, the format that buildSRT asks for.
             a.objects[a.captions[1].caption].get<PlistDictionary>()->set("roleUID", PlistValue(PlistUID{99999}));
         }},
        {"text blocks",
         [](CaptionTemplateArchive& a) {
             a.objects[a.captions[1].caption].get<PlistDictionary>()->set("captionTextBlocks",
                                                                          PlistValue(PlistUID{99999}));
         }},
        {"item array",
         [](CaptionTemplateArchive& a) {
             a.objects[a.captions[1].itemArrays[0]].get<PlistDictionary>()->set(
                 "NS.objects", PlistValue(PlistArray{PlistValue(PlistUID{99999})}));
         }},
        {"time range",
         [](CaptionTemplateArchive& a) {
             // This one changes the iTT caption although SRT is being built: a reference past the
             // end is refused even outside the requested format.
             a.objects[a.captions[0].items[0]].get<PlistDictionary>()->set("timeRange", PlistValue(PlistUID{99999}));
         }},
        {"object list cut short", [](CaptionTemplateArchive& a) { a.objects.resize(a.objects.size() - 2); },
         Kind::templateDamaged},
        {"object list cut into the captions",
         [](CaptionTemplateArchive& a) {
             // Both are copied before the resize, which may remove them, and are appended again at
             // new positions. The archive then still holds a container and a sequence, and what
             // gets reported is the references into the part that was cut off.
             const PlistValue container = a.objects[a.container];
             const PlistValue sequence = a.objects[a.sequence];
             a.objects.resize(static_cast<std::size_t>(a.captions[1].caption) + 1);
             a.objects.push_back(container);
             a.objects.push_back(sequence);
         }},
    };
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.name);
        // Each case starts from a fresh archive, so damages do not add up.
        auto archive = vantrel::ExtensionResources::makeCaptionTemplateArchive(allRoles());
        damage.apply(archive);
        useTemplate(archive);
        expectError(buildSRT, damage.kind);
    }

    // The last case left a damaged file in the bundle. Without a good template its error could
    // come up in place of the one for the time.
    useTemplate();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    // Start and length are each tried with values that are not finite. They are refused before
    // they can become frame counts, since converting such a double to an integer is undefined in
    // C++.
    for (const Entry& bad : {Entry{"a", nan, 1}, Entry{"a", 0, infinity}, Entry{"a", 0, nan}}) {
        expectError([&] { Builder::build({bad}, CaptionFormat::srt, "100/2500s", 3600, bundle_.path()); },
                    Kind::invalidTime);
    }
    // The timeline offset is held to the same rule as the entries' own times.
    expectError([&] { Builder::build(entries, CaptionFormat::srt, "100/2500s", nan, bundle_.path()); },
                Kind::invalidTime);
    // Huge but finite times saturate instead of overflowing frames × numerator.
    EXPECT_TRUE(Builder::build({{"far", 1e300, 1e300}}, CaptionFormat::srt, "1001/24000s", 3600, bundle_.path()));
}
