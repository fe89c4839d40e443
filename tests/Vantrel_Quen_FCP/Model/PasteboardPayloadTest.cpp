/*
 * Builds the clipboard data for titles, subtitles and captions and decodes it again to see what
 * was written. The fixture first puts the title and caption templates into a temporary bundle
 * folder, since the payload is made from them. The import type in the model then selects the kind
 * of payload, and the tests read back storylines, effect fields or plain strings. Where there is
 * nothing to deliver or no template, an empty optional is expected.
 */
#include "Vantrel_Quen_FCP/Model/CaptionExport.hpp"

#include "Hosts/ExtensionResources/CaptionTemplateArchive.hpp"
#include "Hosts/ExtensionResources/TitleTemplateArchive.hpp"
#include "Vantrel_Quen_FCP/Captions/FCPCaptionPasteboardBuilder.hpp"
#include "Vantrel_Quen_FCP/Captions/FCPTitlePasteboardBuilder.hpp"
#include "Vantrel_Quen_FCP/Model/AudioModel.hpp"
#include "Vantrel_Quen_FCP/Templates/TemplatePublishedParamsStore.hpp"
#include "tests/Support/DecodedPayload.hpp"
#include "tests/Support/TemporaryFolder.hpp"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

namespace T = FCPNativePasteboardBuilder::TitleTemplateObject;
using vantrel::testing::DecodedPayload;

// Makes a caption of a single line, so text and lines hold the same words. Times are in seconds,
// and clipIndex decides which captions belong together when clips overlap.
CaptionSegment segment(int clipIndex, const std::string& text, double start, double end) {
    CaptionSegment value;
    value.clipIndex = clipIndex;
    value.text = text;
    value.lines = {text};
    value.startTime = start;
    value.endTime = end;
    return value;
}

class PasteboardPayload : public ::testing::Test {
protected:
    using Index = std::int64_t;

    void SetUp() override {
        // Both kinds of template are written before each test, as a test may switch the import
        // type halfway. The caption archive is made with the role identifiers of all three formats
        // named here.
        vantrel::ExtensionResources::writeTitleResources(bundle.path());
        vantrel::ExtensionResources::makeCaptionTemplateArchive(
            {FCPCaptionPasteboardBuilder::roleIdentifier(CaptionFormat::itt),
             FCPCaptionPasteboardBuilder::roleIdentifier(CaptionFormat::srt),
             FCPCaptionPasteboardBuilder::roleIdentifier(CaptionFormat::cea608)})
            .writeTemplate(bundle.path(), FCPCaptionPasteboardBuilder::kTemplateName);
        model.exportFramerate = Framerate::fps2398;
    }

    // ASSERT cannot be used in a function that returns a value, so a missing payload is recorded
    // by EXPECT and replaced with the built-in title archive. The test has failed by then, but
    // decoding can go on without reading an empty optional.
    DecodedPayload payload(std::vector<CaptionSegment> segments) {
        const auto data = CaptionExport::pasteboardPayload(model, std::move(segments), store, folders, bundle.path());
        EXPECT_TRUE(data.has_value());
        return DecodedPayload(data.value_or(vantrel::ExtensionResources::makeTitleTemplateArchive().payload()));
    }

    // Collects the title names of one storyline in stored order. Gap items fill the time between
    // titles and are skipped, so two titles with a pause between them still give two names.
    std::vector<std::string> titleNames(const DecodedPayload& decoded, Index storyline) {
        std::vector<std::string> names;
        for (const auto item : decoded.elements(decoded.reference(storyline, "containedItems"))) {
            if (decoded.reference(item, "$class") != T::gapClass) {
                names.push_back(decoded.stringUnder(item, "displayName"));
            }
        }
        return names;
    }

    // The order of these members matters: the data folder must exist before dataHome reads its
    // path, and the variable is set before the store is built. Destruction runs the other way, so
    // the environment is restored before the folder goes.
    vantrel::testing::TemporaryFolder bundle;
    vantrel::testing::TemporaryFolder data;
    vantrel::testing::ScopedEnvironment dataHome{"XDG_DATA_HOME", data.path().string()};
    TemplatePublishedParamsStore store;
    TemplateFolders folders;
    AudioModel model;
};

}  // namespace

TEST_F(PasteboardPayload, TitlesGroupByClipOnlyWhenClipsOverlap) {
    model.captionImportType = CaptionImportType::title;
    // The clips cover 0 to 1 and 2 to 3 seconds, so they share no time and one storyline can carry
    // both.
    const DecodedPayload apart = payload({segment(0, "one", 0, 1), segment(1, "two", 2, 3)});
    ASSERT_EQ(apart.elements(T::storylines).size(), 1u);
    EXPECT_EQ(titleNames(apart, apart.elements(T::storylines)[0]), (std::vector<std::string>{"one", "two"}));
    // The built-in Basic Title: no template information.
    EXPECT_EQ(apart.string(T::effectFileURL), vantrel::ExtensionResources::TitleTemplateArchive::kTemplateFileURL);

    // Clip 1 starts at 0.5 while clip 0 runs until 1, so each clip needs its own storyline. The
    // input is given in reverse, yet clip 0, which also starts first, has to come first.
    const DecodedPayload overlapping = payload({segment(1, "late", 0.5, 2), segment(0, "early", 0, 1)});
    const auto storylines = overlapping.elements(T::storylines);
    ASSERT_EQ(storylines.size(), 2u);
    EXPECT_EQ(titleNames(overlapping, storylines[0]), std::vector<std::string>{"early"});
    EXPECT_EQ(titleNames(overlapping, storylines[1]), std::vector<std::string>{"late"});
}

TEST_F(PasteboardPayload, TemplatesAndSubtitlesSendTheirTemplate) {
    model.captionImportType = CaptionImportType::title;
    CaptionTemplate custom;
    custom.id = "custom:/templates/My Title.moti";
    custom.name = "My Title";
    custom.uid = "/templates/My Title.moti";
    model.selectedTemplate = custom;
    const DecodedPayload titled = payload({segment(0, "one", 0, 1)});
    EXPECT_EQ(titled.string(T::effectID), "/templates/My Title.moti");
    // The path becomes a file URL, so the space in the name must be written as %20, while the
    // effect identifier above keeps the plain path.
    EXPECT_EQ(titled.string(T::effectFileURL), "file:///templates/My%20Title.moti");

    // The custom template stays selected in the model; subtitles must still send their own
    // built-in one.
    model.captionImportType = CaptionImportType::subtitles;
    const DecodedPayload subtitled = payload({segment(0, "one", 0, 1)});
    EXPECT_EQ(subtitled.string(T::effectID), CaptionTemplate::builtinSubtitle().uid);
}

TEST_F(PasteboardPayload, CaptionsUseTheCaptionPayload) {
    model.captionImportType = CaptionImportType::caption;
    model.captionFormat = CaptionFormat::srt;
    // The two captions belong to one clip and share the time from 0.5 to 1; a payload is expected
    // all the same.
    const auto data = CaptionExport::pasteboardPayload(model, {segment(0, "one", 0, 1), segment(0, "two", 0.5, 2)},
                                                       store, folders, bundle.path());
    ASSERT_TRUE(data);
    const DecodedPayload decoded(*data);
    // The text only has to occur somewhere among the decoded objects; where it sits is not
    // checked.
    bool found = false;
    for (const auto& object : decoded.objects) {
        if (const auto* text = object.get<std::string>(); text && *text == "two") {
            found = true;
        }
    }
    EXPECT_TRUE(found);
    // Nothing to deliver, or no template: nothing, and no exception escapes.
    EXPECT_FALSE(CaptionExport::pasteboardPayload(model, {}, store, folders, bundle.path()));
    // The folder "none" is never created, so no template can be found in it.
    EXPECT_FALSE(CaptionExport::pasteboardPayload(model, {segment(0, "one", 0, 1)}, store, folders, bundle / "none"));
}

}  // namespace vantrel
