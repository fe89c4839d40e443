/*
 * Feeds timeline texts, good and broken, to the functions that reduce a timeline to smaller views:
 * a compact JSON text, keyposes per lane label, and named intervals per lane label. Unreadable
 * input must give an empty view or come back as it was, while a readable timeline loses just its
 * malformed parts. The last tests fill a knowledge registry from a small in-memory provider and
 * compare the reference text rendered for different model providers. The tests share no state and
 * can run in any order.
 */
#include "VantrelAI/PluginAgent/AgentTimelineViews.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vantrel::AIPluginAgent {
namespace {

using nlohmann::json;

TEST(AgentTimelineViews, UnreadableTimelinesGiveEmptyViewsAndTheCompactorEchoes) {
    // One lane that is not an object, the 7, makes the whole timeline unreadable even though a
    // good lane stands beside it. The last text has the shape of a timeline, but the byte 0xFF
    // cannot occur in UTF-8.
    const char* const texts[] = {
        "not json",
        "[1, 2]",
        R"({"lanes": 3})",
        R"({"lanes": [{"label": "A", "keyposes": []}, 7]})",
        R"({"other": []})",
        "{\"lanes\": [{\"label\": \"\xff\", \"keyposes\": []}]}",  // not UTF-8
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(decodeLanes(text).has_value());
        // The compactor hands back its input byte for byte, so its result need not be JSON. Code
        // that parses the result has to allow for that.
        EXPECT_EQ(compactTimelineForAI(text), text);
        EXPECT_TRUE(extractLanes(text).empty());
        EXPECT_TRUE(extractIntervals(text).empty());
    }
}

// A lane needs a "label" to survive, but the label may be of another type: 5 stays 5, while the
// lane with just a key goes, keyposes and all. A lane without keyposes gains no empty list.
// Keyposes are copied whole, unknown members such as "extra" included.
TEST(AgentTimelineViews, CompactKeepsLabelsAndKeyposesOnly) {
    std::string timeline = R"({"version": 3, "lanes": [
        {"label": "Speed", "key": "speed", "enabled": true,
         "keyposes": [{"time": 0, "values": [1], "outgoing": {"curve": 2}, "extra": "kept"}]},
        {"key": "nolabel", "keyposes": []},
        {"label": 5, "color": "red"}
    ]})";
    // Parsing both sides keeps key order and spacing out of the comparison.
    json compact = json::parse(compactTimelineForAI(timeline));
    json expected = json::parse(R"({"lanes": [
        {"label": "Speed", "keyposes": [{"time": 0, "values": [1], "outgoing": {"curve": 2}, "extra": "kept"}]},
        {"label": 5}
    ]})");
    EXPECT_EQ(compact, expected);
}

// In "Blur" the keyposes at 0.3, 0.4 and "0.5" drop out because a value or the time is not a
// number, which leaves 0 and 1. "Seed" has no keypose list and gets no entry, whereas "Empty" has
// one and keeps an empty entry. Of two lanes with the same label the later one wins, so "Twice"
// holds just the keypose at 0.5.
TEST(AgentTimelineViews, ExtractLanesSkipsMalformedKeyposesAndLanes) {
    std::string timeline = "{\"lanes\": ["
                           "{\"label\": \"Blur\", \"keyposes\": [{\"time\": 0, \"values\": [1]},"
                           " {\"time\": 0.3, \"values\": [null]}, {\"time\": 0.4, \"values\": [\"2\"]},"
                           " {\"time\": \"0.5\", \"values\": [3]}, {\"time\": 1, \"values\": [4, 5.5]}]},"
                           "{\"label\": \"Seed\"},"
                           "{\"keyposes\": []},"
                           "{\"label\": \"Empty\", \"keyposes\": []},"
                           "{\"label\": \"Twice\", \"keyposes\": [{\"time\": 0, \"values\": [1]}]},"
                           "{\"label\": \"Twice\", \"keyposes\": [{\"time\": 0.5, \"values\": [2]}]},"
                           "{\"label\": \"Scale\\u001f2\", \"keyposes\": [{\"time\": 0, \"values\": []}]}"
                           "]}";
    auto lanes = extractLanes(timeline);
    // The separator literal is split before the 2 because a hex escape takes in every hex digit
    // that follows: "\x1f2" would be read as one escape.
    std::map<std::string, std::vector<ExistingKeypose>> expected{
        {"Blur", {{0, {1}}, {1, {4, 5.5}}}},
        {"Empty", {}},
        {"Twice", {{0.5, {2}}}},
        {"Scale\x1f" "2", {{0, {}}}},
    };
    EXPECT_EQ(lanes, expected);
}

TEST(AgentTimelineViews, IntervalsNameCurvesAndModulations) {
    struct Case {
        const char* name;
        const char* outgoing;
        const char* curve;
        const char* modulation;
    };
    // With "endpoints_linked" true the curve is "hold" whatever its code, but only a real boolean
    // counts, so 1 leaves code 0 in force as "linear". Fractions are cut off: 5.7 reads as 5,
    // "bounce", and 3.2 as 3, "handheld". The huge integer 4294967298 is 2^32 + 2, so cutting it
    // to 32 bits would wrongly give modulation 2, "oscillate".
    const Case cases[] = {
        {"curve code", R"({"curve": 1})", "easeIn", "none"},
        {"hold with modulation", R"({"endpoints_linked": true, "curve": 1, "modulation": 2})", "hold", "oscillate"},
        {"empty", "{}", "easeInOut", "none"},
        {"unknown curve", R"({"curve": 9})", "easeInOut", "none"},
        {"fractional code", R"({"curve": 5.7, "modulation": 3.2})", "bounce", "handheld"},
        {"linked not boolean", R"({"endpoints_linked": 1, "curve": 0})", "linear", "none"},
        {"codes as text", R"({"curve": "2", "modulation": "1"})", "easeInOut", "none"},
        // Codes too large for an integer are unknown codes, never converted.
        {"huge curve", R"({"curve": 1e300, "modulation": -1e300})", "easeInOut", "none"},
        {"huge integer", R"({"curve": 18446744073709551615, "modulation": 4294967298})", "easeInOut", "none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case's object is spliced in as the "outgoing" of the first keypose, which describes
        // the interval up to the next one. The two keyposes therefore make one interval, 0.25 to
        // 0.75, and the null on the last one plays no part.
        std::string timeline = std::string(R"({"lanes": [{"label": "X", "keyposes": [{"time": 0.25, "values": [0], "outgoing": )") +
                               c.outgoing + R"(}, {"time": 0.75, "values": [1], "outgoing": null}]}]})";
        auto intervals = extractIntervals(timeline);
        // Both assertions must come before the indexing: operator[] on the map would insert a
        // missing "X", and element 0 of an empty vector is undefined behaviour.
        ASSERT_EQ(intervals.count("X"), 1u);
        ASSERT_EQ(intervals["X"].size(), 1u);
        EXPECT_EQ(intervals["X"][0], (ExistingInterval{0.25, 0.75, c.curve, c.modulation}));
    }
}

// A null "outgoing" drops the interval it starts, so "Three" loses 0 to 0.5 and keeps 0.5 to 1,
// where code 4 is "elastic". "One" has a single keypose and hence no pair, and the text time in
// "BadTime" spoils its only pair, yet both labels keep an empty entry.
TEST(AgentTimelineViews, IntervalsSkipPairsWithoutOutgoingAndKeepEmptyLanes) {
    std::string timeline = R"({"lanes": [
        {"label": "One", "keyposes": [{"time": 0, "values": [1], "outgoing": {"curve": 0}}]},
        {"label": "Three", "keyposes": [
            {"time": 0, "values": [1], "outgoing": null},
            {"time": 0.5, "values": [2], "outgoing": {"curve": 4}},
            {"time": 1, "values": [3]}]},
        {"label": "BadTime", "keyposes": [{"time": "0", "outgoing": {}}, {"time": 1}]}
    ]})";
    auto intervals = extractIntervals(timeline);
    std::map<std::string, std::vector<ExistingInterval>> expected{
        {"One", {}},
        {"Three", {{0.5, 1, "elastic", "none"}}},
        {"BadTime", {}},
    };
    EXPECT_EQ(intervals, expected);
}

// Everything from the first 0x1F on is cut, later separators included. A name that starts with the
// separator becomes empty, and multi-byte UTF-8 letters pass through untouched.
TEST(AgentTimelineViews, DisplayNameStopsAtTheFirstUnitSeparator) {
    EXPECT_EQ(laneDisplayName("Scale\x1f" "2\x1f" "3"), "Scale");
    EXPECT_EQ(laneDisplayName("Größe"), "Größe");
    EXPECT_EQ(laneDisplayName("\x1f" "x"), "");
}

// Returns copies of a name and topics fixed at construction, so the rendered text can vary only
// with the registry's contents, the prompt and the model provider.
class FixedProvider : public AIKnowledgeProvider {
public:
    FixedProvider(std::string name, std::vector<AIKnowledgeTopic> topics) : name_(std::move(name)), topics_(std::move(topics)) {}
    std::string name() const override { return name_; }
    std::vector<AIKnowledgeTopic> topics() const override { return topics_; }

private:
    std::string name_;
    std::vector<AIKnowledgeTopic> topics_;
};

TEST(AgentTimelineViews, RenderDocsGroupsBySourceInAscendingOrder) {
    AIKnowledgeRegistry empty;
    EXPECT_EQ(renderDocs("anything", AIProvider::anthropic, empty), "REFERENCE DOCS:\n(none registered)");
    EXPECT_EQ(renderDocs("anything", AIProvider::local, empty), "REFERENCE DOCS:\n(none registered)");

    AIKnowledgeRegistry registry;
    // "b" is registered before "a" on purpose: the expected text lists "a" first, which shows that
    // sources are sorted and not printed in order of registration.
    registry.registerProvider(std::make_shared<FixedProvider>(
        "b", std::vector<AIKnowledgeTopic>{{"b1", "First of b", "Body b1."}, {"b2", "Second of b", "Body b2."}}));
    registry.registerProvider(
        std::make_shared<FixedProvider>("a", std::vector<AIKnowledgeTopic>{{"a1", "Only a", "Body a1."}}));
    // The prompt matches none of the topics, yet all three are printed, because relevance does not
    // filter the text for this provider.
    EXPECT_EQ(renderDocs("anything", AIProvider::openai, registry),
              "REFERENCE DOCS:\n"
              "\n# a\n"
              "\n## a1 - Only a\nBody a1.\n"
              "\n# b\n"
              "\n## b1 - First of b\nBody b1.\n"
              "\n## b2 - Second of b\nBody b2.\n");
}

TEST(AgentTimelineViews, RenderDocsForTheLocalModelTakesTwoRelevantEntries) {
    AIKnowledgeRegistry registry;
    registry.registerProvider(std::make_shared<FixedProvider>(
        "guide", std::vector<AIKnowledgeTopic>{{"wiggle", "Wiggle lanes", "How to wiggle a lane with modulation."},
                                               {"colour", "Colours", "Gradients and palettes."},
                                               {"speed", "Speed lane", "The speed lane sets playback speed of a wiggle."},
                                               {"seed", "Seed", "Random seed values."}}));
    // Four topics are offered and the local model gets two. The colour topic never mentions the
    // prompt's word, so its body must be among those left out.
    std::string docs = renderDocs("wiggle", AIProvider::local, registry);
    EXPECT_EQ(docs.rfind("REFERENCE DOCS:\n\n# guide\n", 0), 0u) << docs;
    std::size_t headings = 0;
    // Each search restarts one character past the last hit so that the same heading is not counted
    // twice. The pattern needs two hash signs, so the "# guide" source line does not count.
    for (std::size_t at = docs.find("\n## "); at != std::string::npos; at = docs.find("\n## ", at + 1)) ++headings;
    EXPECT_EQ(headings, 2u) << docs;
    EXPECT_EQ(docs.find("Gradients"), std::string::npos) << docs;
}

}  // namespace
}  // namespace vantrel::AIPluginAgent
