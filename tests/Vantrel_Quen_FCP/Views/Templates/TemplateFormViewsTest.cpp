// The template forms offscreen: their text fields and file wells, the publish modal and the update
// modal, each sending to the community repository on 127.0.0.1.
#include "Platform/UI/DropDelivery.hpp"
#include "Platform/UI/SymbolTextButton.hpp"
#include "Vantrel_Quen_FCP/Model/AudioModel.hpp"
#include "Vantrel_Quen_FCP/SharedControls/AnimatedGifView.hpp"
#include "Vantrel_Quen_FCP/Views/AppShell.hpp"
#include "Platform/UI/Popover.hpp"
#include "Vantrel_Quen_FCP/SharedControls/PillToggle.hpp"
#include "Vantrel_Quen_FCP/SharedControls/QVDropdown.hpp"
#include "Vantrel_Quen_FCP/Views/Templates/GifDropZone.hpp"
#include "Vantrel_Quen_FCP/Views/Templates/MotiUpdateDropZone.hpp"
#include "Vantrel_Quen_FCP/Views/Templates/PublishTextField.hpp"
#include "Vantrel_Quen_FCP/Views/Templates/ParamKindRow.hpp"
#include "Vantrel_Quen_FCP/Views/Templates/TemplatePublishModal.hpp"
#include "Vantrel_Quen_FCP/Views/Templates/TemplateUpdateModal.hpp"
#include "VantrelKit/QVCommunityToken.hpp"
#include "VantrelKit/UI/QVCommunityTokenDialog.hpp"
#include "tests/Support/FakeCommunityRepository.hpp"
#include "tests/Support/ModalDialogs.hpp"
#include "tests/Support/QtTestApplication.hpp"
#include "tests/Vantrel_Quen_FCP/Templates/Community/TemplateFormFixtures.hpp"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QMimeData>
#include <QTest>
#include <QUrl>

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using Kind = PublishedParameter::ParamKind;

// Drops the files on the widget's middle; whether the drop was taken.
bool dropFiles(QWidget& target, std::initializer_list<fs::path> files) {
    // Each path becomes a local file URL in one QMimeData, so a single call stands for dropping
    // several files together. The data lives on this stack frame, which is enough because the
    // delivery is over when the call returns.
    QList<QUrl> urls;
    for (const auto& file : files) {
        urls.push_back(QUrl::fromLocalFile(QString::fromStdString(file.string())));
    }
    QMimeData data;
    data.setUrls(urls);
    return deliverDrop(target, data, target.rect().center());
}

// The dropdown must have been opened first, because its popover is dereferenced without a check.
// Rows are found by object name, and the tests index them in option order: row 0 switches a
// parameter off and row 1 is the colour kind.
std::vector<QWidget*> dropdownRows(const QVDropdown& dropdown) {
    const auto found = dropdown.popover()->findChildren<QWidget*>("QVDropdownRow");
    return {found.begin(), found.end()};
}

// The default object ID suits a template with one parameter. Tests with several pass distinct IDs,
// so that the parameters stay apart wherever they are looked up by key.
PublishedParameter param(std::string name, Kind kind, std::string objectID = "1") {
    return testing::publishedParameter(std::move(name), kind, std::move(objectID));
}

CaptionTemplate titled(const std::string& name) { return testing::namedTemplate(name); }

// The forms' environment with the test repository and scripted panels.
struct Forms {
    testing::TemplateFormRepository repository;
    testing::TemporaryFolder folder;
    // The scripted answer of the open panel. Empty stands for a panel the user cancelled.
    std::optional<fs::path> chosenFile;
    std::optional<fs::path> savedFile;
    // A count rather than a flag, so that waiting for exactly 1 also tells a single dismissal from
    // a repeated one.
    int dismissed = 0;

    // Qt needs its application object before the first widget, so tests declare Forms ahead of
    // their modals. That order also destroys the modals first, while the repository and the
    // callbacks' target still exist.
    Forms() { testing::qtTestApplication(); }

    TemplateFormEnvironment environment() {
        TemplateFormEnvironment environment;
        environment.submitter = repository.submitter();
        // The callbacks capture this and read the member when the panel is asked for. A test can
        // therefore change the answer after the modal is built, but the Forms object must stay in
        // place and outlive the modal.
        environment.chooseFile = [this](QWidget*, const QString&) { return chosenFile; };
        environment.chooseSaveFile = [this](QWidget*, const QString&, const QString&) { return savedFile; };
        return environment;
    }
    std::function<void()> onDismiss() {
        return [this] { ++dismissed; };
    }
};

TEST(PublishTextField, SendsEveryEditAndKeepsTheCaretOnAnUnchangedUpdate) {
    testing::qtTestApplication();
    QWidget window;
    // The window is the row's parent and deletes it, so the raw pointer needs no cleanup.
    auto* row = new PublishTextRow("tag.fill", "Template name", &window);
    window.resize(300, 60);
    row->setGeometry(0, 0, 300, 32);
    window.show();
    PublishTextField* field = row->field();
    std::vector<std::string> sent;
    field->onTextChanged = [&](const std::string& text) { sent.push_back(text); };

    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(2, 2));  // on the box's padding, not the field
    // Pending activation and focus events are handled here, before the focus is read.
    QApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), field);
    QTest::keyClicks(field, "Ab");
    // The callback gets the whole text after each keystroke, not the single character typed.
    EXPECT_EQ(sent, (std::vector<std::string>{"A", "Ab"}));
    QTest::keyClick(field, Qt::Key_Return);
    QTest::keyClick(field, Qt::Key_Tab);
    EXPECT_EQ(sent.size(), 2u);  // Return and Tab edit nothing

    // The caret now stands between A and b. QLineEdit's own setText would move it to the end,
    // position 2, so an update with equal text has to leave the field alone for the position to
    // stay 1.
    field->setCursorPosition(1);
    field->setFormText("Ab");
    EXPECT_EQ(field->cursorPosition(), 1);
    field->setFormText("New");  // a change from outside shows, and is not sent back
    EXPECT_EQ(field->text(), "New");
    EXPECT_EQ(sent.size(), 2u);
}

TEST(TemplateFileWell, ShowsItsStateTakesClicksAndOnlyFilesOfItsType) {
    Forms forms;
    // The upper-case extension checks that the type test ignores case. 480 x 270 is 16:9, the same
    // shape as the zone.
    const fs::path gif = testing::gifFile(forms.folder / "Preview.GIF", 480, 270);
    // The content is plain text, not a real picture; only the path matters for the refusal below.
    testing::writeText(forms.folder / "still.png", "png");
    GifDropZone zone;
    zone.resize(336, 189);
    // The zone keeps 16:9: 320 * 9 / 16 = 180, just as 336 gives the 189 set above.
    EXPECT_EQ(zone.heightForWidth(320), 180);
    zone.show();
    int picks = 0;
    std::vector<fs::path> dropped;
    zone.onPick = [&] { ++picks; };
    // This handler accepts whatever reaches it, so a refused drop below is the zone's own
    // decision.
    zone.onDrop = [&](const std::vector<fs::path>& files) {
        dropped = files;
        return true;
    };
    EXPECT_FALSE(zone.hasFile());
    EXPECT_EQ(zone.player(), nullptr);

    // A picture of another type is refused outright; a GIF (in capitals too) is taken.
    EXPECT_FALSE(dropFiles(zone, {forms.folder / "still.png"}));
    // The refused drop never reached the handler.
    EXPECT_TRUE(dropped.empty());
    EXPECT_TRUE(dropFiles(zone, {forms.folder / "still.png", gif}));
    // One fitting file is enough for the drop to be taken, and the handler then gets the complete
    // list, the PNG included. Picking the right file out of it is left to the handler.
    EXPECT_EQ(dropped.size(), 2u);
    EXPECT_FALSE(zone.isDropTargeted());

    // The player exists only once a GIF is set; before this call it was null.
    zone.setGif(true, gif);
    ASSERT_NE(zone.player(), nullptr);
    EXPECT_TRUE(zone.hasFile());
    EXPECT_TRUE(zone.player()->isPlaying());
    QTest::mouseClick(&zone, Qt::LeftButton, {}, zone.rect().center());  // on the playing GIF
    EXPECT_EQ(picks, 1);
    // Another file plays in its place from its own first frame (white here, the first file is black).
    EXPECT_EQ(zone.player()->currentImage().pixelColor(0, 0), QColor(Qt::black));
    const fs::path other = forms.folder / "other.gif";
    // The two frames differ in colour, so the checks below catch both a leftover picture of the
    // first file and a start on the wrong frame.
    testing::writeTinyGif(other, 480, 270, {{.colourIndex = 1}, {.colourIndex = 0}});
    zone.setGif(true, other);
    // The player is fetched again after setGif, so the test does not depend on whether the zone
    // reuses the old one or builds a new one.
    ASSERT_NE(zone.player(), nullptr);
    EXPECT_EQ(zone.player()->frameCount(), 2u);
    EXPECT_EQ(zone.player()->currentFrame(), 0u);
    EXPECT_EQ(zone.player()->currentImage().pixelColor(0, 0), QColor(Qt::white));

    MotiUpdateDropZone moti;
    moti.resize(260, 60);
    EXPECT_EQ(moti.height(), 60);
    // Again a handler that takes everything, so the GIF is turned away by the zone itself.
    // New.moti is never written to disk, so the drop is judged by the path's extension and not by
    // the file's content.
    moti.onDrop = [](const std::vector<fs::path>&) { return true; };
    EXPECT_FALSE(dropFiles(moti, {gif}));
    EXPECT_TRUE(dropFiles(moti, {forms.folder / "New.moti"}));
}

TEST(TemplatePublishModal, SeedsTheFormAndShowsWhatGoesWithIt) {
    Forms forms;
    // The helper lays out a template folder with Lower.moti and Media/still.png, the two lines
    // expected from fileLines below.
    const fs::path moti = testing::templateInFolder(forms.folder / "Work", "Lower");
    TemplatePublishModal modal(titled("Lower"),
                               {param("Colour", Kind::color, "1"), param("Motion", Kind::animation, "2"),
                                param("Size", Kind::slider, "3"), param("Font", Kind::font, "4")},
                               true, moti, false, forms.onDismiss(), forms.environment());
    EXPECT_EQ(modal.nameField()->text(), "Lower");
    EXPECT_EQ(modal.authorField()->text(), "");
    // Of the four parameters only the colour and the slider get a badge; the animation and font
    // kinds are left out.
    EXPECT_EQ(modal.parameterBadgeLabels(), (std::vector<QString>{"Colour", "Size"}));
    EXPECT_EQ(modal.fileLines(), (std::vector<QString>{"Lower.moti", "Media/still.png"}));
    EXPECT_FALSE(modal.publishButton()->isEnabled());  // no GIF yet

    // A GIF that fails both checks shows, says why and keeps Publish off.
    forms.chosenFile = testing::gifFile(forms.folder / "big.gif", 640, 480, 400 * 1024);
    // The file breaks both rules at once: 400 * 1024 = 409,600 bytes is above 300 KB, and 640 /
    // 480 is 1.33 where 16:9 is 1.78. Each rule has its own label, so both must show.
    modal.pickPreviewGif();
    EXPECT_TRUE(modal.gifZone()->hasFile());
    EXPECT_FALSE(modal.gifTooLargeLabel()->isHidden());
    EXPECT_EQ(modal.gifTooLargeLabel()->text(), "GIF exceeds 300 KB limit");
    EXPECT_FALSE(modal.gifWrongAspectLabel()->isHidden());
    EXPECT_FALSE(modal.publishButton()->isEnabled());
    // A good one dropped replaces it; a cancelled panel changes nothing.
    EXPECT_TRUE(modal.dropPreviewGif({testing::gifFile(forms.folder / "good.gif", 480, 270)}));
    EXPECT_TRUE(modal.gifTooLargeLabel()->isHidden());
    EXPECT_TRUE(modal.publishButton()->isEnabled());
    // An empty choice plays the cancelled panel; the form must then keep good.gif and not clear
    // it.
    forms.chosenFile.reset();
    modal.pickPreviewGif();
    EXPECT_EQ(modal.form().previewGifURL(), forms.folder / "good.gif");

    // A blank name turns Publish off again.
    QTest::keyClick(modal.nameField(), Qt::Key_A, Qt::ControlModifier);
    // Ctrl+A has selected the name, so the typed spaces replace it. A name made only of spaces
    // counts as missing, although the field is not empty.
    QTest::keyClicks(modal.nameField(), "  ");
    EXPECT_FALSE(modal.publishButton()->isEnabled());

    // Without parameters of a publishable kind and without a located file, neither list shows.
    TemplatePublishModal bare(titled("Bare"), {param("Font", Kind::font, "4")}, false, std::nullopt, false,
                              forms.onDismiss(), forms.environment());
    EXPECT_TRUE(bare.parameterBadgeLabels().empty());
    EXPECT_TRUE(bare.fileLines().empty());
}

TEST(TemplatePublishModal, PublishesToTheRepositoryAndShowsFailures) {
    Forms forms;
    const fs::path moti = testing::templateInFolder(forms.folder / "Work", "Lower");
    TemplatePublishModal modal(titled("Lower"), {param("Colour", Kind::color, "1")}, false, moti, false,
                               forms.onDismiss(), forms.environment());
    // With a seeded name and a valid GIF the form is complete, so Publish can be clicked. The
    // author is not required, as the previous test shows with an empty one.
    modal.applyPreviewGif(testing::gifFile(forms.folder / "good.gif", 480, 270));
    // The spaces around the name are there to be trimmed: the payload checked at the end carries
    // just Ann.
    QTest::keyClicks(modal.authorField(), " Ann ");

    // The failure is set for the pull request step, so the payload has already been handed over
    // when the error arrives.
    forms.repository.failPullRequests("Validation Failed");
    QTest::mouseClick(modal.publishButton(), Qt::LeftButton);
    // Read straight after the click, before waitOnMain lets the result in. The disabled button
    // keeps a second click from starting another submission meanwhile.
    EXPECT_EQ(static_cast<SymbolTextButton*>(modal.publishButton())->content().text, "Publishing...");
    EXPECT_FALSE(modal.publishButton()->isEnabled());
    ASSERT_TRUE(testing::waitOnMain([&] { return !modal.form().submission().isPublishing(); }));
    EXPECT_FALSE(modal.errorLabel()->isHidden());
    EXPECT_EQ(modal.errorLabel()->text(), "GitHub: Validation Failed");
    // A failure leaves the form open with its input, and the button comes back on so that the user
    // can retry.
    EXPECT_EQ(forms.dismissed, 0);
    EXPECT_TRUE(modal.publishButton()->isEnabled());

    // Replaces the failing answer, so the second attempt runs through to a created pull request.
    forms.repository.fake.answerJSON("POST", std::string(testing::TemplateFormRepository::kAPI) + "/pulls",
                                     {{"number", 8}}, 201);
    QTest::mouseClick(modal.publishButton(), Qt::LeftButton);
    EXPECT_TRUE(modal.errorLabel()->isHidden());  // cleared before the next attempt
    ASSERT_TRUE(testing::waitOnMain([&] { return forms.dismissed == 1; }));
    const auto sent = forms.repository.sent();
    // Both attempts are recorded, the failed one first; index 1 is therefore the retry.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].payload.author, "Ann");
    EXPECT_EQ(sent[1].files, (std::vector<fs::path>{"Lower.moti", "Media/still.png"}));
    // The id is made anew for each attempt, so a retry does not run into what the failed one may
    // have left under its id.
    EXPECT_NE(sent[0].payload.id, sent[1].payload.id);
}

// The road of a first publication on a machine without a token: the form says where to give it;
// the user gives it there ("Publishing Token…", into the session's keyring) and publishes again,
// and the repository gets the pull request, sent with that token.
TEST(TemplatePublishModal, ATokenGivenWhereTheMessageSaysLetsThePublicationThrough) {
    Forms forms;
    testing::FakeCommunityRepository service;
    CommunityPublisher::Connection connection;
    connection.repository.apiBaseURL = service.apiBase();
    connection.repository.owner = service.owner();
    connection.repository.name = service.repo();
    connection.http = std::make_shared<HttpClient>();
    // The token is looked up by API base. The dialog and the removal at the end use the same base,
    // otherwise the saved token would not be found.
    connection.token = QVCommunityToken::provider(service.apiBase());
    auto environment = forms.environment();
    // Only the publish step is swapped for the real publisher; the rest of the submitter stays as
    // Forms made it. The connection is captured by value, so the callback holds its own copy.
    environment.submitter.publish = [connection](const CommunityPublisher::TemplatePayload& payload) {
        CommunityPublisher::publish(connection, payload);
    };
    environment.openTokenForm = [&](QWidget* parent) { QVCommunityTokenDialog::run(service.apiBase(), parent); };
    const fs::path moti = testing::templateInFolder(forms.folder / "Work", "Lower");
    TemplatePublishModal modal(titled("Lower"), {}, false, moti, false, forms.onDismiss(), environment);
    modal.show();
    modal.applyPreviewGif(testing::gifFile(forms.folder / "good.gif", 480, 270));

    QTest::mouseClick(modal.publishButton(), Qt::LeftButton);
    ASSERT_TRUE(testing::waitOnMain([&] { return !modal.form().submission().isPublishing(); }));
    EXPECT_EQ(modal.errorLabel()->text().toStdString(), QVCommunityToken::kMissingTokenMessage);
    // The missing token is noticed before anything is sent, so the service has seen no request at
    // all.
    EXPECT_TRUE(service.requests().empty());

    // What the message names is the form's own button.
    ASSERT_EQ(static_cast<SymbolTextButton*>(modal.tokenButton())->content().text,
              QString::fromUtf8(QVCommunityToken::kFormButtonTitle.data(), qsizetype(QVCommunityToken::kFormButtonTitle.size())));
    // The script has to be in place before the click that opens the dialog, because that click
    // returns only after the dialog is closed.
    testing::whenModalShows<QVCommunityTokenDialog>([&](QVCommunityTokenDialog& form) {
        QTest::keyClicks(form.tokenField(), QString::fromStdString(service.token()));
        QTest::mouseClick(form.saveButton(), Qt::LeftButton);
        QTest::mouseClick(form.closeButton(), Qt::LeftButton);
    });
    // The token is stored once this click returns, and the publication right after it picks it up
    // without the modal being rebuilt.
    QTest::mouseClick(modal.tokenButton(), Qt::LeftButton);
    QTest::mouseClick(modal.publishButton(), Qt::LeftButton);
    ASSERT_TRUE(testing::waitOnMain([&] { return forms.dismissed == 1; })) << modal.errorLabel()->text().toStdString();
    ASSERT_EQ(service.pullRequests().size(), 1u);
    EXPECT_EQ(service.pullRequests()[0].title, "Add template: Lower");
    // Every request that is not a GET must carry the token just typed in. Reads are left out of
    // the check.
    for (const auto& request : service.requests()) {
        if (request.method != "GET") {
            EXPECT_EQ(request.authorization, "Bearer " + service.token()) << request.target;
        }
    }
    // Takes the token out of the store again, since it would otherwise outlive this test.
    QVCommunityToken::remove(service.apiBase());
}

TEST(TemplatePublishModal, ReportsAFailedSampleAudioSave) {
    Forms forms;
    testing::writeText(forms.folder / "sample.m4a", "audio");
    auto environment = forms.environment();
    environment.sampleAudio = forms.folder / "sample.m4a";
    TemplatePublishModal modal(titled("T"), {}, false, std::nullopt, false, forms.onDismiss(), environment);

    // The target already exists with other content, so that an overwrite would be seen.
    testing::writeText(forms.folder / "mine.m4a", "keep");
    forms.savedFile = forms.folder / "mine.m4a";
    QTest::mouseClick(modal.sampleAudioButton(), Qt::LeftButton);
    EXPECT_FALSE(modal.sampleAudioErrorLabel()->isHidden());
    EXPECT_TRUE(modal.sampleAudioErrorLabel()->text().contains("already exists"));
    // The refusal is more than a message: the existing file must still hold its old content.
    EXPECT_EQ(testing::readText(forms.folder / "mine.m4a"), "keep");

    forms.savedFile = forms.folder / "fox.m4a";
    // fox.m4a is a free name, so the copy goes through, and the success also hides the error of
    // the attempt before.
    modal.downloadSampleAudio();
    EXPECT_TRUE(modal.sampleAudioErrorLabel()->isHidden());
    EXPECT_EQ(testing::readText(forms.folder / "fox.m4a"), "audio");
}

// The catalogue's side of the update tests. Names and kinds match the parameters the tests pass to
// the modal, so a freshly opened form differs in nothing and Update starts off.
CommunityTemplate entry(int version = 3) {
    CommunityTemplate made;
    made.id = "E1";
    made.name = "Bold Title";
    made.author = "Ann";
    made.params = {{{"name", "Colour"}, {"kind", "color"}}, {{"name", "Where"}, {"kind", "point"}}};
    made.version = version;
    return made;
}

TEST(TemplateUpdateModal, SeedsFromTheCatalogueAndEnablesUpdateOnAChange) {
    Forms forms;
    // A font parameter gets a font row instead of a kind row, so three parameters make two kind
    // rows and one font row below.
    PublishedParameter font = param("Title Font", Kind::font, "9");
    font.defaultFont = "Helvetica";
    TemplateUpdateModal modal(CaptionTemplate::basicTitle(), entry(),
                              {param("Colour", Kind::color, "1"), param("Where", Kind::point, "2"), font}, true,
                              forms.onDismiss(), forms.environment());
    EXPECT_EQ(modal.currentVersionLabel()->text(), "v3");
    // The next version is the catalogue's plus one: 3 becomes 4.
    EXPECT_EQ(modal.nextVersionLabel()->text(), "v4");
    EXPECT_EQ(modal.authorField()->text(), "Ann");
    EXPECT_EQ(modal.motiNameLabel()->text(), "Keep current");
    EXPECT_TRUE(modal.gifZone()->hasFile());  // the catalogue's preview, never the placeholder
    ASSERT_EQ(modal.kindRows().size(), 2u);
    ASSERT_EQ(modal.fontRows().size(), 1u);
    ASSERT_NE(modal.wordTimingToggle(), nullptr);
    EXPECT_EQ(modal.noParametersLabel(), nullptr);
    EXPECT_FALSE(modal.updateButton()->isEnabled());
    // The point parameter keeps its kind: its row offers it.
    EXPECT_EQ(modal.kindRows()[1]->dropdown()->model().shownOption(), 6u);

    // Switching a parameter off is a change; switching it back is none.
    modal.show();
    auto* colour = modal.kindRows()[0]->dropdown();
    QTest::mouseClick(colour, Qt::LeftButton);
    // The popover exists only after the dropdown was opened, and dropdownRows relies on it.
    ASSERT_NE(colour->popover(), nullptr);
    QTest::mouseClick(dropdownRows(*colour)[0], Qt::LeftButton);
    EXPECT_EQ(modal.form().paramKinds.at("1/./1"), Kind::off);
    EXPECT_TRUE(modal.updateButton()->isEnabled());
    QTest::mouseClick(colour, Qt::LeftButton);
    QTest::mouseClick(dropdownRows(*colour)[1], Qt::LeftButton);
    // Update compares the form with its starting values and does not remember that something was
    // touched, so returning to the colour kind turns it off again.
    EXPECT_FALSE(modal.updateButton()->isEnabled());

    // The word timing alone is an update ("Straight Away", then back to "Late Start").
    QTest::mouseClick(modal.wordTimingToggle()->pills()[0], Qt::LeftButton);
    EXPECT_TRUE(modal.form().perWordStartsAtZero);
    EXPECT_TRUE(modal.updateButton()->isEnabled());
    QTest::mouseClick(modal.wordTimingToggle()->pills()[1], Qt::LeftButton);
    EXPECT_FALSE(modal.updateButton()->isEnabled());

    // A new template file shows its name and its files.
    EXPECT_TRUE(modal.dropMoti({testing::templateInFolder(forms.folder / "Work", "New")}));
    EXPECT_EQ(modal.motiNameLabel()->text(), "New.moti");
    EXPECT_TRUE(modal.motiZone()->hasFile());
    EXPECT_EQ(modal.fileLines(), (std::vector<QString>{"New.moti", "Media/still.png"}));
    EXPECT_TRUE(modal.updateButton()->isEnabled());
    // A GIF over the limit blocks it until a good one replaces it.
    modal.applyPreviewGif(testing::gifFile(forms.folder / "big.gif", 480, 270, 400 * 1024));
    EXPECT_FALSE(modal.gifTooLargeLabel()->isHidden());
    EXPECT_FALSE(modal.updateButton()->isEnabled());
    // 200 * 1024 = 204,800 bytes is below the limit.
    modal.applyPreviewGif(testing::gifFile(forms.folder / "ok.gif", 480, 270, 200 * 1024));
    EXPECT_TRUE(modal.gifTooLargeLabel()->isHidden());
    EXPECT_TRUE(modal.updateButton()->isEnabled());

    // Without parameters or per-word animation the column says so.
    TemplateUpdateModal bare(CaptionTemplate::basicTitle(), entry(), {}, false, forms.onDismiss(), forms.environment());
    ASSERT_NE(bare.noParametersLabel(), nullptr);
    EXPECT_EQ(bare.noParametersLabel()->text(), "No published parameters");
    // The false passed for per-word animation means that the toggle is not built at all, so
    // callers must expect null.
    EXPECT_EQ(bare.wordTimingToggle(), nullptr);
}

TEST(TemplateUpdateModal, SendsTheUpdateToTheRepository) {
    Forms forms;
    TemplateUpdateModal modal(CaptionTemplate::basicTitle(), entry(7), {param("Colour", Kind::color, "1")}, false,
                              forms.onDismiss(), forms.environment());
    // The typing lands behind the seeded text, which makes Ann into Ann!.
    QTest::keyClicks(modal.authorField(), "!");  // "Ann!": an author-only change
    ASSERT_TRUE(modal.updateButton()->isEnabled());
    QTest::mouseClick(modal.updateButton(), Qt::LeftButton);
    EXPECT_EQ(static_cast<SymbolTextButton*>(modal.updateButton())->content().text, "Updating...");
    ASSERT_TRUE(testing::waitOnMain([&] { return forms.dismissed == 1; }));
    const auto sent = forms.repository.sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].payload.author, "Ann!");
    // One above the catalogue's version, 7 + 1.
    EXPECT_EQ(sent[0].payload.version, 8);
    // No new template file was chosen, so the payload names no folder to upload.
    EXPECT_FALSE(sent[0].payload.motiDirectoryURL);
    // The metadata alone is written, in the entry's existing place: the path is built from the
    // catalogue's id E1 and name Bold Title.
    EXPECT_EQ(forms.repository.treePaths(), (std::vector<std::string>{"Captions/E1/Bold Title/metadata.json"}));
}

TEST(AppShell, KeepsATemplateFormAcrossRefreshesAndALateSubmissionClosesNoOtherForm) {
    Forms forms;
    // Both XDG folders point into the temporary folder before the model and the shell are built,
    // so neither reads nor writes the user's own data and settings.
    testing::ScopedEnvironment data{"XDG_DATA_HOME", (forms.folder / "data").string()};
    testing::ScopedEnvironment config{"XDG_CONFIG_HOME", (forms.folder / "config").string()};
    auto environment = forms.environment();
    // The submission's end waits until the test lets it arrive.
    std::function<void()> pendingEnd;
    // The work runs at once on the calling thread and only its completion is held back. When
    // publish returns, the submission has been made but the form has not heard of it.
    environment.submitter.runInBackground = [&](std::function<void()> work, std::function<void()> done) {
        work();
        pendingEnd = std::move(done);
    };
    auto model = std::make_shared<AudioModel>();
    AppShell shell(model, false);
    // Set before a template is assigned to the model, because the form built then takes its
    // submitter from here.
    shell.setTemplateFormEnvironment(environment);
    shell.resize(1000, 700);
    shell.show();

    CaptionTemplate first = titled("First");
    // The uid carries the template's location on disk; the form's file list below comes from it.
    first.uid = testing::templateInFolder(forms.folder / "First", "First").string();
    const auto shownForm = [&]() -> TemplatePublishModal* {
        // Widgets given to deleteLater stay children until this event is delivered. Flushing it
        // first keeps a closed form from being counted.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The modal has no meta-object of its own, so it is told apart by its C++ type.
        std::vector<TemplatePublishModal*> shown;
        for (auto* child : shell.modalLayer()->findChildren<QWidget*>()) {
            if (auto* form = dynamic_cast<TemplatePublishModal*>(child); form != nullptr && form->isVisible()) {
                shown.push_back(form);
            }
        }
        // Null stands for no form as well as for more than one, so a duplicate left by a rebuild
        // fails the test too.
        return shown.size() == 1 ? shown.front() : nullptr;
    };
    model->publishModalTemplate = first;
    TemplatePublishModal* modal = shownForm();
    ASSERT_NE(modal, nullptr);
    EXPECT_EQ(modal->fileLines(), (std::vector<QString>{"First.moti", "Media/still.png"}));
    QTest::keyClicks(modal->authorField(), "Ann");
    model->isDraggingToFCP = true;  // the modal layer is rebuilt
    model->isDraggingToFCP = false;
    // The same object must survive the rebuild, not just an equal one, since a new form would lose
    // the author typed above.
    EXPECT_EQ(shownForm(), modal);
    EXPECT_EQ(modal->authorField()->text(), "Ann");

    modal->applyPreviewGif(testing::gifFile(forms.folder / "p.gif", 480, 270));
    modal->publish();
    // Makes sure the submission has really begun and its end is waiting; without this the late
    // call below would prove nothing.
    ASSERT_TRUE(pendingEnd);
    QTest::mouseClick(modal->cancelButton(), Qt::LeftButton);  // closed while it is sent
    // Cancelling clears the model's template, and this is what takes the form off the modal layer.
    EXPECT_FALSE(model->publishModalTemplate.get());
    EXPECT_EQ(shownForm(), nullptr);

    // A second form opens while the first submission's end is still outstanding.
    model->publishModalTemplate = titled("Second");
    ASSERT_NE(shownForm(), nullptr);
    pendingEnd();  // the first submission succeeds now
    // Closing on success works through this shared model value, so a late end that cleared it
    // without checking whose form is open would close the second form.
    EXPECT_EQ(model->publishModalTemplate.get(), titled("Second"));
    EXPECT_NE(shownForm(), nullptr);
}

}  // namespace
}  // namespace vantrel
