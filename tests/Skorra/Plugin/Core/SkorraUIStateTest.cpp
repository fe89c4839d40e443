/*
 * Checks that reading the interface state from JSON text gives a usable result whatever the text
 * holds. The tests go from text without usable keys, through valid values and single bad ones, to
 * randomly damaged text. SkorraUIStateFromJSON reports no error, so a bad value shows only as the
 * field's default, and the tests compare fields with those defaults.
 */
#include "Skorra/Plugin/Core/SkorraUIState.hpp"

#include <gtest/gtest.h>

#include <random>

namespace vantrel {
namespace {

TEST(SkorraUIState, AbsentKeysTakeTheirDefaults) {
    // Covers empty text, text that is not JSON, text cut off half way, and valid JSON that is an
    // array, an empty object or a string. An exception from the reader would fail the test as
    // well.
    for (const char* text : {"", "not json", "[1, 2]", "{\"loopEnabled\": tru", "{}", "\"text\""}) {
        SCOPED_TRACE(text);
        const SkorraUIState state = SkorraUIStateFromJSON(text);
        EXPECT_FALSE(state.loopEnabled);
        EXPECT_EQ(state.activeTab, 0);
        EXPECT_TRUE(state.oscMasterVisible);
        EXPECT_EQ(state.oscElementsByLayer, nlohmann::json::object());
        EXPECT_EQ(state.selectedLayerID, std::nullopt);
        EXPECT_EQ(state.selectedLayerIDs, std::nullopt);
        EXPECT_TRUE(state.autoSelect);
        EXPECT_FALSE(state.gridEnabled);
        EXPECT_TRUE(state.gridAdaptive);
        EXPECT_EQ(state.gridSpacing, 10);
        EXPECT_FALSE(state.gridSnap);
        EXPECT_EQ(state.tool, 0);
        // -1 in both coordinates means that no position was stored, as given positions are
        // fractions such as 0.25.
        EXPECT_EQ(state.miniToolbarX, -1.0);
        EXPECT_EQ(state.miniToolbarY, -1.0);
    }
}

TEST(SkorraUIState, ReadsGivenValuesAndIgnoresUnusableOnes) {
    // Some entries are odd on purpose: gridEnabled is the number 1 and still reads as true, the 7
    // among the layer IDs is dropped while its neighbours stay, and toolbarPos must not be taken
    // for miniToolbarPos.
    const SkorraUIState state = SkorraUIStateFromJSON(R"({
        "loopEnabled": true, "activeTab": 2, "oscMasterVisible": false,
        "oscElementsByLayer": {"L1": {"Points": false}}, "selectedLayerID": "L1",
        "selectedLayerIDs": ["L1", 7, "L2"], "autoSelect": false, "gridEnabled": 1, "gridAdaptive": false,
        "gridSpacing": 0, "gridSnap": true, "tool": 3, "miniToolbarPos": [0.25, 0.75], "toolbarPos": [9, 9]})");
    EXPECT_TRUE(state.loopEnabled);
    EXPECT_EQ(state.activeTab, 2);
    EXPECT_FALSE(state.oscMasterVisible);
    EXPECT_EQ(state.oscElementsByLayer["L1"]["Points"], false);
    EXPECT_EQ(state.selectedLayerID, "L1");
    EXPECT_EQ(state.selectedLayerIDs, (std::vector<std::string>{"L1", "L2"}));
    EXPECT_FALSE(state.autoSelect);
    EXPECT_TRUE(state.gridEnabled);
    EXPECT_FALSE(state.gridAdaptive);
    EXPECT_EQ(state.gridSpacing, 0) << "only an absent key gives 10";
    EXPECT_TRUE(state.gridSnap);
    EXPECT_EQ(state.tool, 3);
    EXPECT_EQ(state.miniToolbarX, 0.25);
    EXPECT_EQ(state.miniToolbarY, 0.75);

    struct Case {
        const char* name;
        const char* text;
    };
    // 1e999 is too large for a double, while 1e300 fits a double but no 64-bit integer, so the two
    // reach different limits.
    const Case unusable[] = {
        {"three numbers", R"({"miniToolbarPos": [0.1, 0.2, 0.3]})"},
        {"text position", R"({"miniToolbarPos": ["a", 0.2]})"},
        {"overflowing position", R"({"miniToolbarPos": [1e999, 0.2]})"},
        {"overflowing spacing", R"({"gridSpacing": 1e999})"},
        {"spacing beyond 64 bits", R"({"gridSpacing": 1e300})"},
        {"elements not an object", R"({"oscElementsByLayer": [1]})"},
        {"selection not an array", R"({"selectedLayerIDs": "L1"})"},
        {"boolean as text", R"({"autoSelect": "no", "oscMasterVisible": null})"},
    };
    for (const Case& c : unusable) {
        SCOPED_TRACE(c.name);
        // Each text spoils one or two keys and lacks the others, so the same defaults are expected
        // in every case.
        const SkorraUIState read = SkorraUIStateFromJSON(c.text);
        EXPECT_EQ(read.miniToolbarX, -1.0);
        EXPECT_EQ(read.gridSpacing, 10);
        EXPECT_EQ(read.oscElementsByLayer, nlohmann::json::object());
        EXPECT_EQ(read.selectedLayerIDs, std::nullopt);
        EXPECT_TRUE(read.autoSelect);
        EXPECT_TRUE(read.oscMasterVisible);
    }
}

TEST(SkorraUIState, MangledTextNeverCrashesTheReader) {
    const std::string text = R"({"loopEnabled":true,"activeTab":2,"gridSpacing":12,"miniToolbarPos":[0.5,0.25],)"
                             R"("selectedLayerIDs":["A","B"],"oscElementsByLayer":{"A":{"Points":false}},"tool":4})";
    // The fixed seed and plain remainders give the same sequence on every platform, so a failing
    // round can be repeated.
    std::mt19937 random(11);
    // JSON punctuation, number characters and the letters of true, false and null keep the damaged
    // text close to JSON, so that more than the first character gets parsed.
    const std::string alphabet = "{}[]\",:0123456789.eE-+ntrufalse";
    for (int round = 0; round < 3000; ++round) {
        std::string mangled = text;
        for (int e = 0; e < 3; ++e) {
            const std::size_t at = random() % mangled.size();
            switch (random() % 3) {
            case 0: mangled[at] = alphabet[random() % alphabet.size()]; break;
            // Removes one to six characters; erase() stops at the end of the string, so a position
            // near the end is fine.
            case 1: mangled.erase(at, 1 + random() % 6); break;
            default: mangled.insert(at, 1, alphabet[random() % alphabet.size()]);
            }
            // The next edit takes a remainder by the size, which must not be zero.
            if (mangled.empty()) mangled = "[";
        }
        const SkorraUIState state = SkorraUIStateFromJSON(mangled);
        // Damage can turn a coordinate into a huge number; the reader must still return a finite
        // one. The text is printed on failure.
        ASSERT_TRUE(std::isfinite(state.miniToolbarX) && std::isfinite(state.miniToolbarY)) << mangled;
    }
}

}  // namespace
}  // namespace vantrel
