// The Edit stage's widgets on the offscreen platform: editing a sentence with the keyboard,
// right-clicking a word to toggle its break, playing a sentence, and the AI rewrite preview's
// Apply and Cancel.
#include "Platform/Foundation/DispatchQueue.hpp"
#include "Platform/Media/AudioOutput.hpp"
#include "Vantrel_Quen_FCP/Audio/Engine/AudioPlayer.hpp"
#include "Vantrel_Quen_FCP/Audio/Engine/LivePlaybackSession.hpp"
#include "Vantrel_Quen_FCP/Audio/Engine/PlaybackEngine.hpp"
#include "Vantrel_Quen_FCP/Model/AudioModel.hpp"
#include "Platform/UI/ActivitySpinner.hpp"
#include "Platform/UI/SymbolTextButton.hpp"
#include "Vantrel_Quen_FCP/TranscriptEditing/AITransformBatch.hpp"
#include "Vantrel_Quen_FCP/TranscriptEditing/AIWordDiff.hpp"
#include "Vantrel_Quen_FCP/Model/SRTImport.hpp"
#include "Vantrel_Quen_FCP/Transcription/TranscriptRows.hpp"
#include "Vantrel_Quen_FCP/Transcription/TranscriptionStore.hpp"
#include "Vantrel_Quen_FCP/Views/AITransformPreviewModal.hpp"
#include "Vantrel_Quen_FCP/Views/AudioEditView.hpp"
#include "Vantrel_Quen_FCP/Views/HighlightedSentence.hpp"
#include "Vantrel_Quen_FCP/Views/SentenceRow.hpp"
#include "Vantrel_Quen_FCP/Views/SentenceTextField.hpp"
#include "Vantrel_Quen_FCP/SharedControls/PlayButton.hpp"
#include "Vantrel_Quen_FCP/Views/TimelineAxisView.hpp"
#include "Vantrel_Quen_FCP/Views/AxisDocumentView.hpp"
#include "Vantrel_Quen_FCP/Views/ClipCountDisplay.hpp"
#include "Vantrel_Quen_FCP/Views/AudioExportOptionsSidebar.hpp"
#include "Vantrel_Quen_FCP/Views/TranscribedClipHeader.hpp"
#include "tests/Platform/Media/MediaFixtures.hpp"
#include "tests/Support/QtTestApplication.hpp"
#include "tests/Support/TemporaryFolder.hpp"

#include <gtest/gtest.h>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>

namespace vantrel {
namespace {

using FCPXMLParser::AudioClip;
using testing::ScopedEnvironment;
using testing::TemporaryFolder;
using Words = std::vector<StoredWord>;
using namespace std::chrono_literals;

AudioClip clip(const std::string& name, double start) {
    AudioClip clip;
    clip.name = name;
    clip.url = "file:///media/" + name + ".wav";
    clip.start = start;
    clip.end = start + 20;
    clip.sourceDuration = 20;
    return clip;
}

class TranscriptEditingViews : public ::testing::Test {
protected:
    void SetUp() override {
        testing::qtTestApplication();
        // The file is written only by the tests that play it.
        auto talk = clip("Talk", 0);
        talk.url = "file://" + talkFile.string();
        model->audioClips = {talk};
        // Two sentences: the pause of 2 s splits them.
        store.setWords({{"one", 0, 1}, {"two", 1, 2}, {"three", 2, 3}, {"four", 5, 6}}, model->audioClips.get()[0]);
        view = std::make_unique<AudioEditView>(model, isProcessing, store);
        view->resize(1000, 700);
        view->show();
        QApplication::processEvents();
    }
    SentenceRow& sentence(int id) {
        auto* row = view->sentenceRow(id);
        EXPECT_NE(row, nullptr);
        return *row;
    }
    // The middle of the character at a position of a sentence's displayed text.
    static QPoint pointOfCharacter(HighlightedSentence& display, int position, double fraction) {
        const QTextBlock block = display.document()->begin();
        const QTextLine line = block.layout()->lineForTextPosition(position);
        const double left = line.cursorToX(position);
        const double right = line.cursorToX(position + 1);
        return QPoint(static_cast<int>(left + (right - left) * fraction), static_cast<int>(line.rect().center().y()));
    }

    TemporaryFolder folder;
    std::filesystem::path talkFile = folder / "Talk.wav";
    ScopedEnvironment data{"XDG_DATA_HOME", folder.path().string()};
    TranscriptionStore store;
    std::shared_ptr<AudioModel> model = std::make_shared<AudioModel>();
    Observable<bool> isProcessing{false};
    std::unique_ptr<AudioEditView> view;
};

TEST_F(TranscriptEditingViews, EditingASentenceWithBarsReturnAndTab) {
    auto& first = sentence(1);
    QTest::mouseClick(first.display(), Qt::LeftButton, {}, QPoint(5, 5));
    QApplication::processEvents();
    ASSERT_TRUE(first.isEditing());
    EXPECT_EQ(first.editor()->toPlainText(), "one two three");

    first.editor()->selectAll();
    QTest::keyClicks(first.editor(), "one | 2 three");
    QTest::keyClick(first.editor(), Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_FALSE(view->viewModel().editingRowID.get());
    EXPECT_EQ(store.sentenceEdit(model->audioClips.get()[0], 0), (Words{{"one", 0, 1}, {"2", 1, 2}, {"three", 2, 3}}));
    EXPECT_EQ(store.captionBreaksFor(model->audioClips.get()[0], 0), std::vector<std::int64_t>{1});
    auto& patched = sentence(1);
    EXPECT_FALSE(patched.isEditing());
    EXPECT_NE(patched.resetButton(), nullptr);

    // Tab commits and moves to the next sentence; at the last one the editor stays.
    QTest::mouseClick(patched.display(), Qt::LeftButton, {}, QPoint(5, 5));
    QApplication::processEvents();
    QTest::keyClick(sentence(1).editor(), Qt::Key_Tab);
    QApplication::processEvents();
    EXPECT_EQ(view->viewModel().editingRowID.get(), 2);
    ASSERT_TRUE(sentence(2).isEditing());
    sentence(2).editor()->moveCursor(QTextCursor::End);
    QTest::keyClicks(sentence(2).editor(), "!");
    QTest::keyClick(sentence(2).editor(), Qt::Key_Tab);
    QApplication::processEvents();
    EXPECT_EQ(view->viewModel().editingRowID.get(), 2);
    EXPECT_TRUE(store.sentenceEdit(model->audioClips.get()[0], 5));

    // Escape commits too; nothing typed is lost.
    sentence(2).editor()->moveCursor(QTextCursor::End);
    QTest::keyClicks(sentence(2).editor(), "?");
    QTest::keyClick(sentence(2).editor(), Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_FALSE(view->viewModel().editingRowID.get());
    const auto edit = store.sentenceEdit(model->audioClips.get()[0], 5);
    ASSERT_TRUE(edit);
    EXPECT_EQ(edit->back().word.back(), '?');
}

// Tab on the last sentence and Shift-Tab on the first commit and leave the editor open; what the
// user types next is committed when the editor loses the focus, as the first text was. The row's
// owner here opens and closes the editor as the Edit stage does, without rebuilding the list.
TEST(SentenceRowEditing, TextTypedAfterTabAtEitherEndIsCommittedOnLeaving) {
    testing::qtTestApplication();
    for (const Qt::Key key : {Qt::Key_Tab, Qt::Key_Backtab}) {
        SCOPED_TRACE(key == Qt::Key_Tab ? "Tab" : "Shift-Tab");
        QWidget window;
        window.resize(500, 100);
        AudioEditRow row;
        row.id = 1;
        row.text = "one two";
        row.timestamp = "00:00:00.00";
        row.words = {{"one", 0, 1}, {"two", 1, 2}};
        std::optional<int> editing;
        std::vector<std::string> commits;
        SentenceRow* sentence = nullptr;
        SentenceRow::Actions actions;
        actions.commit = [&](const std::string& text, const std::vector<int>&) { commits.push_back(text); };
        actions.editingRowID = [&] { return editing; };
        actions.setEditingRowID = [&](std::optional<int> id) {
            editing = id;
            sentence->setEditing(id == 1);
        };
        actions.sentenceRowIDs = [] { return std::vector<int>{1}; };
        sentence = new SentenceRow(row, {}, actions, &window);
        sentence->setGeometry(0, 0, 400, 40);
        auto* elsewhere = new QLineEdit(&window);
        elsewhere->setGeometry(410, 0, 80, 20);
        window.show();
        window.activateWindow();
        QApplication::processEvents();

        QTest::mouseClick(sentence->display(), Qt::LeftButton, {}, QPoint(5, 5));
        QApplication::processEvents();
        ASSERT_TRUE(sentence->isEditing());
        ASSERT_TRUE(sentence->editor()->hasFocus());
        QTest::keyClick(sentence->editor(), key);
        EXPECT_EQ(commits, std::vector<std::string>{"one two"});
        ASSERT_TRUE(sentence->isEditing()) << "no sentence to move to: the editor stays";

        sentence->editor()->moveCursor(QTextCursor::End);
        QTest::keyClicks(sentence->editor(), " three");
        testing::clickInWindow(window, QPoint(415, 5));
        QApplication::processEvents();
        EXPECT_TRUE(elsewhere->hasFocus());
        EXPECT_EQ(commits.back(), "one two three");
        EXPECT_FALSE(editing);
        EXPECT_FALSE(sentence->isEditing());
    }
}

// Any click in the window outside a text field hands the keys to the timeline, editing or not; a
// click into a sentence's editor keeps them there.
TEST_F(TranscriptEditingViews, AClickOutsideATextFieldGivesTheTimelineTheKeys) {
    QWidget* timeline = view->timeline()->documentView();
    struct Case {
        const char* name;
        QWidget* clicked;
    };
    const Case cases[] = {
        {"the count line", view->countDisplay()},
        {"a sentence's play button", sentence(2).playButton()},
        {"the export column", view->exportSidebar()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        view->importButton()->setFocus();
        ASSERT_FALSE(timeline->hasFocus());
        testing::clickInWindow(*view, c.clicked->mapTo(view.get(), QPoint(2, 2)));
        QApplication::processEvents();
        EXPECT_TRUE(timeline->hasFocus());
    }
    QTest::mouseClick(sentence(1).display(), Qt::LeftButton, {}, QPoint(5, 5));
    QApplication::processEvents();
    ASSERT_TRUE(sentence(1).isEditing());
    testing::clickInWindow(*view, sentence(1).editor()->mapTo(view.get(), QPoint(5, 5)));
    QApplication::processEvents();
    EXPECT_TRUE(sentence(1).isEditing());
    EXPECT_FALSE(timeline->hasFocus());
    QTest::keyClick(sentence(1).editor(), Qt::Key_Escape);
}

TEST_F(TranscriptEditingViews, RightClickingAWordTogglesThatWordsBreak) {
    auto& first = sentence(1);
    auto* display = first.display();
    // "one two three": the right half of the last letter of "two" (position 6) belongs to "two".
    QTest::mouseClick(display, Qt::RightButton, {}, pointOfCharacter(*display, 6, 0.8));
    QApplication::processEvents();
    EXPECT_EQ(store.captionBreaksFor(model->audioClips.get()[0], 0), std::vector<std::int64_t>{1});
    ASSERT_NE(view->sentenceRow(1), nullptr);
    EXPECT_EQ(view->sentenceRow(1)->row().captionBreaks, std::vector<int>{1});
    // The marker now drawn in front of "two" belongs to it too: clicking it removes the break.
    auto* redrawn = view->sentenceRow(1)->display();
    QTest::mouseClick(redrawn, Qt::RightButton, {}, pointOfCharacter(*redrawn, 4, 0.5));
    QApplication::processEvents();
    EXPECT_FALSE(store.captionBreaksFor(model->audioClips.get()[0], 0));
    // The first word has no break to toggle.
    QTest::mouseClick(view->sentenceRow(1)->display(), Qt::RightButton, {}, QPoint(2, 5));
    QApplication::processEvents();
    EXPECT_FALSE(store.captionBreaksFor(model->audioClips.get()[0], 0));
}

TEST_F(TranscriptEditingViews, HeadersSelectForExportAndTakeDroppedSRTFiles) {
    auto* header = view->clipHeader(0);
    ASSERT_NE(header, nullptr);
    EXPECT_TRUE(header->checkbox()->isChecked());  // seeded with the transcribed clips
    header->checkbox()->click();
    EXPECT_EQ(model->editSelectedClips.get(), std::set<std::int64_t>{});

    const auto file = folder / "cues.SRT";
    std::ofstream(file) << "1\n00:00:01,000 --> 00:00:02,000\nFrom a file\n";
    const auto ignored = folder / "notes.txt";
    std::ofstream(ignored) << "1\n00:00:01,000 --> 00:00:02,000\nNot this\n";
    EXPECT_TRUE(header->handleDrop({QUrl::fromLocalFile(QString::fromStdString(ignored.string())),
                                    QUrl::fromLocalFile(QString::fromStdString(file.string()))}));
    // The file is read in the background and its cues shown once it is back.
    ASSERT_TRUE(runMainQueueUntil(
        [&] {
            QApplication::processEvents();
            return view->sentenceRow(1) != nullptr && view->sentenceRow(1)->row().text == "From a file";
        },
        10s));
    ASSERT_NE(view->clipHeader(0), nullptr);
    EXPECT_NE(view->clipHeader(0)->srtBadge(), nullptr);
    EXPECT_EQ(view->clipHeader(0)->importButton(), nullptr);
    EXPECT_TRUE(view->srtRefusalLine()->isHidden());

    // A file far larger than any subtitle file is refused, and the list says why.
    const auto huge = folder / "huge.srt";
    std::ofstream(huge) << "1\n00:00:01,000 --> 00:00:02,000\nHuge\n";
    std::filesystem::resize_file(huge, SRTImport::kMaxSRTFileSizeBytes + 1);
    EXPECT_TRUE(view->clipHeader(0)->handleDrop({QUrl::fromLocalFile(QString::fromStdString(huge.string()))}));
    ASSERT_TRUE(runMainQueueUntil(
        [&] {
            QApplication::processEvents();
            return !view->srtRefusalLine()->isHidden();
        },
        10s));
    EXPECT_TRUE(view->srtRefusalLine()->text().contains("huge.srt"));
    ASSERT_NE(view->sentenceRow(1), nullptr);
    EXPECT_EQ(view->sentenceRow(1)->row().text, "From a file");
}

// A long subtitle file dropped on a clip: every cue becomes one row, the grouped list holds each
// row once (its entries share their group), only the rows in view and near it are made, and an
// edit makes only its own row again.
TEST_F(TranscriptEditingViews, ALongSRTFileMakesTheRowsInViewAndAnEditOnlyItsOwnAgain) {
    constexpr int kCues = 600;
    const auto file = folder / "long.srt";
    {
        std::ofstream out(file);
        for (int i = 0; i < kCues; ++i) {
            const int second = 2 * i;
            char times[64];
            std::snprintf(times, sizeof times, "%02d:%02d:%02d,000 --> %02d:%02d:%02d,500", second / 3600,
                          second / 60 % 60, second % 60, second / 3600, second / 60 % 60, second % 60);
            out << i + 1 << "\n" << times << "\nLine number " << i + 1 << "\n\n";
        }
    }
    ASSERT_TRUE(view->clipHeader(0)->handleDrop({QUrl::fromLocalFile(QString::fromStdString(file.string()))}));
    ASSERT_TRUE(runMainQueueUntil(
        [&] {
            QApplication::processEvents();
            return view->sentenceRow(1) != nullptr && view->sentenceRow(1)->row().text == "Line number 1";
        },
        60s));
    const auto entries = view->viewModel().flatRows();
    ASSERT_EQ(entries.size(), std::size_t(kCues + 1));
    std::set<const TranscribedClipGroup*> groups;
    for (const auto& entry : entries) {
        groups.insert(entry.group.get());
    }
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ((*groups.begin())->sentences.size(), std::size_t(kCues));
    // Rows dropped, or left by an earlier build of the list, are hidden until they are deleted.
    // (SentenceRow has no meta-object of its own, so it is told apart from other widgets here.)
    const auto madeRows = [&] {
        const auto widgets = view->findChildren<QWidget*>();
        return std::count_if(widgets.begin(), widgets.end(), [](const QWidget* widget) {
            return dynamic_cast<const SentenceRow*>(widget) != nullptr && widget->isVisible();
        });
    };
    EXPECT_LT(madeRows(), kCues / 4);

    // Moving the editing far down (as Tab does) makes that row and brings it into view.
    view->viewModel().editingRowID = 300;
    QApplication::processEvents();
    ASSERT_TRUE(sentence(300).isEditing());
    EXPECT_LT(madeRows(), kCues / 4);
    std::map<int, QPointer<SentenceRow>> before;
    for (int id = 1; id <= kCues; ++id) {
        if (auto* row = view->sentenceRow(id); row != nullptr && id != 300) {
            before[id] = row;
        }
    }
    ASSERT_FALSE(before.empty());
    sentence(300).editor()->selectAll();
    QTest::keyClicks(sentence(300).editor(), "Line three hundred");
    QTest::keyClick(sentence(300).editor(), Qt::Key_Return);
    QApplication::processEvents();
    ASSERT_TRUE(sentence(300).row().editedWords);
    EXPECT_EQ(joinedSentenceText(*sentence(300).row().editedWords), "Line three hundred");
    EXPECT_NE(sentence(300).resetButton(), nullptr);
    for (const auto& [id, row] : before) {
        ASSERT_EQ(view->sentenceRow(id), row.data()) << "row " << id << " was made again";
    }

    // The last cue shows its own text once it comes into view.
    view->viewModel().editingRowID = kCues;
    QApplication::processEvents();
    EXPECT_EQ(sentence(kCues).row().text, "Line number " + std::to_string(kCues));
    view->viewModel().editingRowID = std::nullopt;
}

// The word drawn on the playing word's background, or "".
std::string highlightedWord(const SentenceRow& row) {
    for (const auto& run : row.display()->runs()) {
        if (run.background != SentenceDisplay::Run::Background::none) {
            return run.text;
        }
    }
    return {};
}

TEST_F(TranscriptEditingViews, ASentencePlaysItsSpanWithThePlayingWordHighlighted) {
    constexpr double kRate = 48000;
    vantrel::testing::writeWav(talkFile, AudioFormat{kRate, 1}, std::llround(20 * kRate),
                               [](std::uint32_t, std::int64_t) { return 0.25f; });
    auto output = std::make_unique<CapturingAudioOutput>(kRate);
    auto* capture = output.get();
    auto engine = PlaybackEngine::create(std::move(output), [](std::chrono::milliseconds, std::function<void()>) {});
    auto player = AudioPlayer::create(engine.get());
    view->setAudioPlayer(player);
    const auto started = [&] {
        return runMainQueueUntil([&] { return player->session() != nullptr; }, 10s);
    };

    // "one two three" (0-3 s) plays under its row id from its start, its first word lit.
    sentence(1).playButton()->click();
    EXPECT_EQ(player->playingIndex.get(), 1);
    EXPECT_TRUE(sentence(1).playButton()->isPlaying());
    EXPECT_FALSE(sentence(2).playButton()->isPlaying());
    EXPECT_EQ(highlightedWord(sentence(1)), "one");
    EXPECT_EQ(highlightedWord(sentence(2)), "");
    ASSERT_TRUE(started());
    // 1.5 s later the playhead is in "two".
    capture->pull(std::size_t(1.5 * kRate));
    player->tick();
    EXPECT_NEAR(*player->currentTime(), 1.5, 1e-6);
    EXPECT_EQ(highlightedWord(sentence(1)), "two");

    // A second press stops it.
    sentence(1).playButton()->click();
    EXPECT_FALSE(player->playingIndex.get());
    EXPECT_FALSE(sentence(1).playButton()->isPlaying());
    EXPECT_EQ(highlightedWord(sentence(1)), "");

    // Another sentence's button moves playback there; editing a sentence stops it.
    sentence(1).playButton()->click();
    sentence(2).playButton()->click();
    EXPECT_EQ(player->playingIndex.get(), 2);
    EXPECT_FALSE(sentence(1).playButton()->isPlaying());
    EXPECT_EQ(highlightedWord(sentence(2)), "four");
    QTest::mouseClick(sentence(2).display(), Qt::LeftButton, {}, QPoint(5, 5));
    QApplication::processEvents();
    EXPECT_FALSE(player->playingIndex.get());

    // Playback ends by itself at the sentence's end ("four", 5-6 s), and when the view hides.
    view->viewModel().editingRowID = std::nullopt;
    QApplication::processEvents();
    sentence(2).playButton()->click();
    ASSERT_TRUE(started());
    EXPECT_TRUE(runMainQueueUntil([&] { return !player->playingIndex.get(); }, 10s));
    EXPECT_FALSE(sentence(2).playButton()->isPlaying());
    sentence(1).playButton()->click();
    view->hide();
    EXPECT_FALSE(player->playingIndex.get());
}

// A rewrite's lines show every blank as it is, so a removed or added blank that the counts hold is
// drawn with its tint (rich text would have collapsed it).
TEST(AITransformPreviewRow, ChangedBlanksAreDrawn) {
    testing::qtTestApplication();
    struct Case {
        const char* name;
        std::string original;
        std::string result;
    };
    const Case cases[] = {
        {"a removed leading blank", " one two", "one two"},
        {"a removed repeated blank", "one  two", "one two"},
        {"an added repeated blank", "one two", "one   two"},
    };
    const auto tinted = [](const QTextDocument& document) {
        int count = 0;
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
            for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
                if (fragment.fragment().charFormat().hasProperty(QTextFormat::BackgroundBrush)) {
                    count += fragment.fragment().length();
                }
            }
        }
        return count;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AITransformBatch::Item item;
        item.originalText = c.original;
        item.resultText = c.result;
        AITransformPreviewRow row([](bool) {});
        row.show(item, false);
        QTextDocument before;
        before.setHtml(row.beforeLine()->text());
        QTextDocument after;
        after.setHtml(row.afterLine()->text());
        EXPECT_EQ(before.toPlainText().toStdString(), c.original);
        EXPECT_EQ(after.toPlainText().toStdString(), c.result);
        const auto counts = AIWordDiff::changeCounts(c.original, c.result);
        EXPECT_TRUE(counts.removed == 0 || tinted(before) > 0);
        EXPECT_TRUE(counts.added == 0 || tinted(after) > 0);
    }
}

class TranscriptPreview : public TranscriptEditingViews {
protected:
    std::shared_ptr<AITransformBatch> finishedBatch() {
        auto batch = std::make_shared<AITransformBatch>(
            "fix", std::vector<AITransformBatch::ClipPair>{{0, model->audioClips.get()[0]}}, store);
        batch->run([](const std::string&, const std::string& text, std::stop_token) {
            if (text == "four") {
                throw std::runtime_error("Empty response from provider");
            }
            return text + " again";
        });
        EXPECT_TRUE(runMainQueueUntil([&] { return !batch->isRunning.get(); }, 5s));
        return batch;
    }
};

TEST_F(TranscriptPreview, ApplyWritesTheTickedRewritesAndCancelNothing) {
    auto batch = finishedBatch();
    int applied = 0;
    int dismissed = 0;
    AITransformPreviewModal modal(
        batch,
        [&] {
            ++applied;
            batch->apply(store);
        },
        [&] { ++dismissed; });
    modal.show();
    QApplication::processEvents();
    ASSERT_EQ(modal.rows().size(), 2u);
    EXPECT_EQ(modal.summaryLabel()->text(), QString("1 of 2 will be applied  \u2022  1 failed"));
    EXPECT_FALSE(modal.rows()[1]->checkbox()->isEnabled());
    EXPECT_EQ(modal.rows()[1]->noteLine()->text(), "Empty response from provider");
    ASSERT_TRUE(modal.applyButton()->isEnabled());

    // Unticking the only answered sentence leaves nothing to apply.
    modal.rows()[0]->checkbox()->click();
    QApplication::processEvents();
    EXPECT_FALSE(modal.applyButton()->isEnabled());
    EXPECT_FALSE(modal.blockCheckboxes()[0]->isChecked());
    modal.blockCheckboxes()[0]->click();
    QApplication::processEvents();
    EXPECT_TRUE(batch->items.get()[0].include);
    EXPECT_FALSE(batch->items.get()[1].include);

    QTest::keyClick(&modal, Qt::Key_Escape);
    EXPECT_EQ(dismissed, 1);
    EXPECT_TRUE(store.sentenceEdits.empty());
    modal.applyButton()->click();
    EXPECT_EQ(applied, 1);
    EXPECT_EQ(store.sentenceEdit(model->audioClips.get()[0], 0),
              (Words{{"one", 0, 1}, {"two", 1, 2}, {"three", 2, 3}, {"again", 3, 3}}));
    // The Edit stage shows the rewrite once it is applied.
    QApplication::processEvents();
    ASSERT_NE(view->sentenceRow(1), nullptr);
    EXPECT_TRUE(view->sentenceRow(1)->row().editedWords);
}

TEST_F(TranscriptPreview, ApplyWaitsForTheLastAnswer) {
    auto batch = std::make_shared<AITransformBatch>(
        "fix", std::vector<AITransformBatch::ClipPair>{{0, model->audioClips.get()[0]}}, store);
    AITransformPreviewModal modal(batch, [] {}, [] {});
    EXPECT_FALSE(modal.applyButton()->isEnabled());
    ASSERT_EQ(modal.rows().size(), 2u);
    EXPECT_EQ(modal.rows()[0]->noteLine()->text(), QString("Working\u2026"));
    EXPECT_FALSE(modal.headerSpinner()->isHidden());
}

}  // namespace
}  // namespace vantrel
