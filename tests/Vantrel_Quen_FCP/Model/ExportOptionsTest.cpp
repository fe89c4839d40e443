/*
 * Checks the rules behind the export controls: whether the selection holds transcribed rows, which
 * actions are enabled and which hint goes with them, and how size and frame rate follow the
 * project. Most rules read an AudioModel, so the cases build a fresh one and set only the fields
 * that matter. Export settings are taken from the project once and then belong to the user, until
 * a reset writes the project's values again.
 */
#include "Vantrel_Quen_FCP/Model/ExportOptions.hpp"

#include "Vantrel_Quen_FCP/Model/AudioModel.hpp"
#include "Vantrel_Quen_FCP/Templates/TemplatePublishedParamsStore.hpp"
#include "tests/Support/TemporaryFolder.hpp"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

using testing::ScopedEnvironment;
using testing::TemporaryFolder;
using Type = CaptionImportType;
using Kind = ExportOptions::Hint::Kind;

// clipIndex ties the row to a position in the model's audioClips, which is how a selection of
// clips finds its rows.
AudioEditRow row(int clipIndex, bool transcribed, bool header = false) {
    AudioEditRow made;
    made.clipIndex = clipIndex;
    made.isTranscribed = transcribed;
    made.isHeader = header;
    return made;
}

// The count must not be negative, since the cast to size_t would turn it into a huge size. The
// vector is filled first and then assigned to the model as a whole.
void giveClips(AudioModel& model, int count) {
    std::vector<FCPXMLParser::AudioClip> clips(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        clips[static_cast<std::size_t>(i)].name = "clip" + std::to_string(i);
    }
    model.audioClips = clips;
}

// frameDuration is the length of one frame in seconds, written as a fraction: "1001/24000s" means
// 24000/1001, or about 23.98 frames per second.
FCPXMLParser::ProjectFormat format(std::int64_t width, std::int64_t height, std::string frameDuration) {
    FCPXMLParser::ProjectFormat made;
    made.frameDuration = std::move(frameDuration);
    made.width = width;
    made.height = height;
    return made;
}

TEST(ExportOptions, TranscribedSelection) {
    using Indices = std::set<std::int64_t>;
    struct Case {
        const char* name;
        // No value and an empty set are opposites here: nullopt stands for every clip, an empty
        // set for none.
        std::optional<Indices> editSelection;
        std::vector<AudioEditRow> rows;
        bool expected;
    };
    // A row counts only if it is transcribed, is not a header and belongs to a selected clip. With
    // clip 0 selected, the transcribed row of clip 1 does not help.
    const Case cases[] = {
        {"no edit selection means every clip", std::nullopt, {row(1, true)}, true},
        {"empty selection", Indices{}, {row(0, true), row(1, true)}, false},
        {"selected clip transcribed", Indices{1}, {row(0, false), row(1, true)}, true},
        {"only another clip transcribed", Indices{0}, {row(0, false), row(1, true)}, false},
        {"a header does not count", Indices{0}, {row(0, true, true)}, false},
        {"no rows", std::nullopt, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AudioModel model;
        giveClips(model, 2);
        model.editSelectedClips = c.editSelection;
        EXPECT_EQ(ExportOptions::hasTranscribedSelection(model, c.rows), c.expected);
    }
}

TEST(ExportOptions, ActionsAndHintPerImportType) {
    struct Case {
        const char* name;
        Type type;
        bool transcribed, overlaps, trusted;
        bool dragShown, dragInput, paste, fcpxml, srt;
        Kind hint;
        bool warning;
    };
    // The first three flags are inputs: transcribed, overlaps, trusted. The next five are results:
    // drag zone shown, drag, paste, FCPXML, SRT. Missing transcription turns off all four actions,
    // while overlapping clips stop dragging for the types tried here but stop paste and FCPXML
    // only for captions. SRT needs nothing but transcribed text.
    const Case cases[] = {
        {"titles", Type::title, true, false, true, true, true, true, true, true, Kind::dragOrPaste, false},
        {"subtitles overlapping", Type::subtitles, true, true, true, true, false, true, true, true,
         Kind::pasteForOverlaps, false},
        {"captions", Type::caption, true, false, true, false, true, true, true, true, Kind::enableCaptionRole, false},
        {"captions overlapping", Type::caption, true, true, true, false, false, false, false, true,
         Kind::captionsOverlap, true},
        {"nothing transcribed", Type::title, false, false, true, true, false, false, false, false, Kind::none, false},
        {"no accessibility wins over every hint", Type::caption, false, true, false, false, false, false, false, false,
         Kind::accessibilityNeeded, false},
        {"no accessibility disables only paste", Type::title, true, false, false, true, true, false, true, true,
         Kind::accessibilityNeeded, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto states = ExportOptions::actionStates(c.type, c.transcribed, c.overlaps, c.trusted);
        EXPECT_EQ(states.showsDragZone, c.dragShown);
        // Shown and taking input are separate: captions without overlaps hide the zone although
        // its input flag stays true, so a caller has to look at both.
        EXPECT_EQ(states.dragZoneTakesInput, c.dragInput);
        EXPECT_EQ(states.pasteEnabled, c.paste);
        EXPECT_EQ(states.fcpxmlImportTakesInput, c.fcpxml);
        EXPECT_EQ(states.srtExportTakesInput, c.srt);
        // The hint gets the same inputs as the actions. Missing accessibility access comes first,
        // even when nothing is transcribed; after that, no transcription means no hint.
        const auto hint = ExportOptions::hint(c.type, c.transcribed, c.overlaps, c.trusted);
        EXPECT_EQ(hint.kind, c.hint);
        EXPECT_EQ(hint.isWarning, c.warning);
        // The text must be empty for Kind::none and for no other kind.
        EXPECT_EQ(hint.text.empty(), c.hint == Kind::none);
    }
    // This hint carries a Markdown link to the settings pane, so its exact text matters and not
    // just its kind.
    EXPECT_EQ(ExportOptions::hint(Type::title, true, false, false).text,
              "Paste requires Accessibility access. [Open Settings](x-apple.systempreferences:"
              "com.apple.preference.security?Privacy_Accessibility)");
    EXPECT_EQ(ExportOptions::hint(Type::caption, true, true, true).text,
              "Captions cannot be pasted with overlapping clips");
}

TEST(ExportOptions, InitialExportSettingsAreTakenOnce) {
    TemporaryFolder data;
    // The data home is redirected before the store is made, which keeps the test away from the
    // user's own data. The folder is declared first and so outlives both.
    ScopedEnvironment environment("XDG_DATA_HOME", data.path().string());
    TemplatePublishedParamsStore store;
    TemplateFolders folders;  // no host installed: nothing to register
    struct Case {
        const char* name;
        std::optional<FCPXMLParser::ProjectFormat> project;
        std::string width, height;
        Framerate rate;
    };
    // Without a project the settings are 1920x1080 at 60. A frame of 1/24s means 24 frames per
    // second, which has no entry of its own and becomes 30.
    const Case cases[] = {
        {"no project", std::nullopt, "1920", "1080", Framerate::fps60},
        {"4K project at 23.98", format(3840, 2160, "1001/24000s"), "3840", "2160", Framerate::fps2398},
        {"rate outside the list", format(1280, 720, "1/24s"), "1280", "720", Framerate::fps30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AudioModel model;
        model.projectFormat = c.project;
        ExportOptions::initializeExportSettings(model, store, folders);
        EXPECT_EQ(model.exportWidth.get(), c.width);
        EXPECT_EQ(model.exportHeight.get(), c.height);
        EXPECT_EQ(model.exportFramerate.get(), c.rate);
        // This flag marks the settings as taken; the second call below must respect it.
        EXPECT_TRUE(model.exportSettingsInitialized.get());
        // A later showing keeps what the user set.
        model.exportWidth = "640";
        // Neither 640 nor 25 occurs in the table, so a second call that read the project again
        // would be noticed in each case.
        model.exportFramerate = Framerate::fps25;
        ExportOptions::initializeExportSettings(model, store, folders);
        EXPECT_EQ(model.exportWidth.get(), "640");
        EXPECT_EQ(model.exportFramerate.get(), Framerate::fps25);
    }
    EXPECT_TRUE(store.settings.get().empty()) << "no Subtitle title without the host";
}

TEST(ExportOptions, SubtitlesOnlyWhereTheHostHasThem) {
    // The comparison covers the order of the options as well as their presence.
    EXPECT_EQ(ExportOptions::importTypeOptions(true), (std::vector<Type>{Type::title, Type::subtitles, Type::caption}));
    EXPECT_EQ(ExportOptions::importTypeOptions(false), (std::vector<Type>{Type::title, Type::caption}));
    struct Case {
        const char* name;
        Type saved;
        bool available;
        Type expected;
    };
    // Only a saved choice of subtitles is replaced, and only when the host lacks the title; it
    // then becomes title. Other saved types pass through unchanged.
    const Case cases[] = {
        {"subtitles without the title", Type::subtitles, false, Type::title},
        {"subtitles with the title", Type::subtitles, true, Type::subtitles},
        {"captions stay", Type::caption, false, Type::caption},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AudioModel model;
        model.captionImportType = c.saved;
        ExportOptions::dropUnavailableSubtitles(model, c.available);
        EXPECT_EQ(model.captionImportType.get(), c.expected);
    }
}

TEST(ExportOptions, ProjectSettingsDifferAndReset) {
    struct Case {
        const char* name;
        std::optional<FCPXMLParser::ProjectFormat> project;
        std::string width, height;
        Framerate rate;
        bool differs;
    };
    // Sizes are compared as text, so "01920" differs from "1920" although the number is the same.
    // The rate is mapped before it is compared: a project at 24 counts as 30, otherwise such a
    // project would still differ right after a reset.
    const Case cases[] = {
        {"no project, its defaults", std::nullopt, "1920", "1080", Framerate::fps60, false},
        {"no project, other rate", std::nullopt, "1920", "1080", Framerate::fps30, true},
        {"leading zero is another text", std::nullopt, "01920", "1080", Framerate::fps60, true},
        {"height changed", std::nullopt, "1920", "720", Framerate::fps60, true},
        {"rate outside the list compares as 30", format(1280, 720, "1/24s"), "1280", "720", Framerate::fps30, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AudioModel model;
        model.projectFormat = c.project;
        model.exportWidth = c.width;
        model.exportHeight = c.height;
        model.exportFramerate = c.rate;
        EXPECT_EQ(ExportOptions::differsFromProject(model), c.differs);
        // The reset also runs where nothing differed, which pins that it and the comparison derive
        // the project's values in the same way.
        ExportOptions::resetToProject(model);
        EXPECT_FALSE(ExportOptions::differsFromProject(model));
    }
    AudioModel model;
    model.exportWidth = "01920";
    ExportOptions::resetToProject(model);
    EXPECT_EQ(model.exportWidth.get(), "1920") << "the reset writes the plain decimal text";
}

}  // namespace
}  // namespace vantrel
