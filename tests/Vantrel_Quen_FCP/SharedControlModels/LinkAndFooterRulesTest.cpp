/*
 * Checks two small sets of display rules: the footer's list of clip adjustments that were not
 * applied, and the sizes, offsets and tooltip key of the action buttons. The list gathers raw
 * names over the clips, drops repeats, sorts, and only then turns known names into readable ones.
 */
#include "Vantrel_Quen_FCP/SharedControlModels/ActionButtonRules.hpp"
#include "Vantrel_Quen_FCP/SharedControlModels/TimelineFooterRules.hpp"

#include <gtest/gtest.h>

using namespace vantrel;

// Sorting happens on the raw names, which the unknown name brings out: "adjust-future" comes
// before "adjust-humReduction" and is shown unchanged, though a plain sort of the shown texts
// would put the capital H first.
TEST(TimelineFooterRules, ListsEachUnappliedAdjustmentOnceByRawNameOrder) {
    // A clip without a list and a clip with an empty list are different inputs, yet both must lead
    // to no footer text at all.
    auto clip = [](std::optional<std::vector<std::string>> adjustments) {
        FCPXMLParser::AudioClip made;
        made.unhandledAdjustments = std::move(adjustments);
        return made;
    };
    struct Case {
        const char* name;
        std::vector<FCPXMLParser::AudioClip> clips;
        std::optional<std::string> list;
    };
    const Case cases[] = {
        {"no clips", {}, std::nullopt},
        {"none carried", {clip(std::nullopt), clip(std::vector<std::string>{})}, std::nullopt},
        {"repeated across clips",
         {clip(std::vector<std::string>{"adjust-loudness"}), clip(std::vector<std::string>{"adjust-loudness"}),
          clip(std::vector<std::string>{"adjust-humReduction"})},
         "Hum Reduction, Loudness"},
        {"all known, raw order",
         {clip(std::vector<std::string>{"adjust-voiceIsolation", "adjust-noiseReduction"}),
          clip(std::vector<std::string>{"adjust-matchEQ", "adjust-loudness", "adjust-humReduction"})},
         "Hum Reduction, Loudness, Match EQ, Noise Reduction, Voice Isolation"},
        {"unknown name sorted by itself",
         {clip(std::vector<std::string>{"adjust-loudness", "adjust-future", "adjust-humReduction"})},
         "adjust-future, Hum Reduction, Loudness"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TimelineFooterRules::unhandledAdjustmentsList(c.clips), c.list);
    }
}

TEST(ActionButtonRules, PlaySymbolAndOverlapExplanation) {
    // The symbol scales with the button: 28 * 0.45 = 12.6.
    EXPECT_DOUBLE_EQ(ActionButtonRules::playSymbolSize(28), 12.6);
    EXPECT_DOUBLE_EQ(ActionButtonRules::playSymbolOffsetX(false, 28), 0.62);
    EXPECT_DOUBLE_EQ(ActionButtonRules::playSymbolOffsetX(true, 28), -0.5);
    // Both flags must hold before the explanation shows; either one alone is not enough.
    EXPECT_TRUE(ActionButtonRules::showsOverlapExplanation(true, true));
    EXPECT_FALSE(ActionButtonRules::showsOverlapExplanation(true, false));
    EXPECT_FALSE(ActionButtonRules::showsOverlapExplanation(false, true));
    EXPECT_EQ(ActionButtonRules::srtTooltipKey(false), "Export SRT");
    // An empty key means no tooltip, which matches SRTExportButton clearing its own once it has
    // overlaps and explaining them on hover instead.
    EXPECT_EQ(ActionButtonRules::srtTooltipKey(true), "");
}
