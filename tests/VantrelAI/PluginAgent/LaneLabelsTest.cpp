/*
 * Checks how lane labels are gathered from a timeline or, failing that, from the schema text, and
 * how a fixed hold operation with a modulation is built for one lane. Labels from the timeline
 * come back sorted and cut at the unit separator, while labels from the schema keep their order of
 * appearance. The template looks its lane up in the same timeline JSON but compares the full
 * stored label, so a cut label does not always find its lane. Input that cannot be used leads to
 * the fallback or to an empty optional, not to an exception.
 */
#include "VantrelAI/PluginAgent/LaneLabels.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vantrel::AIPluginAgent {
namespace {

using nlohmann::json;
using Labels = std::vector<std::string>;

TEST(LaneLabels, TimelineLabelsSortedCutAndUnique) {
    // The third label is Blur, a unit separator and 2. Cut at the separator it becomes Blur, which
    // merges with the fourth lane, so four lanes give three labels.
    std::string timeline = "{\"lanes\": [{\"label\": \"Speed\", \"keyposes\": []}, {\"label\": \"Grain\", \"keyposes\": []},"
                           "{\"label\": \"Blur\\u001f2\", \"keyposes\": []}, {\"label\": \"Blur\", \"keyposes\": []}]}";
    EXPECT_EQ(laneLabels(timeline, "- \"Ignored\""), (Labels{"Blur", "Grain", "Speed"}));
}

TEST(LaneLabels, FallsBackToTheSchemaText) {
    const char* schema = "Lanes:\n"
                         "- \"Speed\": playback speed, then \"Seed\" is mentioned\n"
                         "\t \"Radius\" : pixels  \n"
                         "- \"Broken: one quote only\n"
                         "- \"\" empty label\n"
                         "- \"Speed\" again\n"
                         "- \"Größe\": scale\n"
                         "trailing \"";
    // Only the first quoted text of a line counts, so Seed is left out. The dash is optional, and
    // lines with a single quote, an empty label or a repeated one add nothing.
    Labels expected{"Speed", "Radius", "Größe"};
    EXPECT_EQ(laneLabels("not json", schema), expected);
    // A lane without a keyposes array does not count as a timeline lane, whereas the empty arrays
    // in the test above do.
    EXPECT_EQ(laneLabels(R"({"lanes": [{"label": "NoKeyposes"}]})", schema), expected);
    EXPECT_EQ(parseLabelsFromSchemaText(""), Labels{});
}

TEST(LaneLabels, ModulateTemplateHoldsTheFirstValueWithTheModulation) {
    std::string timeline = R"({"lanes": [{"label": "Radius", "keyposes": [
        {"time": 0.2, "values": [20], "outgoing": {"curve": 3}}, {"time": 1, "values": [80]}]}]})";
    auto text = buildModulateTemplate("radius", "", timeline);
    ASSERT_TRUE(text.has_value());
    // The template spans the whole clip from 0 to 1 instead of starting at the old 0.2. Both ends
    // hold the first value, 20, so the old 80 and curve 3 are dropped and only the modulation
    // moves the lane.
    json expected = json::parse(R"({"operations": [{"lane": "Radius", "hold_shape": 0, "keyposes": [
        {"time": 0, "values": [20], "outgoing": {"curve": 0, "endpoints_linked": true, "intensity": 1.0,
         "frequency": 0.5, "modulation": 1, "modulation_intensity": 0.5, "modulation_frequency": 0.5,
         "modulation_linked": true}},
        {"time": 1.0, "values": [20], "outgoing": null}]}]})");
    EXPECT_EQ(json::parse(*text), expected);
}

TEST(LaneLabels, ModulateTemplateCodesAndRefusals) {
    std::string timeline = "{\"lanes\": [{\"label\": \"Radius\", \"keyposes\": [{\"time\": 0, \"values\": [20, 3]}]},"
                           "{\"label\": \"Blur\\u001f2\", \"keyposes\": [{\"time\": 0, \"values\": [1]}]},"
                           "{\"label\": \"Empty\", \"keyposes\": []}]}";
    struct Case {
        const char* name;
        const char* lane;
        const char* modulation;
        std::optional<int> code;  // nothing: no template
    };
    // The lane name ignores case but the modulation word does not. So RADIUS finds its lane, while
    // Handheld is unknown and falls back to code 1 instead of 3.
    const Case cases[] = {
        {"empty modulation", "Radius", "", 1},
        {"oscillate", "RADIUS", "oscillate", 2},
        {"handheld", "Radius", "handheld", 3},
        {"none is written too", "Radius", "none", 0},
        {"case-sensitive modulation", "Radius", "Handheld", 1},
        {"display name alone does not match", "Blur", "wiggle", std::nullopt},
        {"no keyposes", "Empty", "wiggle", std::nullopt},
        {"unknown lane", "Speed", "wiggle", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto text = buildModulateTemplate(c.lane, c.modulation, timeline);
        // Stops here on a mismatch, because the lines below dereference both optionals. The
        // refusals then leave through the continue.
        ASSERT_EQ(text.has_value(), c.code.has_value());
        if (!text) continue;
        json operation = json::parse(*text)["operations"][0];
        EXPECT_EQ(operation["keyposes"][0]["outgoing"]["modulation"], *c.code);
        // Every component of the first keypose is carried to the end, not just the first number.
        EXPECT_EQ(operation["keyposes"][1]["values"], json::array({20, 3}));
    }
    EXPECT_FALSE(buildModulateTemplate("Radius", "wiggle", "garbage").has_value());

    // Letter case is ignored beyond ASCII too; the lane is written as the timeline spells it.
    auto folded = buildModulateTemplate("GRÖSSE", "wiggle", R"({"lanes": [{"label": "Größe", "keyposes": [{"time": 0, "values": [1]}]}]})");
    ASSERT_TRUE(folded.has_value());
    EXPECT_EQ(json::parse(*folded)["operations"][0]["lane"], "Größe");
}

}  // namespace
}  // namespace vantrel::AIPluginAgent
