// The rules of the extension's window that live without widgets: the clip selection toolbar and
// counter, the Setup tab's drop states and process rule, the drop target, and the root view.
#include "Vantrel_Quen_FCP/Model/AppShellRules.hpp"
#include "Vantrel_Quen_FCP/Model/AudioSetupState.hpp"
#include "Vantrel_Quen_FCP/Model/ClipSelection.hpp"
#include "Vantrel_Quen_FCP/Model/FCPXMLDrop.hpp"
#include "tests/Support/TemporaryFolder.hpp"
#include "tests/Vantrel_Quen_FCP/DropFixtures.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

namespace vantrel {
namespace {

using FCPXMLParser::AudioClip;
using Indices = std::set<std::int64_t>;

// The name is read from the role before the role is moved away; swapping those two lines would
// read a moved-from value. A clip without a role is named "none", while an empty role gives an
// empty name, so the two cases stay apart.
AudioClip clip(bool compound, std::optional<std::string> role) {
    AudioClip made;
    made.name = role.value_or("none");
    made.isCompound = compound;
    made.role = std::move(role);
    return made;
}

const std::string kProject = testing::twoClipProject();
const std::string& kLibrary = testing::kLibraryDocument;

TEST(ClipSelection, FiltersAndButtonsReplaceTheSelection) {
    // Positions matter here, because the expected sets below are indices into this list: 0, 2 and
    // 4 are main clips, 1 and 3 are compound. Roles cover the same word in two spellings, a
    // missing role and an empty one.
    const std::vector<AudioClip> clips{clip(false, "dialogue"), clip(true, "Dialogue"), clip(false, std::nullopt),
                                       clip(true, "dialogue"), clip(false, "")};
    const auto all = ClipSelection::filters(clips, std::nullopt, true);
    EXPECT_TRUE(all.hasMain && all.hasCompound);
    // Five clips give three roles. Clip 3 repeats "dialogue" and adds nothing, clip 2 has no role
    // and adds nothing, but the empty role of clip 4 counts as a role of its own.
    EXPECT_EQ(all.roles, (std::vector<std::string>{"dialogue", "Dialogue", ""}));  // first occurrence, exact
    EXPECT_TRUE(ClipSelection::filters(clips, std::nullopt, false).roles.empty());  // the Setup tab

    struct Case {
        const char* name;
        // No value means no restriction, whereas an empty set allows nothing. The first and last
        // rows hold these two meanings apart.
        std::optional<Indices> allowed;
        Indices main, compound, dialogue;
    };
    // In the subset row, index 9 lies beyond the five clips and drops out. Its dialogue set is
    // empty because clips 0 and 3 are not allowed, and allowed clip 1 is spelled "Dialogue", which
    // is not an exact match.
    const Case cases[] = {
        {"every clip", std::nullopt, {0, 2, 4}, {1, 3}, {0, 3}},
        {"allowed subset", Indices{1, 2, 9}, {2}, {1}, {}},
        {"nothing allowed", Indices{}, {}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ClipSelection::mainClips(clips, c.allowed), c.main);
        EXPECT_EQ(ClipSelection::compoundClips(clips, c.allowed), c.compound);
        EXPECT_EQ(ClipSelection::roleClips(clips, c.allowed, "dialogue"), c.dialogue);
    }
    EXPECT_EQ(ClipSelection::allowedIndices(clips, Indices{1, 2, 9}), (Indices{1, 2}));
    const auto onlyCompound = ClipSelection::filters(clips, Indices{1, 3}, true);
    EXPECT_FALSE(onlyCompound.hasMain);
    EXPECT_TRUE(onlyCompound.hasCompound);
    EXPECT_FALSE(ClipSelection::filters({}, std::nullopt, true).hasMain);

    EXPECT_EQ(ClipSelection::roleLabel("dialogue.dialogue-1"), "Dialogue.dialogue-1");
    // The accented first letter takes two bytes in UTF-8, so raising the first byte alone would
    // not give this result. In the label above, the part after the dot keeps its small letter.
    EXPECT_EQ(ClipSelection::roleLabel("éffects"), "Éffects");
    EXPECT_EQ(ClipSelection::roleLabel(""), "");
}

TEST(ClipSelection, CounterAndOverlapStripes) {
    const auto some = ClipSelection::countTexts(3, 12, "No Clips Found", "Clips Selected");
    EXPECT_EQ(some.count, "3");
    EXPECT_EQ(some.label, "Clips Selected");
    EXPECT_EQ(some.total, "12 total");
    // Having no selection is not the same as having no clips: with 12 clips the counter still
    // shows "0". Only a total of zero, checked next, drops both numbers and switches to the other
    // label.
    EXPECT_EQ(ClipSelection::countTexts(0, 12, "No Clips Found", "Clips Selected").count, "0");
    const auto none = ClipSelection::countTexts(0, 0, "No Clips Found", "Clips Selected");
    EXPECT_EQ(none.count, std::nullopt);
    EXPECT_EQ(none.label, "No Clips Found");
    EXPECT_EQ(none.total, std::nullopt);
    // Starts run from minus the second argument in steps of 3.5. The last one, 21.5, is already
    // past 14; the next would be 25, beyond 14 + 10 = 24.
    EXPECT_EQ(ClipSelection::overlapStripeStarts(14, 10),
              (std::vector<double>{-10, -6.5, -3, 0.5, 4, 7.5, 11, 14.5, 18, 21.5}));
}

TEST(AudioSetupState, ProcessIsDisabledByAnyOfItsRules) {
    struct Case {
        const char* name;
        bool processing;
        Indices selected, loading;
        std::optional<std::string> model, downloading;
        bool disabled;
    };
    const std::string tiny = "ggml-tiny-q5_1";
    // Every disabled row breaks one rule and satisfies the others. In the ready row clip 2 is
    // still loading but is not selected, so it does not block; in the third row clip 1 is both
    // selected and loading, and it does.
    const Case cases[] = {
        {"ready", false, {0, 1}, {2}, tiny, std::nullopt, false},
        {"processing", true, {0}, {}, tiny, std::nullopt, true},
        {"selected waveform loading", false, {0, 1}, {1}, tiny, std::nullopt, true},
        {"nothing selected", false, {}, {}, tiny, std::nullopt, true},
        {"no model", false, {0}, {}, std::nullopt, std::nullopt, true},
        {"model downloading", false, {0}, {}, tiny, "ggml-base-q5_1", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AudioSetupState::processDisabled(c.processing, c.selected, c.loading, c.model, c.downloading),
                  c.disabled);
    }
}

TEST(AudioSetupState, DropsMoveBetweenAcceptedAndRefused) {
    AudioModel model;
    AudioSetupState state;
    using State = AudioSetupState::DropState;
    using Tone = AudioSetupState::Tone;
    EXPECT_EQ(state.dropState.get(), State::idle);
    EXPECT_EQ(AudioSetupState::emptyState(State::idle).text, "Drop FCP project (or clips) here");

    state.setTargeted(true);
    EXPECT_EQ(AudioSetupState::borderTone(true, State::idle, false), Tone::accent);
    // The load id is kept so that the drop can be seen to change it. Comparing ids, not clips, is
    // what tells a second drop of an identical project from no drop at all.
    const auto firstID = state.timelineLoadID.get();
    state.drop(model, XMLDocument::parse(kProject), nullptr);
    EXPECT_EQ(state.dropState.get(), State::dropped);
    // Nothing here calls setTargeted(false): the drop itself ends the targeted state.
    EXPECT_FALSE(state.isTargeted.get());
    EXPECT_EQ(model.audioClips.get().size(), 2u);
    const auto secondID = state.timelineLoadID.get();
    EXPECT_NE(secondID, firstID);
    state.drop(model, XMLDocument::parse(kProject), nullptr);
    EXPECT_NE(state.timelineLoadID.get(), secondID);  // the same project twice still rebuilds

    // Both selections are filled by hand so that the refusal has something to clear. The edit
    // selection must go back to no value, not to an empty set, since the two mean different
    // things.
    model.selectedClips = Indices{0, 1};
    model.editSelectedClips = Indices{1};
    state.deny(model);
    EXPECT_EQ(state.dropState.get(), State::denied);
    EXPECT_TRUE(model.audioClips.get().empty());
    EXPECT_TRUE(model.selectedClips.get().empty());
    EXPECT_EQ(model.editSelectedClips.get(), std::nullopt);
    EXPECT_EQ(AudioSetupState::emptyState(State::denied).text, "Cannot drop library or event");
    EXPECT_EQ(AudioSetupState::borderTone(false, State::denied, false), Tone::error);
    // Data that is not a project is refused the same way, with the cause it has.
    model.audioClips = std::vector<FCPXMLParser::AudioClip>(1);
    // The model was given a clip again just above. Without it the list would still be empty from
    // the first refusal, and the check below would prove nothing.
    state.deny(model, State::unreadable);
    EXPECT_EQ(state.dropState.get(), State::unreadable);
    EXPECT_TRUE(model.audioClips.get().empty());
    EXPECT_EQ(AudioSetupState::emptyState(State::unreadable).text, "Cannot read this as an FCP project");
    EXPECT_EQ(AudioSetupState::borderTone(false, State::unreadable, false), Tone::error);
    EXPECT_EQ(AudioSetupState::emptyState(State::dropped).text, "No dialogue found");
    EXPECT_EQ(AudioSetupState::emptyState(State::dropped, true).text, "Compound clips nested too deeply were left out");
    EXPECT_EQ(AudioSetupState::borderTone(false, State::dropped, false), Tone::warning);
    // Only the last argument differs from the line before, and it alone turns the warning tone
    // into the secondary one.
    EXPECT_EQ(AudioSetupState::borderTone(false, State::dropped, true), Tone::secondary);
}

TEST(FCPXMLDrop, TakesTheHostsTypesInOrderAndFCPXMLFiles) {
    using Outcome = FCPXMLDrop::Result::Outcome;
    testing::TemporaryFolder folder;
    std::ofstream(folder / "project.fcpxml") << kProject;
    std::filesystem::create_directories(folder / "bundle.fcpxmld");
    std::ofstream(folder / "bundle.fcpxmld" / "Info.fcpxml") << kProject;
    // The text file holds the same project as the others, so its content cannot be what keeps it
    // from being accepted.
    std::ofstream(folder / "notes.txt") << kProject;

    const std::string v10 = "com.apple.finalcutpro.xml.v1-10", v9 = "com.apple.finalcutpro.xml.v1-9",
                      plain = "com.apple.finalcutpro.xml";
    struct Case {
        const char* name;
        // Types are what the drag offers and data is what can really be fetched for them. They are
        // separate so that a type can be offered with nothing behind it.
        std::vector<std::string> types;
        std::map<std::string, std::string> data;
        std::vector<std::filesystem::path> files;
        // Acceptance and outcome are independent: an offered type without data is accepted and
        // still ends as notTaken.
        bool accepted;
        Outcome outcome;
        std::string readName = "Interview";
    };
    // Where two types are offered, the less preferred one carries the library, which would be
    // refused; a document outcome therefore proves that v1-10 was read, even though it is listed
    // second. The missing .fcpxml file is accepted by its name and fails when it is read.
    const Case cases[] = {
        {"plain files and text", {"text/plain", "text/uri-list"}, {}, {folder / "notes.txt"}, false, Outcome::notTaken},
        {"v1-10 preferred", {plain, v10}, {{v10, kProject}, {plain, kLibrary}}, {}, true, Outcome::document},
        {"v1-10 without data falls to v1-9", {v10, v9}, {{v9, kProject}}, {}, true, Outcome::document},
        {"library refused", {plain}, {{plain, kLibrary}}, {}, true, Outcome::refused},
        {"malformed refused as unreadable", {v10}, {{v10, "<fcpxml"}}, {}, true, Outcome::unreadable},
        {"entity declared refused as unreadable", {v10},
         {{v10, "<!DOCTYPE x [<!ENTITY e \"x\">]><fcpxml>&e;</fcpxml>"}}, {}, true, Outcome::unreadable},
        {"type without any data", {v10}, {}, {}, true, Outcome::notTaken},
        {"FCPXML file", {"text/uri-list"}, {}, {folder / "notes.txt", folder / "project.fcpxml"}, true,
         Outcome::document},
        {"FCPXML bundle", {"text/uri-list"}, {}, {folder / "bundle.fcpxmld"}, true, Outcome::document},
        {"missing file refused as unreadable", {"text/uri-list"}, {}, {folder / "gone.fcpxml"}, true,
         Outcome::unreadable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Acceptance is decided from types and paths alone. The data callback is not passed, so a
        // drag can be judged before any content is fetched.
        EXPECT_EQ(FCPXMLDrop::accepts(c.types, c.files), c.accepted);
        const auto result = FCPXMLDrop::read(
            c.types,
            [&](const std::string& type) -> std::optional<std::string> {
                // A type absent from the map answers with no value, which lets the reader go on to
                // the next type, as in the row that falls to v1-9.
                const auto found = c.data.find(type);
                return found == c.data.end() ? std::nullopt : std::optional(found->second);
            },
            c.files);
        EXPECT_EQ(result.outcome, c.outcome);
        // A document is present exactly when the outcome says so; refused and unreadable results
        // carry none.
        EXPECT_EQ(result.document.has_value(), c.outcome == Outcome::document);
    }
}

TEST(AppShellRules, BlurInputCountsAndStartingARun) {
    AudioModel model;
    EXPECT_EQ(AppShellRules::disabledStages(model), std::vector{AudioModel::Stage::edit});
    EXPECT_EQ(AppShellRules::aiSelectedCount(model), 0u);
    EXPECT_FALSE(AppShellRules::isBlurred(model));
    EXPECT_TRUE(AppShellRules::blocksInput(model, true));  // processing blocks without blurring
    EXPECT_FALSE(AppShellRules::isBlurred(model));

    model.audioClips = std::vector<AudioClip>(4);
    EXPECT_TRUE(AppShellRules::disabledStages(model).empty());
    model.stage = AudioModel::Stage::edit;
    EXPECT_EQ(AppShellRules::aiSelectedCount(model), 4u);
    model.editSelectedClips = Indices{0, 1, 3};
    // Without an edit selection all four clips counted; with one, its three do. The count stays at
    // 3 after the stage goes back to Setup.
    EXPECT_EQ(AppShellRules::aiSelectedCount(model), 3u);
    model.stage = AudioModel::Stage::setup;
    EXPECT_EQ(AppShellRules::aiSelectedCount(model), 3u);

    model.isDraggingToFCP = true;
    EXPECT_TRUE(AppShellRules::isBlurred(model));
    EXPECT_FALSE(AppShellRules::blocksInput(model, false));  // dragging blurs only
    model.isDraggingToFCP = false;
    model.paramsModalTemplate = CaptionTemplate::basicTitle();
    EXPECT_TRUE(AppShellRules::isBlurred(model));
    // An open parameters window blurs and blocks even though the processing argument is false,
    // unlike dragging above.
    EXPECT_TRUE(AppShellRules::blocksInput(model, false));

    Observable<bool> processing{false};
    std::vector<bool> started;
    // The callback records its flag and leaves processing set, so the run stays "running" until
    // the test ends it by hand.
    const auto process = [&](bool replaceAll) { started.push_back(replaceAll); };
    EXPECT_TRUE(AppShellRules::startProcessing(model, processing, true, process));
    EXPECT_EQ(model.editSelectedClips.get(), std::nullopt);  // cleared before the run
    EXPECT_TRUE(processing.get());
    model.editSelectedClips = Indices{2};
    EXPECT_FALSE(AppShellRules::startProcessing(model, processing, true, process));  // already running
    // The refused start leaves the selection alone, although its flag would have cleared it on an
    // accepted start.
    EXPECT_EQ(model.editSelectedClips.get(), Indices{2});
    processing = false;
    EXPECT_TRUE(AppShellRules::startProcessing(model, processing, false, process));
    EXPECT_EQ(model.editSelectedClips.get(), Indices{2});
    // Two entries for three calls: the refused one never reached the callback. The second run
    // passed false, which also kept the edit selection.
    EXPECT_EQ(started, (std::vector<bool>{true, false}));
}

}  // namespace
}  // namespace vantrel
