/*
 * Checks the functions that carry a catalog entry into and out of a timeline: loading its sections
 * into one rack entry's lanes, stamping a save ID on a code lane, collecting sections and metadata
 * for saving and publishing, and building a thumbnail timeline. The rack tests start from two
 * entries whose value lanes were moved off their defaults, so a reset lane and an untouched one
 * look different. Loading and stamping hand back a new timeline, or nothing when there is no
 * change to make, and the expectations look lanes up in it by rack key.
 */
#include "Lumeth/Plugin/Library/LumethEntryTimeline.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Lumeth/Plugin/ShaderLanguage/LumethLaneSchema.hpp"
#include "Lumeth/Plugin/ShaderModel/LumethRackKeys.hpp"

namespace vantrel {
namespace {

// uTints has twelve slots but only three declared defaults, so the later slots show where missing
// defaults come from; uTone declares none at all.
const char* kShader =
    "// #template filter\n"
    "// #float default=0.25\nuniform float uAmount;\n"
    "// #point default=\"0.2,0.3\"\nuniform vec2 uCenter;\n"
    "// #progress\nuniform float uProgress;\n"
    "// #color default=\"#f00,#0f0,#00f\"\nuniform vec4 uTints[12];\n"
    "// #color\nuniform vec4 uTone;\n"
    "// #gradient default=\"#000000, #ffffff\"\nuniform vec4 uRamp[4];\n";

// Returns the first match as a pointer into the given timeline, valid only while that timeline
// lives and its lanes are not changed; null when no lane has the key.
const QVLane* laneWithKey(const QVTimeline& timeline, const std::string& key) {
    for (const auto& lane : timeline.lanes) {
        if (lane.key == key) return &lane;
    }
    return nullptr;
}

// Gives an empty list for a missing lane and also for one with more or fewer than one keypose. A
// comparison with a default therefore also proves that the two moved keyposes were collapsed into
// one.
std::vector<double> valuesOf(const QVTimeline& timeline, const std::string& key) {
    const QVLane* lane = laneWithKey(timeline, key);
    return lane && lane->keyposes.size() == 1 ? lane->keyposes[0].values : std::vector<double>{};
}

// A rack of two entries, "0" and "b", each with the code lane and the shader's value lanes, all moved
// away from their defaults.
QVTimeline twoEntryRack() {
    QVTimeline timeline;
    for (const char* entry : {"0", "b"}) {
        QVLane code = LumethCodeLane();
        code.key = LumethRackLaneKey(entry, kLumethCodeLaneKey);
        code.codeString = std::string("// old ") + entry;
        timeline.lanes.push_back(code);
        for (QVLane lane : LumethLaneSchemaForSource(kShader, nullptr, nullptr, "")) {
            // The code lane pushed above, with its old text, already serves this entry; a second
            // one under the same key would be ambiguous.
            if (lane.valueType == kQVValueTypeCode) continue;
            lane.key = LumethRackLaneKey(entry, lane.key);
            // Keeps each lane's number of components, so uCenter becomes {0.9, 0.9}; a lane
            // without keyposes gets a single value.
            std::vector<double> moved(lane.keyposes.empty() ? 1 : lane.keyposes[0].values.size(), 0.9);
            lane.keyposes = {QVKeyPose::keyposeAtTime(0, moved), QVKeyPose::keyposeAtTime(0.5, moved)};
            timeline.lanes.push_back(std::move(lane));
        }
    }
    return timeline;
}

LumethCatalogEntry entryWith(std::map<std::string, std::string> sections) {
    LumethCatalogEntry entry;
    entry.entryID = "lib-1";
    entry.name = "Loaded";
    entry.sections = std::move(sections);
    return entry;
}

TEST(LumethEntryTimelineTest, LoadsAnEntryIntoTheSelectedRackEntryOnly) {
    const QVTimeline rack = twoEntryRack();
    const auto loaded = LumethTimelineLoadingEntry(rack, entryWith({{"Image", kShader}, {"Buffer B", "bb"}}), "b");
    ASSERT_TRUE(loaded);
    const QVLane* code = laneWithKey(*loaded, LumethRackLaneKey("b", "Lumeth"));
    ASSERT_NE(code, nullptr);
    EXPECT_EQ(code->codeString, kShader);
    // Image becomes the lane's main code, and the other section goes into a tab.
    EXPECT_EQ(code->codeTabs, (std::vector<QVCodeTab>{{"Buffer B", "bb"}}));
    EXPECT_EQ(code->codeSaveName, "Loaded");
    EXPECT_EQ(code->codeSaveID, "lib-1");
    // Entry "0" keeps its code and its moved values.
    EXPECT_EQ(laneWithKey(*loaded, "Lumeth")->codeString, "// old 0");
    EXPECT_EQ(laneWithKey(*loaded, "uAmount")->keyposes.size(), 2u);

    const auto key = [](const char* base) { return LumethRackLaneKey("b", base); };
    EXPECT_EQ(valuesOf(*loaded, key("uAmount")), (std::vector<double>{0.25}));
    EXPECT_EQ(valuesOf(*loaded, key("uCenter")), (std::vector<double>{0.2, 0.3}));
    EXPECT_EQ(laneWithKey(*loaded, key("uProgress"))->keyposes.size(), 2u);  // a progress lane keeps its keyposes
    EXPECT_EQ(valuesOf(*loaded, key("uTints Count")).size(), 1u);
    // The second declared default, #0f0, becomes red 0, green 1, blue 0, with an alpha of 1 added.
    EXPECT_EQ(valuesOf(*loaded, key("uTints 2")), (std::vector<double>{0, 1, 0, 1}));
    // Slot 12 of a colour with three declared defaults takes palette entry 1 (11 mod 10).
    EXPECT_EQ(valuesOf(*loaded, key("uTints 12")), (std::vector<double>{0.98f, 0.45f, 0.65f, 1}));
    EXPECT_EQ(valuesOf(*loaded, key("uRamp")).size() % 5, 0u);

    // Without an Image the defaults come from the default shader, and the code lane is emptied.
    const auto bare = LumethTimelineLoadingEntry(rack, entryWith({{"Common", "c"}}), "0");
    ASSERT_TRUE(bare);
    EXPECT_EQ(laneWithKey(*bare, "Lumeth")->codeString, "");
    // Nothing happens without sections or without the rack entry's code lane.
    EXPECT_FALSE(LumethTimelineLoadingEntry(rack, entryWith({}), "b"));
    EXPECT_FALSE(LumethTimelineLoadingEntry(rack, entryWith({{"Image", kShader}}), "missing"));
}

TEST(LumethEntryTimelineTest, LeavesLanesAlreadyAtTheirDefaults) {
    QVTimeline timeline = twoEntryRack();
    for (auto& lane : timeline.lanes) {
        if (lane.key == "uAmount") lane.keyposes = {QVKeyPose::keyposeAtTime(0, {0.25 + 5e-5})};
        if (lane.key == "uCenter") lane.keyposes = {QVKeyPose::keyposeAtTime(0.1, {0.2, 0.3})};
    }
    // The empty name selects the lanes with unprefixed keys, which twoEntryRack made for entry
    // "0".
    const auto loaded = LumethTimelineLoadingEntry(timeline, entryWith({{"Image", kShader}}), "");
    ASSERT_TRUE(loaded);
    EXPECT_EQ(valuesOf(*loaded, "uAmount"), (std::vector<double>{0.25 + 5e-5}));  // within 1e-4: kept
    ASSERT_EQ(laneWithKey(*loaded, "uCenter")->keyposes.size(), 1u);
    EXPECT_EQ(laneWithKey(*loaded, "uCenter")->keyposes[0].time, 0);  // away from time 0: reset
}

TEST(LumethEntryTimelineTest, SavesStampsAndPublishes) {
    // A pair with an empty name or empty text is dropped, and of two pairs with the same name the
    // later wins: "a" gives way to "b".
    EXPECT_EQ(LumethSaveRequestSections({{"Image", "a"}, {"Common", ""}, {"", "x"}, {"Image", "b"}}),
              (std::map<std::string, std::string>{{"Image", "b"}}));
    LumethCatalogEntry entry = entryWith({{"Image", "i"}, {"Buffer B", "bb"}});
    // Image leads although the map sorts "Buffer B" before it, so the order cannot come from plain
    // iteration.
    EXPECT_EQ(LumethEditorSectionsForEntry(entry),
              (std::vector<QVCodeTab>{{"Image", "i"}, {"Buffer B", "bb"}}));

    const QVTimeline rack = twoEntryRack();
    const auto stamped = LumethTimelineStampingSaveID(rack, "0", "saved-1");
    ASSERT_TRUE(stamped);
    EXPECT_EQ(laneWithKey(*stamped, "Lumeth")->codeSaveID, "saved-1");
    EXPECT_EQ(laneWithKey(*stamped, LumethRackLaneKey("b", "Lumeth"))->codeSaveID, "");
    EXPECT_FALSE(LumethTimelineStampingSaveID(*stamped, "0", "saved-1"));  // already stamped: no commit
    EXPECT_FALSE(LumethTimelineStampingSaveID(rack, "0", ""));
    // The stamp survives the timeline's JSON.
    const auto reread = QVTimeline::timelineFromJSON(QVTimeline::jsonFromTimeline(*stamped));
    ASSERT_TRUE(reread);
    EXPECT_EQ(laneWithKey(*reread, "Lumeth")->codeSaveID, "saved-1");

    struct Case {
        std::map<std::string, std::string> files;
        const char* preview;
    };
    // In order: preview.jpg wins over a.png, which sorts earlier; without it another picture in
    // the files is taken; and with no picture at all the answer is still "preview.jpg".
    for (const Case& c : {Case{{{"image.glsl", ""}, {"a.png", ""}, {"preview.jpg", ""}}, "preview.jpg"},
                          Case{{{"image.glsl", ""}, {"thumb.png", ""}}, "thumb.png"},
                          Case{{{"image.glsl", ""}}, "preview.jpg"}, Case{{}, "preview.jpg"}}) {
        EXPECT_EQ(LumethPublishPreviewName(c.files), c.preview);
    }
    entry.version = 3;
    // The author is trimmed, and the category reads "generator" although the entry sets none. The
    // text is compared whole, so key order counts too.
    EXPECT_EQ(LumethPublishMetadataJSON(entry, "  Ann \n", {{"image.glsl", ""}}),
              R"({"author":"Ann","category":"generator","id":"lib-1","name":"Loaded","preview":"preview.jpg","version":3})");
}

TEST(LumethEntryTimelineTest, ThumbnailTimelinesAndCurveDefaultScopes) {
    LumethCatalogEntry entry = entryWith({{"Image", "i"}, {"Buffer B", "bb"}, {"Common", ""}});
    entry.thumbnailValues = {{"Scale", {150}}, {"", {1}}, {"Center", {}}, {"Tint", {0.1, 0.2}}};
    const QVTimeline thumb = LumethThumbnailTimelineForEntry(entry);
    // Of the four thumbnail values, the one without a name and the one without numbers make no
    // lane, leaving Scale and Tint beside the code lane. The empty Common section likewise makes
    // no tab.
    ASSERT_EQ(thumb.lanes.size(), 3u);
    EXPECT_EQ(thumb.lanes[0].key, "Lumeth");
    EXPECT_EQ(thumb.lanes[0].valueType, kQVValueTypeCode);
    EXPECT_EQ(thumb.lanes[0].codeString, "i");
    EXPECT_EQ(thumb.lanes[0].codeTabs, (std::vector<QVCodeTab>{{"Buffer B", "bb"}}));
    EXPECT_EQ(valuesOf(thumb, "Scale"), (std::vector<double>{150}));
    EXPECT_EQ(valuesOf(thumb, "Tint"), (std::vector<double>{0.1, 0.2}));
    EXPECT_EQ(laneWithKey(thumb, "Center"), nullptr);
    // Without thumbnail values or other sections: the code lane alone, without tabs.
    const QVTimeline bare = LumethThumbnailTimelineForEntry(entryWith({{"Image", "i"}}));
    ASSERT_EQ(bare.lanes.size(), 1u);
    EXPECT_FALSE(bare.lanes[0].codeTabs);

    QVTimeline rack = twoEntryRack();
    EXPECT_EQ(LumethCurveDefaultsScope(rack, "", "Lumeth"), "Lumeth");
    // The result can be dereferenced at once because entry "b" has no save ID yet; stamping an ID
    // it already had would return nothing.
    rack = *LumethTimelineStampingSaveID(rack, "b", "glow");
    EXPECT_EQ(LumethCurveDefaultsScope(rack, "b", "Lumeth"), "Lumeth/glow");
    // Entry "0" was never stamped, so its scope is the given base with no slash or ID after it.
    EXPECT_EQ(LumethCurveDefaultsScope(rack, "0", "com.vantrel.lumeth"), "com.vantrel.lumeth");
}

}  // namespace
}  // namespace vantrel
