/*
 * Drives the transcript editor's view model against a real model and a real store kept in a
 * temporary data folder. Clips and words are put in first, appear() then builds the rows and seeds
 * the selection, and later edits, imports and finished runs are checked both in the store and in
 * the rows. Rows hold a header per clip followed by its sentences, so a row's position shifts when
 * clips come or go, while the stored data stays tied to the clip. Clip index -1 stands for the
 * Timeline-Wide cues throughout.
 */
#include "Vantrel_Quen_FCP/TranscriptEditing/AudioEditViewModel.hpp"

#include <gtest/gtest.h>

#include "Platform/Foundation/DispatchQueue.hpp"
#include "Platform/Foundation/NotificationCenter.hpp"
#include "Vantrel_Quen_FCP/Model/AudioModel.hpp"
#include "Vantrel_Quen_FCP/TranscriptEditing/AITransformBatch.hpp"
#include "Vantrel_Quen_FCP/Transcription/TranscriptionStore.hpp"
#include "tests/Support/TemporaryFolder.hpp"

#include <fstream>

namespace vantrel {
namespace {

using FCPXMLParser::AudioClip;
using testing::ScopedEnvironment;
using testing::TemporaryFolder;
using Words = std::vector<StoredWord>;
using namespace std::chrono_literals;

class AudioEditViewModelTest : public ::testing::Test {
protected:
    // Each clip lasts 20 seconds, on the timeline and in its source, so clip("More", 60) ends at
    // 80. A sourceStart other than 0 sets the two time scales apart.
    static AudioClip clip(const std::string& name, double start, double sourceStart = 0) {
        AudioClip clip;
        clip.name = name;
        clip.url = "file:///media/" + name + ".wav";
        clip.start = start;
        clip.end = start + 20;
        clip.sourceStart = sourceStart;
        clip.sourceDuration = 20;
        return clip;
    }
    // Files are read at once here; the test of background reads uses the real reader.
    AudioEditViewModel makeViewModel() {
        // The picker reads pickedFile when it is called, so a test can change the file after the
        // view model has been made. The result is built in place in the caller's variable and not
        // moved.
        return AudioEditViewModel(model, store,
                                  {[this] { return pickedFile; },
                                   [](std::filesystem::path file, std::function<void(SRTImport::SRTFileRead)> done) {
                                       // Calling done before returning means that an import has
                                       // finished when importSRT or importDroppedSRT returns, so
                                       // tests can check the rows on the next line.
                                       done(SRTImport::readSRTFile(file));
                                   },
                                   [] { return std::nullopt; }});
    }
    // An SRT file of one cue.
    std::filesystem::path srtFile(const std::string& name, const std::string& cueTimes, const std::string& text) {
        // The stream is a temporary that closes at the end of this statement, so the text is on
        // disk before the path is handed out.
        std::ofstream(folder / name) << "1\n" << cueTimes << "\n" << text << "\n";
        return folder / name;
    }
    // A sentence or header row's ID is its index in rows. at() throws for an ID past the end,
    // which fails the test instead of reading a wrong row.
    const AudioEditRow& row(const AudioEditViewModel& view, int id) { return view.rows.get().at(std::size_t(id)); }

    TemporaryFolder folder;
    // Members are constructed in this order: the folder must exist before its path is used here,
    // and the variable must be set before the store is constructed. Destruction runs the other way
    // round, so the folder goes last.
    ScopedEnvironment data{"XDG_DATA_HOME", folder.path().string()};
    TranscriptionStore store;
    AudioModel model;
    std::optional<std::filesystem::path> pickedFile;
};

TEST_F(AudioEditViewModelTest, AppearSeedsTheSelectionOnceAndGroupsTheRows) {
    model.dropItems = {{"Film", "project", 1}};
    model.audioClips = {clip("Talk", 0), clip("Quiet", 30), clip("More", 60)};
    store.setProjectSRTCues({{1, 2, "wide"}}, "Film");
    // The three-second gap between the words makes two sentences of them, which gives clip 0 two
    // rows below its header.
    store.setWords({{"Hello", 1, 2}, {"again", 5, 6}}, model.audioClips.get()[0]);
    store.setWords({{"Bye", 1, 2}}, model.audioClips.get()[2]);
    auto view = makeViewModel();
    view.appear();
    // The seed takes -1 because the project has cues, and clips 0 and 2 because they have words.
    // Clip 1 has none and is dimmed instead.
    EXPECT_EQ(model.editSelectedClips.get(), (std::set<std::int64_t>{-1, 0, 2}));
    EXPECT_EQ(view.dimmedClipIndices(), std::set<std::int64_t>{1});
    EXPECT_EQ(view.timelineDuration(), 80);
    ASSERT_EQ(view.untranscribedRows().size(), 1u);
    EXPECT_EQ(view.untranscribedRows()[0].clipName, "Quiet");

    // In the flat list a header's ID is -(clip index + 1), so it cannot clash with a sentence's
    // positive row ID. The wide group has index -1 and so gets 0. "Quiet" is left out, as it has
    // no sentences.
    std::vector<int> ids;
    for (const auto& entry : view.flatRows()) {
        ids.push_back(entry.id());
    }
    // Timeline-Wide header 0 and its cue, clip 0's header -1 and two sentences, clip 2's header -3.
    EXPECT_EQ(ids, (std::vector<int>{0, 1, -1, 3, 4, -3, 7}));
    // Sentence IDs count the header rows too: 2, 5 and 6 are the headers of "Talk", "Quiet" and
    // "More", so the sentence of "More" is 7.
    EXPECT_EQ(view.sentenceRowIDs(), (std::vector<int>{1, 3, 4, 7}));

    // An empty set is a choice of its own, different from a selection that was never made, and a
    // second appear() must respect it.
    model.editSelectedClips = std::set<std::int64_t>{};
    view.appear();
    EXPECT_EQ(model.editSelectedClips.get(), std::set<std::int64_t>{});  // not seeded again
    EXPECT_FALSE(view.showsReprocess());
}

TEST_F(AudioEditViewModelTest, EditsBreaksAndResetsAreStoredAndPatched) {
    model.audioClips = {clip("Talk", 10)};
    const auto talk = model.audioClips.get()[0];
    store.setWords({{"one", 0, 1}, {"two", 1, 2}, {"three", 2, 3}}, talk);
    auto view = makeViewModel();
    view.appear();
    // A copy, so it keeps the original text and no breaks while the row in the view model is
    // patched below.
    const auto sentence = row(view, 1);

    // Three words replace three words, so each new word takes the times of the one in its place:
    // "2" gets 1 to 2. Of the breaks, the second 1 is a duplicate, 0 has no word before it and 7
    // lies past the last word.
    view.commitDraft(sentence, talk, "one 2 three", {1, 1, 0, 7});
    EXPECT_EQ(store.sentenceEdit(talk, 0), (Words{{"one", 0, 1}, {"2", 1, 2}, {"three", 2, 3}}));
    EXPECT_EQ(store.captionBreaksFor(talk, 0), std::vector<std::int64_t>{1});  // sorted, unique, inside
    EXPECT_EQ(row(view, 1).captionBreaks, std::vector<int>{1});
    EXPECT_TRUE(row(view, 1).editedWords);

    // The copy passed in knows no breaks, yet break 1 survives. The toggle must therefore start
    // from the current breaks and not from those of the row it was handed.
    view.toggleBreak(sentence, talk, 2);
    EXPECT_EQ(row(view, 1).captionBreaks, (std::vector<int>{1, 2}));
    view.toggleBreak(sentence, talk, 0);  // the first word has no break
    EXPECT_EQ(row(view, 1).captionBreaks, (std::vector<int>{1, 2}));

    // Committing the unedited text with no bar clears the edit and removes the breaks entirely.
    view.commitDraft(sentence, talk, sentence.text, {});
    EXPECT_FALSE(store.sentenceEdit(talk, 0));
    // The whole map must be empty: an entry left behind with an empty list would fail here.
    EXPECT_TRUE(store.captionBreaks.empty());
    EXPECT_FALSE(row(view, 1).editedWords);

    view.commitDraft(sentence, talk, "uno", {});
    view.resetEdit(sentence, talk);
    EXPECT_FALSE(store.sentenceEdit(talk, 0));
    EXPECT_FALSE(row(view, 1).editedWords);
}

TEST_F(AudioEditViewModelTest, AnEditCommittedAfterTheClipsChangedLandsOnItsOwnClip) {
    model.audioClips = {clip("A", 0), clip("B", 30)};
    const auto a = model.audioClips.get()[0];
    const auto b = model.audioClips.get()[1];
    store.setWords({{"alpha", 0, 1}}, a);
    store.setWords({{"beta", 0, 1}}, b);
    auto view = makeViewModel();
    view.appear();
    // Row 3 because A's header and sentence and B's header come before it. Once A is gone there
    // are two rows, so this ID no longer names one.
    const auto openedOnB = row(view, 3);  // the editor was opened on B's sentence
    ASSERT_EQ(openedOnB.text, "beta");

    model.audioClips = {b};  // a new drop: B is now clip 0 and the rows are rebuilt
    EXPECT_EQ(row(view, 1).text, "beta");
    // The edit has to find its place through the clip and the sentence's index in it. Going by the
    // old row ID would miss the row, and going by the old clip index 1 would miss the clip.
    view.commitDraft(openedOnB, b, "better", {});
    EXPECT_TRUE(store.sentenceEdit(b, 0));
    EXPECT_FALSE(store.sentenceEdit(a, 0));
    EXPECT_EQ(row(view, 1).editedWords, (Words{{"better", 0, 1}}));
}

TEST_F(AudioEditViewModelTest, RowsFollowTranscriptionRunsAndAppliedRewrites) {
    model.audioClips = {clip("A", 0)};
    // Declared before the view model, so it outlives the one that follows it.
    Observable<bool> isProcessing{true};
    auto view = makeViewModel();
    view.followTranscriptionRuns(isProcessing);
    view.appear();
    EXPECT_FALSE(row(view, 0).isTranscribed);
    store.setWords({{"done", 0, 1}}, model.audioClips.get()[0]);
    // The end of a run is the signal to rebuild: the header is joined by a sentence row, which
    // makes two.
    isProcessing = false;
    ASSERT_EQ(view.rows.get().size(), 2u);

    store.setSentenceEdit(Words{{"rewritten", 0, 1}}, model.audioClips.get()[0], 0);
    // The rewrite is written straight to the store, behind the view model's back, and this
    // notification tells it to take the change over. Delivery has to be immediate, since the next
    // line checks the row.
    NotificationCenter::defaultCenter().post({AITransformBatch::kAppliedNotification, nullptr, {}});
    EXPECT_EQ(row(view, 1).editedWords, (Words{{"rewritten", 0, 1}}));
}

TEST_F(AudioEditViewModelTest, SRTImportsReplaceSentencesAndDeletesRemoveThem) {
    model.dropItems = {{"Film", "project", 1}};
    model.audioClips = {clip("A", 0)};
    store.setWords({{"spoken", 0, 1}}, model.audioClips.get()[0]);
    auto view = makeViewModel();
    view.appear();
    pickedFile = srtFile("clip.srt", "00:00:00,000 --> 00:00:01,000", "cue text");
    view.importSRT(0);
    EXPECT_TRUE(row(view, 0).isFromSRT);
    EXPECT_EQ(row(view, 1).text, "cue text");
    // The transcribed words stay in the store beneath the imported cues, so deleting the cues
    // brings them back.
    view.deleteSRT(0);
    EXPECT_EQ(row(view, 1).text, "spoken");

    pickedFile = std::nullopt;  // a cancelled panel changes nothing
    view.importProjectSRT();
    // A project import would have added a Timeline-Wide header and its cues to the clip's header
    // and sentence.
    EXPECT_EQ(view.rows.get().size(), 2u);

    // A dropped file: upper-case extension, read as UTF-8; a file without cues does nothing.
    const auto file = folder / "drop.SRT";
    std::ofstream(file) << "1\n00:00:01,000 --> 00:00:02,000\nDropped\n";
    view.importDroppedSRT(0, file);
    EXPECT_EQ(row(view, 1).text, "Dropped");
    const auto empty = folder / "empty.srt";
    std::ofstream(empty) << "nothing here";
    // The cue from the earlier drop must survive, so a file without cues may not replace what is
    // there.
    view.importDroppedSRT(0, empty);
    EXPECT_EQ(row(view, 1).text, "Dropped");

    // Clip A covers 0 to 20, so a cue at 35 lies outside it.
    pickedFile = srtFile("wide.srt", "00:00:35,000 --> 00:00:36,000", "wide");
    view.importSRT(-1);
    EXPECT_TRUE(row(view, 0).isProjectWide);
    EXPECT_TRUE(model.editSelectedClips.get()->count(-1));
    // A Timeline-Wide cue where no clip lies plays its pseudo clip.
    EXPECT_FALSE(view.playbackOverride(row(view, 1)).clip);
    view.deleteSRT(-1);
    EXPECT_FALSE(row(view, 0).isProjectWide);
    // Deleting the cues takes the header away but leaves -1 in the selection.
    EXPECT_TRUE(model.editSelectedClips.get()->count(-1));
}

// A file is read off the main thread and its cues stored once the read is back on the main queue,
// only while the view model and the clip the user chose are still there.
TEST_F(AudioEditViewModelTest, SRTFilesAreReadInTheBackground) {
    model.audioClips = {clip("A", 0)};
    store.setWords({{"spoken", 0, 1}}, model.audioClips.get()[0]);
    const auto file = srtFile("drop.srt", "00:00:01,000 --> 00:00:02,000", "Dropped");
    // Reads run in order, so one handed in last is back when the earlier ones are.
    const auto waitForEarlierReads = [&] {
        bool back = false;
        SRTImport::readSRTFileInBackground(file, [&](SRTImport::SRTFileRead) { back = true; });
        // ASSERT_TRUE returns from the function it stands in, so the lambda must return nothing,
        // and a timeout here ends the lambda but not the test.
        ASSERT_TRUE(runMainQueueUntil([&] { return back; }, 10s));
    };
    {
        // Empty callbacks select the real reader. The inner block destroys the view model while
        // its read may still be under way, and the late result must then be dropped.
        AudioEditViewModel gone(model, store, {});
        gone.importDroppedSRT(0, file);
    }
    waitForEarlierReads();
    EXPECT_FALSE(store.srtCues(model.audioClips.get()[0])) << "the view model closed before the read ended";

    AudioEditViewModel view(model, store, {});
    view.appear();
    view.importDroppedSRT(0, file);
    // The result can only come in while the main queue runs, which first happens in the wait
    // below. The list has therefore changed for certain before the cues arrive. Index 0 is still
    // valid but now names another clip, so checking the index alone would store A's cues on B.
    model.audioClips = {clip("B", 0)};
    waitForEarlierReads();
    EXPECT_FALSE(store.srtCues(model.audioClips.get()[0])) << "the clip list changed during the read";

    model.audioClips = {clip("A", 0)};
    view.importDroppedSRT(0, file);
    EXPECT_EQ(row(view, 1).text, "spoken") << "nothing is read on the calling thread";
    ASSERT_TRUE(runMainQueueUntil([&] { return row(view, 1).text == "Dropped"; }, 10s));
}

TEST_F(AudioEditViewModelTest, ARefusedSRTFileSaysWhyUntilTheNextRead) {
    model.audioClips = {clip("A", 0)};
    auto view = makeViewModel();
    view.appear();
    const auto huge = srtFile("huge.srt", "00:00:01,000 --> 00:00:02,000", "Huge");
    // Growing the file keeps its valid cue at the front, so the size, one byte over the limit, is
    // the only reason to refuse it.
    std::filesystem::resize_file(huge, SRTImport::kMaxSRTFileSizeBytes + 1);
    view.importDroppedSRT(0, huge);
    EXPECT_FALSE(store.srtCues(model.audioClips.get()[0]));
    ASSERT_TRUE(view.srtImportRefusal.get());
    EXPECT_NE(view.srtImportRefusal.get()->find("huge.srt"), std::string::npos);
    view.importDroppedSRT(0, srtFile("small.srt", "00:00:01,000 --> 00:00:02,000", "Small"));
    // The next successful read clears the message, so a refusal does not linger beside imported
    // cues.
    EXPECT_FALSE(view.srtImportRefusal.get());
    EXPECT_TRUE(store.srtCues(model.audioClips.get()[0]));
}

TEST_F(AudioEditViewModelTest, PlaybackOverrideOfTimelineWideCues) {
    model.dropItems = {{"Film", "project", 1}};
    model.audioClips = {clip("A", 0, 5), clip("B", 20, 100)};
    store.setProjectSRTCues({{25, 27, "over B"}}, "Film");
    auto view = makeViewModel();
    view.appear();
    const auto override = view.playbackOverride(row(view, 1));
    ASSERT_TRUE(override.clip);
    EXPECT_EQ(override.clip->name, "B");
    // The cue's timeline time is moved into B's source: 100 + (25 - 20) = 105, and likewise 107
    // for the end. The row itself still belongs to the project's pseudo clip, as clipForRow shows
    // below.
    EXPECT_EQ(override.from, 105);
    EXPECT_EQ(override.to, 107);
    EXPECT_EQ(view.clipForRow(row(view, 1))->name, "project:Film");
}

TEST_F(AudioEditViewModelTest, PredictionFrameSizeAndStageActions) {
    FCPXMLParser::ProjectFormat format;
    format.width = 3840;
    format.height = 2160;
    model.projectFormat = format;
    model.audioClips = {clip("A", 0), clip("B", 30)};
    store.setWords({{"a", 0, 1}}, model.audioClips.get()[0]);
    auto view = makeViewModel();
    view.appear();
    model.exportWidth = "1280";
    model.exportHeight = "";
    // Predictions are made for every sentence row of a group (a sentence of one word has none).
    EXPECT_EQ(view.predictedBreaksByRow(), (std::map<int, std::set<int>>{{1, {}}}));

    // Picks the clips still without words, here only clip 1, and goes to the setup stage.
    view.transcribeAll();
    EXPECT_EQ(model.selectedClips.get(), std::set<std::int64_t>{1});
    EXPECT_EQ(model.stage.get(), AudioModel::Stage::setup);
    model.editSelectedClips = std::set<std::int64_t>{-1, 0};
    // Takes the editor's selection over as it is, including -1, whereas transcribeClip below
    // replaces the selection with its one clip.
    view.reprocessSelected();
    EXPECT_EQ(model.selectedClips.get(), (std::set<std::int64_t>{-1, 0}));
    view.transcribeClip(1);
    EXPECT_EQ(model.selectedClips.get(), std::set<std::int64_t>{1});
}

}  // namespace
}  // namespace vantrel
