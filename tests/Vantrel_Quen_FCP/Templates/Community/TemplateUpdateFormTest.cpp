/*
 * Checks the form that updates a template already in the community catalogue. The form is seeded
 * by matching the entry's names and kinds with the parameters the template has now; canUpdate()
 * compares the current choices with the seeded ones, and payload() turns them back into names and
 * kinds. Parameters with a default font are kept in fontModes and the others in paramKinds. The
 * last test sends three updates in turn through a fixture repository and waits for one to end
 * before it starts the next.
 */
#include "Vantrel_Quen_FCP/Templates/Community/TemplateUpdateForm.hpp"

#include "tests/Vantrel_Quen_FCP/Templates/Community/TemplateFormFixtures.hpp"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using Kind = PublishedParameter::ParamKind;
using FontMode = TemplatePublishedParamsStore::FontMode;
using Params = std::vector<std::map<std::string, std::string>>;

// The kind is slider throughout, so a row's seeded kind comes from the catalogue entry and not
// from here. A default font is what makes a parameter a font row.
PublishedParameter param(std::string name, std::string objectID, std::optional<std::string> font = std::nullopt) {
    PublishedParameter made = testing::publishedParameter(std::move(name), Kind::slider, std::move(objectID));
    made.defaultFont = std::move(font);
    return made;
}

// The default version is 3, so an update built from this entry carries 4.
CommunityTemplate entry(Params params, std::int64_t version = 3) {
    CommunityTemplate made;
    made.id = "E1";
    made.name = "Bold Title";
    made.author = "Ann";
    made.perWordStartsAtZero = false;
    made.params = std::move(params);
    made.previewGifURL = "https://raw.example/preview.gif";
    made.version = version;
    return made;
}

TEST(TemplateUpdateForm, SeedsTheChoicesFromTheCatalogueEntry) {
    PublishedParameter dropdown = param("Style", "3");
    dropdown.options = std::vector<PublishedParameter::DropdownOption>{{"A", 0}, {"B", 1}};
    PublishedParameter point = param("Where", "4");
    point.defaultX = 0.5;
    // Nine parameters give six kind rows and two font rows: the two with a default font are kept
    // apart, and the second Colour has the same key as the first.
    const std::vector<PublishedParameter> params{param("Colour", "1"), param("Size", "2"), dropdown, point,
                                                 param("Unlisted", "5"), param("Odd", "6"),
                                                 param("Title Font", "7", "Helvetica"),
                                                 param("Body Font", "8", "Avenir"), param("Colour", "1")};
    TemplateUpdateForm form(CaptionTemplate::basicTitle(),
                            entry({{{"name", "Colour"}, {"kind", "slider"}},
                                   {{"name", "Colour"}, {"kind", "color"}},  // the later entry wins
                                   {{"name", "Size"}, {"kind", "slider"}},
                                   {{"name", "Style"}, {"kind", "dropdown"}},
                                   {{"name", "Where"}, {"kind", "point"}},
                                   {{"name", "Odd"}, {"kind", "fontProject"}},  // not a kind name
                                   {{"name", "Title Font"}, {"kind", "font"}},
                                   {{"kind", "color"}},                         // no name: skipped
                                   {{"name", "Body Font"}}}),                   // no kind: skipped
                            params, true);
    EXPECT_EQ(form.author, "Ann");
    EXPECT_FALSE(form.perWordStartsAtZero);
    EXPECT_EQ(form.kindParams().size(), 6u);  // the repeated id is kept once
    // Keys join the object ID and the channel, as in 1/./1, but entries are matched by name, since
    // the catalogue's records hold no ids. Unlisted has no record and Odd has an unknown kind, so
    // both start as off.
    EXPECT_EQ(form.paramKinds, (std::map<std::string, Kind>{{"1/./1", Kind::color},
                                                            {"2/./1", Kind::slider},
                                                            {"3/./1", Kind::dropdown},
                                                            {"4/./1", Kind::point},
                                                            {"5/./1", Kind::off},
                                                            {"6/./1", Kind::off}}));
    // Title Font is listed with the kind font and starts as custom. Body Font's record is skipped
    // for want of a kind, so it starts as base.
    EXPECT_EQ(form.fontModes, (std::map<std::string, FontMode>{{"7/./1", FontMode::custom}, {"8/./1", FontMode::base}}));
    // Rows keep offering what the parameter was published as or can be.
    EXPECT_TRUE(form.offersDropdown(dropdown));
    EXPECT_TRUE(form.offersPoint(point));
    EXPECT_FALSE(form.offersDropdown(params[0]));
    EXPECT_FALSE(form.offersPoint(params[0]));
    // Object ID 9 belongs to none of the form's parameters. The row is offered because a record
    // with the same name was published as a point.
    PublishedParameter publishedAsPoint = param("Where", "9");  // no point default, but published as one
    EXPECT_TRUE(form.offersPoint(publishedAsPoint));

    // The comparison is with the seeded choices, not with the raw entry. The entry has nine
    // records and the payload below five, because repeated, skipped and unknown ones are gone, yet
    // that does not count as a change.
    EXPECT_FALSE(form.hasParamChanges());
    EXPECT_FALSE(form.canUpdate());  // nothing changed yet
    EXPECT_EQ(form.paramsPayload(), (Params{{{"name", "Colour"}, {"kind", "color"}},
                                            {{"name", "Size"}, {"kind", "slider"}},
                                            {{"name", "Style"}, {"kind", "dropdown"}},
                                            {{"name", "Where"}, {"kind", "point"}},
                                            {{"name", "Title Font"}, {"kind", "font"}}}));
}

TEST(TemplateUpdateForm, DetectsWhatChanged) {
    testing::TemporaryFolder folder;
    const std::vector<PublishedParameter> params{param("Colour", "1"), param("Font", "2", "Helvetica")};
    // Builds a new form for each case, because a change stays in its form and would count in the
    // cases after it.
    const auto fresh = [&](bool perWord = true) {
        return std::make_unique<TemplateUpdateForm>(
            CaptionTemplate::basicTitle(),
            entry({{{"name", "Colour"}, {"kind", "color"}}, {{"name", "Font"}, {"kind", "font"}}}), params, perWord);
    };
    struct Case {
        const char* name;
        std::function<void(TemplateUpdateForm&)> change;
        bool changed;
        bool paramChanged;
    };
    // hasParamChanges() looks at kinds and fonts alone, while canUpdate() also counts the author,
    // the word timing and new files. The author is trimmed before it is compared, so " Ann\t"
    // equals "Ann". New.moti is not on disk; picking its path is enough to count as a change.
    const Case cases[] = {
        {"nothing", [](TemplateUpdateForm&) {}, false, false},
        {"a kind switched off", [](TemplateUpdateForm& f) { f.paramKinds["1/./1"] = Kind::off; }, true, true},
        {"and back again",
         [](TemplateUpdateForm& f) {
             // Two assignments leave the seeded value in place. Changes are found by comparing
             // values, so having touched a field does not count.
             f.paramKinds["1/./1"] = Kind::off;
             f.paramKinds["1/./1"] = Kind::color;
         },
         false, false},
        {"a custom font set to base", [](TemplateUpdateForm& f) { f.fontModes["2/./1"] = FontMode::base; }, true, true},
        {"the author alone", [](TemplateUpdateForm& f) { f.author = "Bea"; }, true, false},
        {"the author padded only", [](TemplateUpdateForm& f) { f.author = " Ann\t"; }, false, false},
        {"the word timing alone", [](TemplateUpdateForm& f) { f.perWordStartsAtZero = true; }, true, false},
        {"a new template file", [&](TemplateUpdateForm& f) { f.applyMoti(folder / "New.moti"); }, true, false},
        {"a new preview",
         [&](TemplateUpdateForm& f) { f.applyPreviewGif(testing::gifFile(folder / "ok.gif", 480, 270, 200 * 1024)); },
         true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto form = fresh();
        c.change(*form);
        EXPECT_EQ(form->hasParamChanges(), c.paramChanged);
        EXPECT_EQ(form->canUpdate(), c.changed);
    }
    // Word timing does not count for a template without per-word animation.
    auto noPerWord = fresh(false);
    noPerWord->perWordStartsAtZero = true;
    EXPECT_FALSE(noPerWord->canUpdate());

    // A bad GIF blocks the update even with a new template file; a good one unblocks it.
    auto form = fresh();
    form->applyMoti(folder / "New.moti");
    form->applyPreviewGif(testing::gifFile(folder / "big.gif", 480, 270, 400 * 1024));
    EXPECT_TRUE(form->gifTooLarge());
    EXPECT_FALSE(form->canUpdate());
    // ok.gif was written by the last case of the table above, so this step relies on that case
    // having run.
    form->applyPreviewGif(folder / "ok.gif");
    EXPECT_FALSE(form->gifTooLarge());
    EXPECT_TRUE(form->canUpdate());
}

TEST(TemplateUpdateForm, BuildsTheUpdatesPayload) {
    testing::TemporaryFolder folder;
    TemplateUpdateForm form(CaptionTemplate::basicTitle(), entry({{{"name", "Colour"}, {"kind", "color"}}}),
                            {param("Font", "2", "Helvetica"), param("Colour", "1"), param("Size", "3")}, true);
    // Trimming stops at the line break, so the space before it stays as well.
    form.author = "  Bea \n";
    // Size and Font are not in the entry and start as off and base, which would leave them out of
    // the payload.
    form.paramKinds["3/./1"] = Kind::percent;
    form.fontModes["2/./1"] = FontMode::custom;
    auto payload = form.payload();
    // The id and name come from the entry, so the update lands in the same catalogue folder; a
    // first publication gets a fresh id instead.
    EXPECT_EQ(payload.id, "E1");
    EXPECT_EQ(payload.name, "Bold Title");
    EXPECT_EQ(payload.author, "Bea \n");
    EXPECT_TRUE(payload.perWord);
    EXPECT_EQ(payload.version, 4);
    // Kind parameters first, then fonts, each in the template's order.
    EXPECT_EQ(payload.params, (Params{{{"name", "Colour"}, {"kind", "color"}},
                                      {{"name", "Size"}, {"kind", "percent"}},
                                      {{"name", "Font"}, {"kind", "font"}}}));
    EXPECT_FALSE(payload.motiDirectoryURL);  // the catalogue keeps its file and preview
    EXPECT_FALSE(payload.previewGifURL);

    form.applyMoti(folder / "New/New.moti");
    form.applyPreviewGif(folder / "p.gif");
    payload = form.payload();
    EXPECT_EQ(payload.motiDirectoryURL, folder / "New");
    EXPECT_EQ(payload.previewGifURL, folder / "p.gif");
}

TEST(TemplateUpdateForm, SendsTheUpdateToTheRepository) {
    testing::TemplateFormRepository repository;
    testing::TemporaryFolder folder;
    TemplateUpdateForm form(CaptionTemplate::basicTitle(), entry({{{"name", "Colour"}, {"kind", "color"}}}),
                            {param("Colour", "1")}, false);

    // An author-only change sends the metadata alone.
    form.author = "Bea";
    int dismissed = 0;
    ASSERT_TRUE(form.performUpdate(repository.submitter(), [&] { ++dismissed; }, {}));
    EXPECT_FALSE(form.performUpdate(repository.submitter(), [&] { ++dismissed; }, {}));  // one at a time
    ASSERT_TRUE(testing::waitOnMain([&] { return dismissed == 1; }));
    EXPECT_EQ(repository.treePaths(), (std::vector<std::string>{"Captions/E1/Bold Title/metadata.json"}));

    // A new template file goes with only its own files, from a private copy.
    form.applyMoti(testing::templateInFolder(folder / "Work", "New"));
    ASSERT_TRUE(form.performUpdate(repository.submitter(), [&] { ++dismissed; }, {}));
    ASSERT_TRUE(testing::waitOnMain([&] { return dismissed == 2; }));
    const auto sent = repository.sent();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].files, (std::vector<fs::path>{"Media/still.png", "New.moti"}));
    EXPECT_NE(sent[1].payload.motiDirectoryURL, folder / "Work");
    // Still 4 after an earlier successful send: the version counts from the entry the form was
    // opened with, and sending does not advance it.
    EXPECT_EQ(sent[1].payload.version, 4);
    // New.moti is stored under the entry's name, as Bold Title.moti. The list holds the latest
    // submission's paths, and it has no preview.gif because none was picked.
    EXPECT_EQ(repository.treePaths(),
              (std::vector<std::string>{"Captions/E1/Bold Title/Media/still.png", "Captions/E1/Bold Title/Bold Title.moti",
                                        "Captions/E1/Bold Title/metadata.json"}));

    // A refusal shows the service's message and the form can send again.
    repository.failPullRequests("Validation Failed");
    bool ended = false;
    ASSERT_TRUE(form.performUpdate(repository.submitter(), [&] { ++dismissed; }, [&] { ended = true; }));
    ASSERT_TRUE(testing::waitOnMain([&] { return ended; }));
    EXPECT_EQ(form.submission().publishError(), "GitHub: Validation Failed");
    EXPECT_FALSE(form.submission().isPublishing());
    // Unchanged, since a refused update does not dismiss the form; the second callback reports the
    // end instead.
    EXPECT_EQ(dismissed, 2);
}

}  // namespace
}  // namespace vantrel
