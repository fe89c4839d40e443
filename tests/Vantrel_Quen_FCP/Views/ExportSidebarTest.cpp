// The caption export column as widgets: the sidebar's actions and hint, the export options with
// their first showing, the caption type selector, the style controls, the project settings row,
// the frame-rate picker and the title preview, driven offscreen.
#include "Vantrel_Quen_FCP/Views/AudioExportOptionsSidebar.hpp"

#include "Platform/Foundation/DispatchQueue.hpp"
#include "Platform/Net/HttpClient.hpp"
#include "Platform/Pasteboard/Pasteboard.hpp"
#include "Platform/Pasteboard/SyntheticKeyboard.hpp"
#include "Platform/UI/Popover.hpp"
#include "Vantrel_Quen_FCP/Captions/FCPCaptionPasteboardBuilder.hpp"
#include "Vantrel_Quen_FCP/Captions/FCPNativePasteboardBuilder.hpp"
#include "Vantrel_Quen_FCP/Captions/FCPTitlePasteboardBuilder.hpp"
#include "Vantrel_Quen_FCP/Captions/Framerate.hpp"
#include "Vantrel_Quen_FCP/Model/AudioModel.hpp"
#include "Vantrel_Quen_FCP/Model/CaptionExport.hpp"
#include "Vantrel_Quen_FCP/SharedControlModels/FontFavorites.hpp"
#include "Vantrel_Quen_FCP/SharedControls/CapsuleToggle.hpp"
#include "Vantrel_Quen_FCP/SharedControls/HelperText.hpp"
#include "Vantrel_Quen_FCP/SharedControls/IntegerField.hpp"
#include "Vantrel_Quen_FCP/SharedControls/AccentTextField.hpp"
#include "Vantrel_Quen_FCP/SharedControls/PillToggle.hpp"
#include "Vantrel_Quen_FCP/SharedControls/SRTExportButton.hpp"
#include "Vantrel_Quen_FCP/Templates/Community/CommunityTemplateStore.hpp"
#include "Vantrel_Quen_FCP/Templates/InstalledTemplateVersions.hpp"
#include "Vantrel_Quen_FCP/Templates/TemplateFavorites.hpp"
#include "Vantrel_Quen_FCP/Templates/TemplatePublishedParamsStore.hpp"
#include "Vantrel_Quen_FCP/Transcription/TranscriptionStore.hpp"
#include "Vantrel_Quen_FCP/Views/AudioExportOptionsView.hpp"
#include "Vantrel_Quen_FCP/Views/CaptionStyleControls.hpp"
#include "Vantrel_Quen_FCP/Views/CaptionTypeSelector.hpp"
#include "Vantrel_Quen_FCP/Views/DimensionsPreview.hpp"
#include "Vantrel_Quen_FCP/Views/FCPDragZoneView.hpp"
#include "Vantrel_Quen_FCP/Views/FrameratePickerButton.hpp"
#include "Vantrel_Quen_FCP/Views/ProjectSettingsHeader.hpp"
#include "Vantrel_Quen_FCP/Views/QtExportDestination.hpp"
#include "tests/Support/DecodedPayload.hpp"
#include "tests/Support/QtTestApplication.hpp"
#include "tests/Support/TemporaryFolder.hpp"

#include <gtest/gtest.h>
#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <fstream>

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnvironment;
using testing::TemporaryFolder;
using Payload = FCPPasteSequence::Payload;

// Records the keys a paste sends; trusted and in front unless told otherwise.
class RecordingKeyboard : public SyntheticKeyboard {
public:
    // Doubles as the accessibility permission: Fixture::context reads it for
    // isAccessibilityTrusted, and Fixture::sidebar passes it as the starting state.
    bool available = true;
    std::vector<Key> posted;
    bool isAvailable() override { return available; }
    // Has to equal the hostProcessID given in Fixture::context, so that the host counts as the
    // application in front.
    std::optional<std::int32_t> frontmostProcessID() override { return 42; }
    bool postCommandKey(Key key) override {
        posted.push_back(key);
        return true;
    }
};

std::string readText(const fs::path& file) {
    // A file that cannot be opened reads as an empty string, so a later search for text in it
    // fails the test instead of throwing.
    std::ifstream stream(file);
    return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

AudioEditRow sentence(int clipIndex, const std::string& text) {
    AudioEditRow row;
    row.clipIndex = clipIndex;
    row.text = text;
    row.isTranscribed = true;
    // Words start half a second apart from second 1 and last 0.4 seconds. "hello there" gives 1.0
    // to 1.4 and 1.5 to 1.9, with the sentence ending at 2.0. The payload tests rely on the start
    // at 1.
    float at = 1;
    std::istringstream words(text);
    std::string word;
    while (words >> word) {
        row.words.push_back({word, at, at + 0.4f});
        at += 0.5f;
    }
    row.sentenceStart = 1;
    row.sentenceEnd = at;
    return row;
}

// Saves where the test says, without a panel.
struct AnsweringDestination : ExportDestination {
    fs::path answer;
    explicit AnsweringDestination(fs::path file) : answer(std::move(file)) {}
    std::optional<fs::path> chooseSaveFile(const std::string&) override { return answer; }
    bool openInHost(const fs::path&) override { return true; }
};

// Everything an export column needs, in a private Application Support folder.
struct Fixture {
    // Members are built in declaration order. The folder comes before the two environment
    // overrides that use its path, and those come before the stores, since a store such as
    // CaptionStyleDefaults loads its saved file while it is constructed.
    TemporaryFolder folder;
    ScopedEnvironment data{"XDG_DATA_HOME", (folder / "data").string()};
    ScopedEnvironment temporary{"TMPDIR", folder.path().string()};
    TemplatePublishedParamsStore parameters;
    TextStyleDefaults textDefaults;
    CaptionStyleDefaults captionDefaults;
    FontFavorites fonts;
    TranscriptionStore transcripts;
    TemplateFavorites templateFavorites;
    InstalledTemplateVersions versions;
    std::unique_ptr<CommunityTemplateStore> community;
    std::shared_ptr<RecordingKeyboard> keyboard = std::make_shared<RecordingKeyboard>();
    // Delayed paste steps are collected here instead of being run by a timer. A test calls them
    // itself, which removes waiting and lets it look at the state between steps.
    std::vector<std::function<void()>> scheduled;
    std::vector<QUrl> openedLinks;
    std::vector<fs::path> openedDocuments;
    // When set, a save is answered with this path and no panel opens. When empty, the real Qt file
    // dialog is used.
    std::optional<fs::path> saveWithoutPanel;
    bool subtitlesAvailable = false;
    // Three arbitrary bytes, enough to compare what arrives at the pasteboard or the drag. An
    // empty optional means there is nothing to paste.
    std::optional<Payload> payload = Payload{1, 2, 3};
    std::shared_ptr<AudioModel> model = std::make_shared<AudioModel>();

    Fixture() {
        // Qt cannot create a widget without an application object, so every test that builds a
        // Fixture has one before its first widget.
        testing::qtTestApplication();
        CommunityTemplateStore::Environment communityEnvironment;
        communityEnvironment.repository.apiBaseURL = "http://127.0.0.1:9";  // nothing answers
        communityEnvironment.repository.rawBaseURL = "http://127.0.0.1:9/raw";
        communityEnvironment.http = std::make_shared<HttpClient>();
        communityEnvironment.parameters = &parameters;
        communityEnvironment.versions = &versions;
        communityEnvironment.onMain = [](std::function<void()> work) { DispatchQueue::main().async(std::move(work)); };
        community = std::make_unique<CommunityTemplateStore>(std::move(communityEnvironment));
        // Rows made with clip index 0 refer to this single ten-second clip.
        FCPXMLParser::AudioClip clip;
        clip.name = "Interview";
        clip.end = 10;
        clip.sourceDuration = 10;
        model->audioClips = std::vector{clip};
    }

    // The result holds raw pointers to the fixture's members and lambdas that capture it, so the
    // fixture must outlive every view built from it. Tests get this by declaring the view after
    // the fixture.
    ExportViewsContext context() {
        ExportViewsContext made;
        made.parameterStore = &parameters;
        made.textStyleDefaults = &textDefaults;
        made.captionStyleDefaults = &captionDefaults;
        made.fontFavorites = &fonts;
        made.transcriptionStore = &transcripts;
        made.templatePicker.favorites = &templateFavorites;
        made.templatePicker.parameters = &parameters;
        made.templatePicker.community = community.get();
        // The work and its completion both run before the call returns, so tests need not wait for
        // a background thread.
        made.templatePicker.runInBackground = [](std::function<void()> work, std::function<void()> done) {
            work();
            done();
        };
        made.isSubtitleTemplateAvailable = [this] { return subtitlesAvailable; };
        made.language = [] { return std::optional<std::string>("en"); };
        made.makeDestination = [this](QWidget* parent) -> std::unique_ptr<ExportDestination> {
            // Read each time a destination is made, so one test can use the panel first and a
            // fixed answer later on the same sidebar.
            if (saveWithoutPanel) {
                return std::make_unique<AnsweringDestination>(*saveWithoutPanel);
            }
            // Records the file the host would have been asked to open and reports success, so no
            // other program is started.
            return std::make_unique<QtExportDestination>(parent, [this](const QUrl& url) {
                openedDocuments.push_back(url.toLocalFile().toStdString());
                return true;
            });
        };
        // Returns the payload as it is at the time of the call, which lets a test clear it after
        // the sidebar has been built.
        made.pasteboardData = [this](const AudioModel&, const std::vector<AudioEditRow>&) { return payload; };
        made.paste.pasteboard = &Pasteboard::general();
        made.paste.keyboard = keyboard;
        // The requested delay is ignored; only the work and its order are kept.
        made.paste.afterOnMain = [this](std::chrono::milliseconds, std::function<void()> work) {
            scheduled.push_back(std::move(work));
        };
        made.paste.hostProcessID = [] { return std::optional<std::int32_t>(42); };
        made.isAccessibilityTrusted = [this] { return keyboard->available; };
        made.openLink = [this](const QUrl& url) { openedLinks.push_back(url); };
        return made;
    }

    // Accessibility is read at creation, so a test that starts without permission has to clear
    // keyboard->available before calling this.
    std::unique_ptr<AudioExportOptionsSidebar> sidebar(std::vector<AudioEditRow> rows, bool overlaps = false) {
        auto made = std::make_unique<AudioExportOptionsSidebar>(model, context(), std::move(rows), overlaps,
                                                                keyboard->available);
        made->resize(420, 760);
        // Without this, isVisible would be false for every child, whatever the sidebar had decided
        // to show.
        made->show();
        return made;
    }
};

// The text of the hint line, whichever widget shows it.
QString hintText(const AudioExportOptionsSidebar& sidebar) {
    // The hint may be either kind of widget. A null pointer fails both casts and ends as an empty
    // string.
    if (auto* helper = dynamic_cast<HelperText*>(sidebar.hint())) {
        return helper->content().text;
    }
    if (auto* label = qobject_cast<QLabel*>(sidebar.hint())) {
        return label->text();
    }
    return {};
}

// Acts on the modal panel once it runs.
void whenPanelOpens(const std::function<void(QFileDialog&)>& answer) {
    // A modal panel blocks its caller in an event loop of its own, so this must be armed before
    // the click that opens it. The zero timer then fires inside that loop. The answer is copied
    // because the timer runs after this function has returned; anything the answer refers to must
    // still be alive then.
    QTimer::singleShot(0, [answer] {
        auto* panel = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        // A failed assertion leaves only this lambda, not the test that armed it.
        ASSERT_NE(panel, nullptr);
        answer(*panel);
    });
}

TEST(AudioExportOptionsSidebar, ControlsAndHintFollowTypeSelectionAndOverlaps) {
    struct Case {
        const char* name;
        CaptionImportType type;
        bool transcribed, overlaps;
        bool dragShown, dragEnabled, pasteEnabled, importEnabled, srtEnabled;
        QString hint;
    };
    // Overlapping clips take away only the drag for titles, but both paste and import for native
    // captions. SRT export stays available in each transcribed case.
    const Case cases[] = {
        {"titles", CaptionImportType::title, true, false, true, true, true, true, true,
         "Drag for single clip, paste for multiple"},
        {"titles overlapping", CaptionImportType::title, true, true, true, false, true, true, true,
         "Use paste for overlapping clips"},
        {"captions overlapping", CaptionImportType::caption, true, true, false, false, false, false, true,
         "Captions cannot be pasted with overlapping clips"},
        {"nothing transcribed", CaptionImportType::caption, false, false, false, false, false, false, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new fixture for each row keeps model settings and saved files of one case from
        // reaching the next.
        Fixture fixture;
        fixture.model->captionImportType = c.type;
        auto rows = std::vector{sentence(0, "hello there")};
        // sentence() marks its row as transcribed, so the untranscribed case has to be set
        // afterwards.
        rows[0].isTranscribed = c.transcribed;
        auto sidebar = fixture.sidebar(rows, c.overlaps);
        EXPECT_EQ(sidebar->dragZone()->isVisible(), c.dragShown);
        EXPECT_EQ(sidebar->dragZone()->isEnabled(), c.dragEnabled);
        EXPECT_EQ(sidebar->pasteButton()->isEnabled(), c.pasteEnabled);
        EXPECT_EQ(sidebar->fcpxmlImportButton()->isEnabled(), c.importEnabled);
        EXPECT_EQ(sidebar->srtExportButton()->isEnabled(), c.srtEnabled);
        EXPECT_EQ(sidebar->srtExportButton()->hasOverlaps(), c.overlaps);
        EXPECT_EQ(hintText(*sidebar), c.hint);
    }

    // Switching to native captions removes the drag zone in the same update.
    Fixture fixture;
    auto sidebar = fixture.sidebar({sentence(0, "hello there")});
    // No events are processed between this assignment and the checks, so the sidebar has to react
    // to the model directly and not on a later turn of the loop.
    fixture.model->captionImportType = CaptionImportType::caption;
    EXPECT_FALSE(sidebar->dragZone()->isVisible());
    EXPECT_EQ(hintText(*sidebar), "When pasting you will need to enable the role in FCP's Timeline Index");
}

TEST(AudioExportOptionsSidebar, SRTButtonWritesTheChosenFile) {
    Fixture fixture;
    auto sidebar = fixture.sidebar({sentence(0, "hello there general")});
    whenPanelOpens([&](QFileDialog& panel) {
        panel.setDirectory(QString::fromStdString(fixture.folder.path().string()));
        panel.selectFile("talk.srt");
        // QFileDialog makes accept protected, while QDialog declares it public. The call through
        // the base class still reaches the file dialog's own override.
        static_cast<QDialog&>(panel).accept();
    });
    QTest::mouseClick(sidebar->srtExportButton(), Qt::LeftButton);
    const auto saved = fixture.folder / "talk.srt";
    ASSERT_TRUE(fs::exists(saved));
    // The phrase is found only if all three words stand on one caption line.
    EXPECT_NE(readText(saved).find("hello there general"), std::string::npos);
    EXPECT_TRUE(sidebar->exportFailure().isEmpty());

    // A file that cannot be written is reported in place of the hint.
    fixture.saveWithoutPanel = fixture.folder / "missing" / "talk.srt";
    QTest::mouseClick(sidebar->srtExportButton(), Qt::LeftButton);
    EXPECT_FALSE(sidebar->exportFailure().isEmpty());
    EXPECT_EQ(hintText(*sidebar), sidebar->exportFailure());
}

TEST(AudioExportOptionsSidebar, FCPXMLButtonOpensTheWrittenDocumentInTheHost) {
    Fixture fixture;
    fixture.model->captionImportType = CaptionImportType::caption;
    auto sidebar = fixture.sidebar({sentence(0, "hello there")});
    QTest::mouseClick(sidebar->fcpxmlImportButton(), Qt::LeftButton);
    // The list is filled by the opener in Fixture::context. The file must still exist after the
    // click, because its contents are read next.
    ASSERT_EQ(fixture.openedDocuments.size(), 1u);
    EXPECT_NE(readText(fixture.openedDocuments[0]).find("hello there"), std::string::npos);
}

TEST(AudioExportOptionsSidebar, PasteAndDragCarryThePayload) {
    Fixture fixture;
    auto sidebar = fixture.sidebar({sentence(0, "hello there")});
    // The general pasteboard is shared by the tests in this program, so an earlier payload could
    // otherwise pass for this one.
    Pasteboard::general().clearContents();
    QTest::mouseClick(sidebar->pasteButton(), Qt::LeftButton);
    EXPECT_EQ(Pasteboard::general().data(FCPNativePasteboardBuilder::kPasteboardType), fixture.payload);
    // The click only writes the payload and schedules one step. The paste key is sent when that
    // step runs, so the data is in place before the host is told to paste.
    ASSERT_EQ(fixture.scheduled.size(), 1u);
    fixture.scheduled[0]();
    EXPECT_EQ(fixture.keyboard->posted, std::vector{SyntheticKeyboard::Key::v});

    std::vector<Payload> drags;
    // Takes the place of the real drag, which would block on the window system. The model's
    // dragging flag has to be set while the runner is active and cleared once it returns.
    sidebar->dragZone()->setDragRunner([&](QWidget&, const Payload& payload) {
        EXPECT_TRUE(fixture.model->isDraggingToFCP.get());
        drags.push_back(payload);
    });
    fixture.keyboard->available = false;  // no probe: the drag begins at once
    QTest::mousePress(sidebar->dragZone(), Qt::LeftButton);
    ASSERT_EQ(drags.size(), 1u);
    EXPECT_EQ(drags[0], *fixture.payload);
    EXPECT_FALSE(fixture.model->isDraggingToFCP.get());

    // Nothing to paste: nothing happens.
    fixture.payload.reset();
    fixture.keyboard->available = true;
    Pasteboard::general().clearContents();
    sidebar->pasteToFCP();
    EXPECT_TRUE(Pasteboard::general().types().empty());
}

// The payloads the column hands over read back as the host would: the texts in place and every
// time a whole frame of the export rate, one hour into the timeline.
class BundledTemplates : public ::testing::Test {
protected:
    using Index = testing::DecodedPayload::Index;

    // The sidebar is built here and not through Fixture::sidebar, because the payload sources in
    // the context have to be replaced first.
    void SetUp() override {
        model->exportFramerate = Framerate::fps25;
        // The program's own payloads, from the resources beside the test program.
        fixture.payload.reset();
        made = fixture.context();
        // Reads the parameters and folders on each call, so every paste reflects the settings in
        // force at that moment.
        made.pasteboardData = [this](const AudioModel& from, const std::vector<AudioEditRow>& rows) {
            return CaptionExport::fcpPasteboardData(from, rows, std::string("en"), fixture.parameters, made.folders);
        };
        made.paste.probePayload = [] {
            const auto bundle = FCPNativePasteboardBuilder::extensionBundle();
            return std::optional(FCPNativePasteboardBuilder::probePayload(bundle));
        };
        sidebar = std::make_unique<AudioExportOptionsSidebar>(model, made, std::vector{sentence(0, "hello there")},
                                                              false, true);
        sidebar->resize(420, 760);
        sidebar->show();
    }

    std::optional<Payload> pasted() {
        // Clearing first means that whatever is read back was written by this click; if the click
        // wrote nothing, the result is empty.
        Pasteboard::general().clearContents();
        QTest::mouseClick(sidebar->pasteButton(), Qt::LeftButton);
        return Pasteboard::general().data(FCPNativePasteboardBuilder::kPasteboardType);
    }

    // The title payload's one storyline: a gap up to the sentence, then the title, its text among
    // its effect values.
    void expectTitle(const testing::DecodedPayload& decoded) const {
        // The numbers are places of objects within the decoded payload. If the bundled template
        // changes the order of its objects, they have to be updated together.
        EXPECT_EQ(decoded.string(17), "hello there");
        const auto storylines = decoded.elements(14);
        ASSERT_EQ(storylines.size(), 1u);
        const auto items = decoded.elements(decoded.reference(storylines[0], "containedItems"));
        ASSERT_EQ(items.size(), 2u);
        // The gap lasts exactly as long as the sentence's start time, one second, which puts the
        // title where the first word is spoken.
        EXPECT_DOUBLE_EQ(timePair(decoded.stringUnder(items[0], "clippedRange")).second, 1.0);
        EXPECT_EQ(items[1], 15);
        const auto [start, length] = timePair(decoded.string(19));
        EXPECT_DOUBLE_EQ(start, 3600.0);
        EXPECT_GT(length, 0.0);
        // The styled text sits inside a binary value, so every data object is searched and a
        // single match is enough.
        bool textFound = false;
        for (const auto& object : decoded.objects) {
            if (const auto* data = object.get<PlistData>()) {
                const std::string text(data->begin(), data->end());
                textFound |= text.find("<text>hello there</text>") != std::string::npos;
            }
        }
        EXPECT_TRUE(textFound);
    }

    // "{(a/den),(b/den)}" as seconds, each checked to be a whole number of frames.
    std::pair<double, double> timePair(const std::string& text) const {
        // A time a/den is on a frame when a is a multiple of the frame duration's numerator. With
        // 1001/24000, the time 2002/24000 is two whole frames, while 2000/24000 falls between
        // frames.
        const auto [num, den] = FCPNativePasteboardBuilder::parseFrameDuration(rawValue(model->exportFramerate.get()));
        // The zeros matter when the text does not match the pattern: the expectation below reports
        // it, and the return line then avoids dividing by zero.
        long long a = 0, aDen = 0, b = 0, bDen = 0;
        EXPECT_EQ(std::sscanf(text.c_str(), "{(%lld/%lld),(%lld/%lld)}", &a, &aDen, &b, &bDen), 4) << text;
        for (const auto& [value, over] : {std::pair{a, aDen}, std::pair{b, bDen}}) {
            // Zero lies on a frame at any rate and may be written over another denominator, such
            // as 0/1, so it is exempt from both checks.
            if (value != 0) {
                EXPECT_EQ(over, den) << text;
                EXPECT_EQ(value % num, 0) << text << " is not on a frame";
            }
        }
        return {aDen > 0 ? double(a) / aDen : 0.0, bDen > 0 ? double(b) / bDen : 0.0};
    }

    Fixture fixture;
    // A reference into the fixture, so it has to be declared after it. The sidebar comes last and
    // is therefore destroyed first, while the context and the stores it uses still exist.
    std::shared_ptr<AudioModel>& model = fixture.model;
    ExportViewsContext made;
    std::unique_ptr<AudioExportOptionsSidebar> sidebar;
};

TEST_F(BundledTemplates, PastedCaptionsOfEveryFormatReadBack) {
    model->captionImportType = CaptionImportType::caption;
    // The same sidebar serves every format, so this also shows that a changed format reaches the
    // next paste without rebuilding the view.
    for (const CaptionFormat format : kAllCaptionFormats) {
        SCOPED_TRACE(label(format));
        model->captionFormat = format;
        const auto data = pasted();
        ASSERT_TRUE(data.has_value());
        const testing::DecodedPayload decoded(*data);
        // The anchored caption is the one of this format, filled with the sentence at its time.
        Index container = -1;
        // The container is found by the key it holds and not by a fixed place, so the search works
        // for each format's template. It stays at -1 if no object has the key, which the assertion
        // catches before it is used as an index.
        for (Index i = 0; i < Index(decoded.objects.size()); ++i) {
            const auto* object = decoded.objects[std::size_t(i)].get<PlistDictionary>();
            if (object != nullptr && object->find("anchoredItems") != nullptr) container = i;
        }
        ASSERT_GE(container, 0);
        const auto anchored = decoded.elements(decoded.reference(container, "anchoredItems"));
        ASSERT_EQ(anchored.size(), 1u);
        const Index caption = anchored[0];
        EXPECT_EQ(decoded.stringUnder(caption, "roleUID"), FCPCaptionPasteboardBuilder::roleIdentifier(format));
        EXPECT_EQ(decoded.stringUnder(caption, "displayName"), "hello there");
        const auto [zero, start] = timePair(decoded.stringUnder(caption, "anchorPair"));
        EXPECT_EQ(zero, 0.0);
        // One hour of timeline start, 3600 seconds, plus the sentence's start at second 1.
        EXPECT_DOUBLE_EQ(start, 3601.0);
        EXPECT_GT(timePair(decoded.stringUnder(caption, "clippedRange")).second, 0.0);
        // The item text sits in the caption's text block.
        const auto block = decoded.elements(decoded.reference(caption, "captionTextBlocks")).at(0);
        const auto arrays = decoded.elements(decoded.reference(block, "avCaptionsDictionary"));
        ASSERT_FALSE(arrays.empty());
        const auto item = decoded.elements(arrays[0]).at(0);
        EXPECT_EQ(decoded.stringUnder(decoded.reference(item, "attributedString"), "NSString"), "hello there");
    }
}

TEST_F(BundledTemplates, PastedAndDraggedTitlesReadBackAfterTheProbe) {
    model->captionImportType = CaptionImportType::title;
    const auto data = pasted();
    ASSERT_TRUE(data.has_value());
    expectTitle(testing::DecodedPayload(*data));

    std::vector<Payload> drags;
    sidebar->dragZone()->setDragRunner([&](QWidget&, const Payload& payload) { drags.push_back(payload); });
    // Removes the title pasted above; otherwise it could be mistaken for the probe.
    Pasteboard::general().clearContents();
    // Accessibility is available here, so the press starts the probe steps and the drag itself
    // begins later.
    QTest::mousePress(sidebar->dragZone(), Qt::LeftButton);
    // The one-frame probe goes to the host's clipboard first.
    const auto probe = Pasteboard::general().data(FCPNativePasteboardBuilder::kPasteboardType);
    ASSERT_TRUE(probe.has_value());
    const testing::DecodedPayload probeDecoded(*probe);
    EXPECT_EQ(probeDecoded.string(59), "VaUwsjFSHS5Cpf3PuyPV0Cw");
    // Starts at zero and lasts 1001/24000 seconds, a single frame at 23.976, although the export
    // rate in this test is 25.
    EXPECT_EQ(probeDecoded.string(8), "{(0/1),(1001/24000)}");
    // The size is read again on every pass, and each step is copied before it runs. A step that
    // appends to the list may move its storage, which would leave a reference to the running
    // function dangling. Steps left by the earlier paste may also be in this queue.
    for (std::size_t i = 0; i < fixture.scheduled.size(); ++i) {
        const auto step = fixture.scheduled[i];  // a step may schedule the next one
        step();
    }
    ASSERT_EQ(drags.size(), 1u);
    expectTitle(testing::DecodedPayload(drags[0]));
}

TEST(AudioExportOptionsSidebar, GrantingAccessibilityEnablesPasteWithoutReopening) {
    Fixture fixture;
    // Set before the sidebar is made, because Fixture::sidebar hands over the permission at
    // creation.
    fixture.keyboard->available = false;
    auto sidebar = fixture.sidebar({sentence(0, "hello there")});
    EXPECT_FALSE(sidebar->pasteButton()->isEnabled());
    EXPECT_TRUE(sidebar->isWatchingAccessibility());
    auto* link = qobject_cast<QLabel*>(sidebar->hint());
    ASSERT_NE(link, nullptr);
    // Emits the label's own signal in place of a click, which would have to hit the link text at
    // an exact position.
    emit link->linkActivated(
        "x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility");
    ASSERT_EQ(fixture.openedLinks.size(), 1u);
    EXPECT_EQ(fixture.openedLinks[0].scheme(), "x-apple.systempreferences");

    // The test calls the poll directly, so it does not depend on the interval of a timer.
    sidebar->pollAccessibility();  // still untrusted
    QApplication::processEvents();
    EXPECT_TRUE(sidebar->isWatchingAccessibility());
    fixture.keyboard->available = true;
    sidebar->pollAccessibility();
    EXPECT_FALSE(sidebar->pasteButton()->isEnabled()) << "applied on a later turn of the loop";
    // Lets the queued update run. Only then do the button, the watch and the hint change together.
    QApplication::processEvents();
    EXPECT_TRUE(sidebar->pasteButton()->isEnabled());
    EXPECT_FALSE(sidebar->isWatchingAccessibility());
    EXPECT_EQ(hintText(*sidebar), "Drag for single clip, paste for multiple");

    // Leaving the screen ends the watch.
    fixture.keyboard->available = false;
    // Permission is withdrawn first, so showing the sidebar again has a reason to start a new
    // watch that hiding can then end.
    sidebar->hide();
    sidebar->show();
    EXPECT_TRUE(sidebar->isWatchingAccessibility());
    sidebar->hide();
    EXPECT_FALSE(sidebar->isWatchingAccessibility());
}

TEST(AudioExportOptionsView, FirstShowingTakesTheProjectFrameOnce) {
    Fixture fixture;
    FCPXMLParser::ProjectFormat format;
    format.width = 3840;
    format.height = 2160;
    // One frame lasts 1001/24000 of a second, about 23.976 frames per second, which has to map to
    // the 23.98 rate.
    format.frameDuration = "1001/24000s";
    fixture.model->projectFormat = format;
    AudioExportOptionsView view(fixture.model, fixture.context());
    view.show();
    EXPECT_EQ(fixture.model->exportWidth.get(), "3840");
    EXPECT_EQ(fixture.model->exportFramerate.get(), Framerate::fps2398);
    EXPECT_EQ(view.projectSettings()->widthField()->text(), "3840");
    // Stands for a user's own choice. If the project's size were applied on every showing, the
    // second one would put 3840 back.
    fixture.model->exportWidth = "1280";
    view.hide();
    view.show();
    EXPECT_EQ(fixture.model->exportWidth.get(), "1280");
}

TEST(CaptionTypeSelector, OffersSubtitlesOnlyWithTheHostsTitle) {
    Fixture fixture;
    // The subtitle type is chosen while its title is unavailable, so showing the selector has to
    // move the model to a type it can offer.
    fixture.model->captionImportType = CaptionImportType::subtitles;
    CaptionTypeSelector selector(fixture.model, [&] { return fixture.subtitlesAvailable; });
    selector.show();
    EXPECT_EQ(fixture.model->captionImportType.get(), CaptionImportType::title);
    EXPECT_EQ(selector.typePills()->pills().size(), 2u);
    EXPECT_FALSE(selector.formatRow()->isVisible());

    fixture.subtitlesAvailable = true;
    // Availability is looked up when the selector is shown, so it needs a new showing to notice
    // the change.
    selector.hide();
    selector.show();
    ASSERT_EQ(selector.typePills()->pills().size(), 3u);
    // With all three types on offer, native captions are the last pill, and choosing them brings
    // up the format row.
    QTest::mouseClick(selector.typePills()->pills()[2], Qt::LeftButton);
    EXPECT_EQ(fixture.model->captionImportType.get(), CaptionImportType::caption);
    EXPECT_TRUE(selector.formatRow()->isVisible());
    QTest::mouseClick(selector.formatPills()->pills()[2], Qt::LeftButton);
    EXPECT_EQ(fixture.model->captionFormat.get(), CaptionFormat::cea608);
}

TEST(CaptionStyleControls, SectionsFollowTheTypeAndResetFollowsTheSavedLook) {
    Fixture fixture;
    CaptionStyleControls controls(fixture.model, fixture.context());
    controls.resize(400, 600);
    controls.show();
    EXPECT_TRUE(controls.titlePreview()->isVisible());
    EXPECT_TRUE(controls.templateSection()->isVisible());
    EXPECT_FALSE(controls.resetButton()->isVisible());

    // Keep cannot be switched while punctuation is kept; its value stays.
    auto* strip = controls.toggles()[3];
    auto* keep = controls.toggles()[4];
    QTest::mouseClick(strip, Qt::LeftButton);
    EXPECT_FALSE(fixture.model->stripPunctuation.get());
    EXPECT_FALSE(keep->isEnabled());
    // Qt delivers no mouse clicks to a disabled widget, so the stored choice survives until
    // punctuation is stripped again.
    QTest::mouseClick(keep, Qt::LeftButton);
    EXPECT_TRUE(fixture.model->keepQuestionMarks.get());
    EXPECT_TRUE(controls.resetButton()->isVisible());

    // The current look becomes the one that reset compares with, so the button disappears although
    // the model itself has not changed.
    QTest::mouseClick(controls.makeDefaultButton(), Qt::LeftButton);
    EXPECT_FALSE(controls.resetButton()->isVisible());
    // A newly built object reads the saved file, which proves more than looking at the fixture's
    // copy in memory.
    EXPECT_FALSE(CaptionStyleDefaults().settings.stripPunctuation) << "saved to the file";
    fixture.model->textSize = 42;  // a text panel change counts too
    EXPECT_TRUE(controls.resetButton()->isVisible());
    QTest::mouseClick(controls.resetButton(), Qt::LeftButton);
    // The text size was still at its built-in value when the look was saved, so resetting to the
    // saved look brings that value back.
    EXPECT_EQ(fixture.model->textSize.get(), TextStyleSettings{}.textSize);
    EXPECT_FALSE(controls.resetButton()->isVisible());

    fixture.model->captionImportType = CaptionImportType::caption;
    EXPECT_FALSE(controls.titlePreview()->isVisible());
    // The note needs both native captions and the CEA-608 format; the caption type alone does not
    // show it.
    EXPECT_FALSE(controls.cea608Note()->isVisible());
    fixture.model->captionFormat = CaptionFormat::cea608;
    EXPECT_TRUE(controls.cea608Note()->isVisible());

    fixture.model->captionImportType = CaptionImportType::subtitles;
    EXPECT_TRUE(controls.subtitleSection()->isVisible());
    EXPECT_FALSE(controls.subtitleResetButton()->isVisible());
    // This button follows the parameters stored for the subtitle template and not a model
    // property, so a change in the store has to reach the view by itself.
    fixture.parameters.setValue({}, "size", CaptionStyleControlsState::kSubtitleTemplateID);
    EXPECT_TRUE(controls.subtitleResetButton()->isVisible());
    QTest::mouseClick(controls.subtitleResetButton(), Qt::LeftButton);
    EXPECT_FALSE(controls.subtitleResetButton()->isVisible());
}

TEST(ProjectSettingsHeader, ResetAppearsOnChangeAndRestoresTheProject) {
    Fixture fixture;
    // These values count as the project's own in this test: the reset stays hidden with them and
    // later returns to the width of 1920.
    fixture.model->exportWidth = "1920";
    fixture.model->exportHeight = "1080";
    fixture.model->exportFramerate = Framerate::fps60;
    ProjectSettingsHeader header(fixture.model);
    header.show();
    EXPECT_FALSE(header.resetButton()->isVisible());

    // Typing a leading zero or a sign is refused as typed; other digits reach the model.
    auto* field = header.widthField()->textField();
    field->clear();
    // The sign and the first zero are refused because each would lead the number. After 7 and 2,
    // the last zero no longer leads and is accepted, which gives 720.
    QTest::keyClicks(field, "-0720");
    EXPECT_EQ(fixture.model->exportWidth.get(), "720");
    EXPECT_TRUE(header.resetButton()->isVisible());

    fixture.model->captionImportType = CaptionImportType::caption;
    // Native captions have no use for the width field, but hiding it must not hide the way back
    // from a size changed earlier.
    EXPECT_FALSE(header.widthField()->isVisible());
    EXPECT_TRUE(header.resetButton()->isVisible()) << "a changed size still offers the reset";
    QTest::mouseClick(header.resetButton(), Qt::LeftButton);
    EXPECT_EQ(fixture.model->exportWidth.get(), "1920");
    EXPECT_FALSE(header.resetButton()->isVisible());
}

TEST(FrameratePickerButton, ChoosingARowSetsTheRateAndCloses) {
    // This test has no Fixture, so it has to provide the application object itself before it
    // creates the picker.
    testing::qtTestApplication();
    FrameratePickerButton picker(Framerate::fps25);
    picker.show();
    std::vector<Framerate> chosen;
    QObject::connect(&picker, &FrameratePickerButton::selectionChanged, [&](Framerate rate) { chosen.push_back(rate); });
    QTest::mouseClick(&picker, Qt::LeftButton);
    ASSERT_TRUE(picker.isOpen());
    const auto rows = picker.rows();
    ASSERT_EQ(rows.size(), kAllFramerates.size());
    // The current rate's row closes the list and changes nothing.
    QTest::mouseClick(rows[2], Qt::LeftButton);
    EXPECT_FALSE(picker.isOpen());
    EXPECT_TRUE(chosen.empty());
    QTest::mouseClick(&picker, Qt::LeftButton);
    // The rows are fetched again after reopening, so the test does not depend on the earlier row
    // widgets still existing.
    QTest::mouseClick(picker.rows()[0], Qt::LeftButton);
    // Exactly one entry shows that choosing the current rate sent no signal and that the new
    // choice sent one.
    EXPECT_EQ(chosen, std::vector{Framerate::fps2398});
    EXPECT_EQ(picker.selection(), Framerate::fps2398);
    EXPECT_FALSE(picker.isOpen());
}

TEST(DimensionsPreview, DrawsAnyFrameSize) {
    Fixture fixture;
    DimensionsPreview preview(fixture.model);
    // A width of zero has no usable aspect ratio and "abc" is not a number, yet the preview has to
    // draw with either.
    for (const char* width : {"1920", "0", "abc", "7680"}) {
        SCOPED_TRACE(width);
        fixture.model->exportWidth = width;
        for (const QSize size : {QSize(200, 100), QSize(0, 100)}) {
            preview.resize(size);
            // Fails only when a preview with a real area gives no image. At a width of zero an
            // empty image is accepted, and the point is that drawing completes.
            EXPECT_FALSE(preview.grab().isNull() && !size.isEmpty());
        }
    }
}

}  // namespace
}  // namespace vantrel
