/*
 * Checks when the style controls offer a reset, what saving and resetting the look do, and whether
 * a clip selection holds imported SRT cues. A CaptionStyleControlsState works on two defaults
 * stores, one for text and one for caption style, and compares a model with the look it captured
 * from them. captureDefaults has to run before differences are reported, and makeDefault writes
 * the model's look to the stores' files. Resetting the subtitle style and the SRT query are static
 * and need no such state.
 */
#include "Vantrel_Quen_FCP/Model/CaptionStyleControlsState.hpp"

#include "Vantrel_Quen_FCP/Model/AudioModel.hpp"
#include "Vantrel_Quen_FCP/Templates/TemplatePublishedParamsStore.hpp"
#include "tests/Support/TemporaryFolder.hpp"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

using testing::ScopedEnvironment;
using testing::TemporaryFolder;

// Defaults stores over a private Application Support folder.
struct Defaults {
    // The order of these members matters: the folder must exist before the variable points to it,
    // and the variable must be set before the two stores are built, because they load their
    // settings on construction.
    TemporaryFolder data;
    ScopedEnvironment environment{"XDG_DATA_HOME", data.path().string()};
    TextStyleDefaults text;
    CaptionStyleDefaults caption;
};

TEST(CaptionStyleControlsState, ResetIsOfferedWhileTheLookDiffersFromTheSavedDefaults) {
    Defaults defaults;
    CaptionStyleControlsState state(defaults.text, defaults.caption);
    AudioModel model;
    // Differs from the defaults, yet no reset is offered, since there is no captured look to
    // compare with. The capture below reads the stores, not this model.
    model.allCaps = true;
    EXPECT_FALSE(state.hasStyleChanges(model)) << "nothing captured yet";
    state.captureDefaults();

    struct Case {
        const char* name;
        std::function<void(AudioModel&)> change;
        bool offered;
    };
    const Case cases[] = {
        {"a caption style control", [](AudioModel& m) { m.allCaps = true; }, true},
        {"the text panel only", [](AudioModel& m) { m.textYPosition = 20; }, true},
        {"the text colour", [](AudioModel& m) { m.textColorA = 0.5; }, true},
        {"no change", [](AudioModel&) {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting from an untouched model isolates one change per case. The "no change" case also
        // shows that a new model equals the defaults of an empty folder.
        AudioModel changed;
        c.change(changed);
        EXPECT_EQ(state.hasStyleChanges(changed), c.offered);
    }
}

TEST(CaptionStyleControlsState, MakeDefaultSavesTheLookAndResetRestoresIt) {
    Defaults defaults;
    CaptionStyleControlsState state(defaults.text, defaults.caption);
    state.captureDefaults();
    AudioModel model;
    model.textFont = "DejaVuSans";
    model.textSize = 64;
    model.textWidthPercent = 55;
    model.textColorR = 0.25;
    model.maxWordsPerLine = 3;
    model.captionLines = CaptionLineCount::one;
    model.noGaps = true;
    // Copies are taken before the model is changed again below, so they remain the reference for
    // both the stores and the reset.
    const auto savedText = model.textStyle();
    const auto savedCaption = model.captionStyle();

    // Saving must also renew the captured look. Otherwise the model would still be compared with
    // the old defaults and Reset would stay on offer.
    state.makeDefault(model);
    EXPECT_FALSE(state.hasStyleChanges(model)) << "Reset goes away";
    EXPECT_EQ(defaults.text.settings, savedText);
    // The files hold the look: a store loaded afresh reads it back.
    EXPECT_EQ(TextStyleDefaults().settings, savedText);
    EXPECT_EQ(CaptionStyleDefaults().settings, savedCaption);

    // Moves away from the saved look again, so the reset has something to undo: textSize must go
    // from 150 back to 64.
    model.textSize = 150;
    model.censorProfanity = false;
    EXPECT_TRUE(state.hasStyleChanges(model));
    state.resetStyle(model);
    EXPECT_EQ(model.textStyle(), savedText);
    EXPECT_EQ(model.captionStyle(), savedCaption);

    // Without a capture, Reset falls back to the saved defaults themselves.
    CaptionStyleControlsState fresh(defaults.text, defaults.caption);
    AudioModel other;
    fresh.resetStyle(other);
    EXPECT_EQ(other.textStyle(), savedText);
}

TEST(CaptionStyleControlsState, SubtitleResetDropsOnlyTheSubtitleSessionValues) {
    TemporaryFolder data;
    ScopedEnvironment environment("XDG_DATA_HOME", data.path().string());
    TemplatePublishedParamsStore store;
    TemplatePublishedParamsStore::ParamValue value;
    value.sliderValue = 3;
    // The same key and value go under two template IDs, so only the ID can decide which of them
    // the reset drops.
    store.setValue(value, "size", CaptionStyleControlsState::kSubtitleTemplateID);
    store.setValue(value, "size", "custom.one");
    CaptionStyleControlsState::resetSubtitleStyle(store);
    EXPECT_FALSE(store.hasSessionValues(CaptionStyleControlsState::kSubtitleTemplateID));
    EXPECT_TRUE(store.hasSessionValues("custom.one"));
}

TEST(CaptionStyleControlsState, ImportedSRTInTheSelection) {
    using Indices = std::set<std::int64_t>;
    struct Case {
        const char* name;
        std::optional<Indices> selection;
        bool expected;
    };
    // Clip 1 of three carries imported cues.
    const Case cases[] = {
        {"every clip", std::nullopt, true},
        {"the SRT clip", Indices{0, 1}, true},
        {"other clips", Indices{0, 2}, false},
        {"index beyond the list and the project entry", Indices{-1, 7}, false},
        {"empty selection", Indices{}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AudioModel model;
        std::vector<FCPXMLParser::AudioClip> clips(3);
        clips[1].name = "with cues";
        model.audioClips = clips;
        model.editSelectedClips = c.selection;
        // The caller supplies the check for cues, so here a clip's name is enough to mark it and
        // no cue data is needed.
        EXPECT_EQ(CaptionStyleControlsState::selectionHasImportedSRT(
                      model, [](const FCPXMLParser::AudioClip& clip) { return clip.name == "with cues"; }),
                  c.expected);
    }
}

}  // namespace
}  // namespace vantrel
