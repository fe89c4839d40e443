/*
 * Drives the form that publishes a caption template, from checking its preview GIF to the files
 * that reach the repository. The early tests set fields and read back canPublish() and payload()
 * without sending anything. The sending tests take a submitter from a fixture repository, call
 * publish() and wait on the main queue until a callback has changed a local variable; after that
 * they read the outcome from submission(). Those callbacks capture locals by reference, so a test
 * has to wait for the submission to end before it returns.
 */
#include "Vantrel_Quen_FCP/Templates/Community/TemplatePublishForm.hpp"

#include "tests/Support/TinyPng.hpp"
#include "tests/Vantrel_Quen_FCP/Templates/Community/TemplateFormFixtures.hpp"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using Kind = PublishedParameter::ParamKind;

// The object ID defaults to "1", so the ten parameters of the payload test share it. Seven still
// come back from publishableParams(), so this form does not merge parameters by object ID.
PublishedParameter param(std::string name, Kind kind, std::string objectID = "1") {
    return testing::publishedParameter(std::move(name), kind, std::move(objectID));
}

CaptionTemplate titled(const std::string& name) { return testing::namedTemplate(name); }

TEST(TemplatePublishForm, ChecksThePreviewGifsSizeAndAspect) {
    testing::TemporaryFolder folder;
    struct Case {
        const char* name;
        int width;
        int height;
        std::size_t sizeBytes;
        TemplatePublishForm::GifCheck expected;
    };
    // In expected, the first flag is the size and the second the aspect. The aspect is width
    // divided by height, compared with 16:9, about 1.778: 400 / 219 is 1.826, 0.049 away, and
    // passes, while 400 / 218 is 1.835, 0.057 away. On the other side 400 / 231 is 0.046 away and
    // 400 / 232 is 0.054. The size limit is inclusive: 300 * 1024 is 307200 bytes, which passes,
    // and 307201 does not.
    const Case cases[] = {
        {"480 x 270", 480, 270, 0, {false, false}},
        {"300 x 169", 300, 169, 0, {false, false}},
        {"400 x 219 is within 0.05", 400, 219, 0, {false, false}},
        {"400 x 218 is not", 400, 218, 0, {false, true}},
        {"400 x 231 is within 0.05", 400, 231, 0, {false, false}},
        {"400 x 232 is not", 400, 232, 0, {false, true}},
        {"640 x 480", 640, 480, 0, {false, true}},
        {"exactly 300 KB", 480, 270, 307200, {false, false}},
        {"one byte more", 480, 270, 307201, {true, false}},
        {"too large and 4:3", 640, 480, 400 * 1024, {true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path gif = testing::gifFile(folder / "preview.gif", c.width, c.height, c.sizeBytes);
        EXPECT_EQ(TemplatePublishForm::validatePreviewGif(gif), c.expected);
    }
    // A picture of another type is measured too; a file that is no picture has the wrong aspect.
    testing::writeTinyPng(folder / "wide.gif", 32, 18, std::vector<std::uint8_t>(32 * 18 * 4, 255));
    EXPECT_EQ(TemplatePublishForm::validatePreviewGif(folder / "wide.gif"), (TemplatePublishForm::GifCheck{false, false}));
    testing::writeText(folder / "text.gif", "not a picture");
    EXPECT_EQ(TemplatePublishForm::validatePreviewGif(folder / "text.gif"), (TemplatePublishForm::GifCheck{false, true}));
    // A missing file raises the aspect flag alone; it does not count as too large.
    EXPECT_EQ(TemplatePublishForm::validatePreviewGif(folder / "none.gif"), (TemplatePublishForm::GifCheck{false, true}));
}

TEST(TemplatePublishForm, EnablesPublishingOnlyWithANameAndAGoodGif) {
    testing::TemporaryFolder folder;
    // t.moti is never written to the folder. canPublish() turns true below all the same, so it
    // depends on the name and the GIF and not on the template file.
    TemplatePublishForm form(titled("Lower Third"), {}, false, folder / "t.moti", false);
    EXPECT_EQ(form.name, "Lower Third");
    EXPECT_FALSE(form.canPublish());  // no GIF yet

    form.applyPreviewGif(testing::gifFile(folder / "good.gif", 480, 270));
    EXPECT_TRUE(form.canPublish());
    struct Case {
        const char* name;
        std::string text;
        bool publishable;
    };
    // Blank means made up of spaces and tabs alone, the same characters that payload() trims from
    // the ends. A line break is neither, so it counts as a name.
    const Case names[] = {{"spaces only", "   ", false}, {"tabs and spaces", "\t \t", false}, {"empty", "", false},
                          {"a line break is no blank", "\n", true}, {"padded", "  A  ", true}};
    for (const Case& c : names) {
        SCOPED_TRACE(c.name);
        form.name = c.text;
        EXPECT_EQ(form.canPublish(), c.publishable);
    }
    form.name = "A";
    form.author = "";  // the author plays no part

    // A bad GIF after a good one is shown but blocks publishing; a good one again clears both flags.
    form.applyPreviewGif(testing::gifFile(folder / "square.gif", 100, 100, 310000));
    // The path is stored although the check failed. The picture is 1:1 and its 310000 bytes exceed
    // 307200, so both flags go up together.
    EXPECT_EQ(form.previewGifURL(), folder / "square.gif");
    EXPECT_TRUE(form.gifTooLarge());
    EXPECT_TRUE(form.gifWrongAspect());
    EXPECT_FALSE(form.canPublish());
    form.applyPreviewGif(folder / "good.gif");
    EXPECT_FALSE(form.gifTooLarge());
    EXPECT_FALSE(form.gifWrongAspect());
    EXPECT_TRUE(form.canPublish());
}

TEST(TemplatePublishForm, BuildsThePayloadFromTheFormAndTheTemplate) {
    testing::TemporaryFolder folder;
    const std::vector<PublishedParameter> params{
        param("Off", Kind::off),           param("Colour", Kind::color),  param("Size", Kind::slider),
        param("Motion", Kind::animation),  param("On", Kind::toggle),     param("Style", Kind::dropdown),
        param("Font", Kind::font),         param("Spin", Kind::rotation), param("Where", Kind::point),
        param("Opacity", Kind::percent)};
    // T/T.moti does not exist on disk. The payload is built from the path alone, with the parent
    // folder T as the template's directory.
    TemplatePublishForm form(titled("T"), params, true, folder / "T/T.moti", true);
    form.name = " \tMy Title\t ";
    form.author = "  Ann\n";
    form.applyPreviewGif(testing::gifFile(folder / "p.gif", 480, 270));

    std::vector<std::string> shown;
    for (const auto& publishable : form.publishableParams()) {
        shown.push_back(publishable.name);
    }
    // Off, Motion and Font drop out because of their kinds off, animation and font. The other
    // seven keep the template's order.
    EXPECT_EQ(shown, (std::vector<std::string>{"Colour", "Size", "On", "Style", "Spin", "Where", "Opacity"}));

    const auto payload = form.payload();
    EXPECT_EQ(payload.id.size(), 36u);
    EXPECT_EQ(payload.id.find_first_not_of("0123456789ABCDEF-"), std::string::npos);
    EXPECT_NE(form.payload().id, payload.id);  // a fresh id each time
    EXPECT_EQ(payload.name, "My Title");
    EXPECT_EQ(payload.author, "Ann\n");  // line breaks stay
    EXPECT_TRUE(payload.perWord);
    EXPECT_TRUE(payload.perWordStartsAtZero);
    EXPECT_EQ(payload.params, (std::vector<std::map<std::string, std::string>>{
                                  {{"name", "Colour"}, {"kind", "color"}}, {{"name", "Size"}, {"kind", "slider"}},
                                  {{"name", "On"}, {"kind", "toggle"}},     {{"name", "Style"}, {"kind", "dropdown"}},
                                  {{"name", "Spin"}, {"kind", "rotation"}}, {{"name", "Where"}, {"kind", "point"}},
                                  {{"name", "Opacity"}, {"kind", "percent"}}}));
    EXPECT_EQ(payload.version, 1);
    EXPECT_EQ(payload.motiDirectoryURL, folder / "T");
    EXPECT_EQ(payload.previewGifURL, folder / "p.gif");

    // Only unpublishable kinds: nothing to show.
    TemplatePublishForm plain(titled("P"), {param("Off", Kind::off), param("Font", Kind::font)}, false, std::nullopt, false);
    EXPECT_TRUE(plain.publishableParams().empty());
    EXPECT_FALSE(plain.payload().perWord);
}

TEST(TemplatePublishForm, SendsOnlyTheTemplatesOwnFilesToTheRepository) {
    testing::TemplateFormRepository repository;
    testing::TemporaryFolder folder;
    const fs::path moti = testing::templateInFolder(folder / "Work", "Title");
    TemplatePublishForm form(titled("Title"), {param("Colour", Kind::color)}, false, moti, false);
    ASSERT_TRUE(form.files());
    EXPECT_EQ(form.files()->files, (std::vector<fs::path>{"Title.moti", "Media/still.png"}));
    form.applyPreviewGif(testing::gifFile(folder / "p.gif", 480, 270));

    int dismissed = 0;
    int changed = 0;
    // publish() returns true once a submission has started, not when it has succeeded. The first
    // callback runs on success and not after a failure; the second runs when the submission ends,
    // either way.
    ASSERT_TRUE(form.publish(repository.submitter(), [&] { ++dismissed; }, [&] { ++changed; }));
    EXPECT_TRUE(form.submission().isPublishing());
    // A second press while it runs starts nothing.
    EXPECT_FALSE(form.publish(repository.submitter(), [&] { ++dismissed; }, [&] { ++changed; }));
    ASSERT_TRUE(testing::waitOnMain([&] { return dismissed > 0; }));
    // The refused second press passed the same counters, so this would be 2 if its callbacks had
    // been kept.
    EXPECT_EQ(changed, 1);
    EXPECT_FALSE(form.submission().isPublishing());
    EXPECT_FALSE(form.submission().publishError());

    const auto sent = repository.sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].files, (std::vector<fs::path>{"Media/still.png", "Title.moti"}));
    // The private copy is gone once sent.
    ASSERT_TRUE(sent[0].payload.motiDirectoryURL);
    EXPECT_FALSE(fs::exists(*sent[0].payload.motiDirectoryURL));
    // The repository path is built from the payload's id and the template's name. p.gif arrives as
    // preview.gif, and metadata.json is added beside the template's own files.
    const std::string base = "Captions/" + sent[0].payload.id + "/Title/";
    EXPECT_EQ(repository.treePaths(), (std::vector<std::string>{base + "Media/still.png", base + "Title.moti",
                                                                base + "preview.gif", base + "metadata.json"}));
}

TEST(TemplatePublishForm, ShowsFailuresAndKeepsTheForm) {
    testing::TemplateFormRepository repository;
    testing::TemporaryFolder folder;
    const fs::path gif = testing::gifFile(folder / "p.gif", 480, 270);

    // The template file cannot be located.
    TemplatePublishForm unlocated(titled("T"), {}, false, std::nullopt, false);
    unlocated.applyPreviewGif(gif);
    // Without a template path the failure is known at once: publish() returns false with the
    // message already set, so there is no callback to wait for.
    EXPECT_FALSE(unlocated.publish(repository.submitter(), {}, {}));
    EXPECT_EQ(unlocated.submission().publishError(), "Could not locate template directory");
    EXPECT_FALSE(unlocated.submission().isPublishing());

    // The service refuses; the message shows and the next attempt clears it first.
    repository.failPullRequests("A pull request already exists");
    TemplatePublishForm form(titled("T"), {}, false, testing::templateInFolder(folder / "T", "T"), false);
    form.applyPreviewGif(gif);
    int dismissed = 0;
    bool ended = false;
    ASSERT_TRUE(form.publish(repository.submitter(), [&] { ++dismissed; }, [&] { ended = true; }));
    ASSERT_TRUE(testing::waitOnMain([&] { return ended; }));
    EXPECT_EQ(form.submission().publishError(), "GitHub: A pull request already exists");
    EXPECT_EQ(dismissed, 0);
    EXPECT_EQ(form.name, "T");
    // If this stayed true, the next wait would return at once, while the new submission is still
    // running.
    ended = false;
    ASSERT_TRUE(form.publish(repository.submitter(), [&] { ++dismissed; }, [&] { ended = true; }));
    EXPECT_FALSE(form.submission().publishError());
    // This attempt has to end before the next one, because publish() refuses to start while a
    // submission is running.
    ASSERT_TRUE(testing::waitOnMain([&] { return ended; }));

    // The template file vanished after the form opened.
    fs::remove(folder / "T/T.moti");
    ended = false;
    // A file that has vanished is noticed during the submission and not at its start: publish()
    // returns true, and the message is there once the second callback has run.
    ASSERT_TRUE(form.publish(repository.submitter(), [&] { ++dismissed; }, [&] { ended = true; }));
    ASSERT_TRUE(testing::waitOnMain([&] { return ended; }));
    EXPECT_EQ(form.submission().publishError(), "Template .moti directory not found");
}

TEST(TemplatePublishForm, ASubmissionEndingAfterItsFormClosedCallsNothing) {
    testing::TemplateFormRepository repository;
    testing::TemporaryFolder folder;
    auto form = std::make_unique<TemplatePublishForm>(titled("T"), std::vector<PublishedParameter>{}, false,
                                                      testing::templateInFolder(folder / "T", "T"), false);
    form->applyPreviewGif(testing::gifFile(folder / "p.gif", 480, 270));
    int calls = 0;
    ASSERT_TRUE(form->publish(repository.submitter(), [&] { ++calls; }, [&] { ++calls; }));
    form.reset();  // the user closed the form
    // No callback can signal the end here, so the test waits on the repository's own count of
    // ended submissions.
    ASSERT_TRUE(testing::waitOnMain([&] { return repository.endedCount() == 1; }));
    // Runs what the ended submission may still have queued for the main thread, so that a late
    // callback would be counted before calls is checked.
    drainMainQueue();
    EXPECT_EQ(repository.treePaths().size(), 4u);  // it was sent all the same
    EXPECT_EQ(calls, 0);
}

TEST(TemplatePublishForm, SavesTheSampleAudioWithoutReplacingAFile) {
    testing::TemporaryFolder folder;
    testing::writeText(folder / "sample.m4a", "audio");
    EXPECT_EQ(TemplatePublishForm::copySampleAudio(folder / "sample.m4a", folder / "out.m4a"), std::nullopt);
    EXPECT_EQ(testing::readText(folder / "out.m4a"), "audio");

    testing::writeText(folder / "mine.m4a", "keep me");
    // A taken name is refused instead of overwritten. The message gives the file name without its
    // folder.
    EXPECT_EQ(TemplatePublishForm::copySampleAudio(folder / "sample.m4a", folder / "mine.m4a"),
              "Couldn't save the sample audio: \"mine.m4a\" already exists. Choose another name.");
    EXPECT_EQ(testing::readText(folder / "mine.m4a"), "keep me");
    EXPECT_EQ(TemplatePublishForm::copySampleAudio(folder / "sample.m4a", folder / "no/such/folder.m4a"),
              "Couldn't save the sample audio: No such file or directory.");
    // The destination is free here, so the missing source is the cause. It has a message of its
    // own, without the prefix of the other two.
    EXPECT_EQ(TemplatePublishForm::copySampleAudio(folder / "gone.m4a", folder / "x.m4a"),
              "The sample audio is missing from this installation.");
}

}  // namespace
}  // namespace vantrel
