/*
 * Checks the store that keeps words, sentence edits, caption breaks and SRT cues in JSON files
 * below XDG_DATA_HOME. Many tests change one store and then build another, which loads the files
 * afresh, so the change must have reached the disk. Entries are found by a key made from the
 * clip's media, source range and timeline place, so equal makeClip calls name the same entry in a
 * later store or another process. Two tests run this program a second time on the same folder to
 * check that changes from both sides are merged. Word alignment, a plain function of text and old
 * words, comes last.
 */
#include "Vantrel_Quen_FCP/Transcription/TranscriptionStore.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "tests/Support/TemporaryFolder.hpp"
#include "tests/Support/ThisTestProgram.hpp"
#include "tests/Vantrel_Quen_FCP/ConsoleCapture.hpp"

namespace vantrel {
namespace {

using FCPXMLParser::AudioClip;
using testing::ConsoleCapture;
using testing::ScopedEnvironment;
using testing::TemporaryFolder;
using Words = std::vector<StoredWord>;
using Breaks = std::optional<std::vector<std::int64_t>>;

// Clips made with the same arguments have equal keys, so a test can build one anew instead of
// passing it around.
AudioClip makeClip(std::string name, std::optional<std::string> url, double sourceStart = 1, double duration = 4,
                   double start = 10) {
    AudioClip clip;
    clip.name = std::move(name);
    clip.url = std::move(url);
    clip.sourceStart = sourceStart;
    clip.sourceDuration = duration;
    clip.start = start;
    return clip;
}

// Holds the folder but no store: the tests build their own, at times after writing the files it is
// to load.
class TranscriptionStoreTest : public ::testing::Test {
protected:
    TemporaryFolder folder;
    ScopedEnvironment data{"XDG_DATA_HOME", folder.path().string()};
    std::filesystem::path file(const std::string& name) const { return folder.path() / "Vantrel" / name; }
    // A malformed file makes parse throw, which fails the test that reads it.
    nlohmann::json readJSON(const std::string& name) const {
        std::ifstream stream(file(name));
        return nlohmann::json::parse(stream);
    }
    void write(const std::string& name, const std::string& text) const {
        // A test may write before any store has made the folder.
        std::filesystem::create_directories(file(name).parent_path());
        std::ofstream(file(name)) << text;
    }
};

TEST_F(TranscriptionStoreTest, ClipKeysFollowMediaPathRangeAndTimelinePlace) {
    using Key = TranscriptionStore::ClipKey;
    const auto a = makeClip("A", "file:///media/Interview%20One.mov");
    // The key holds the decoded path, with %20 turned into a space; a clip without a URL falls
    // back on its name.
    EXPECT_EQ(Key::of(a).sourceName, "/media/Interview One.mov");
    EXPECT_EQ(Key::of(makeClip("Nameless", std::nullopt)).sourceName, "Nameless");

    auto otherRole = a;
    // Role and channels are not part of the key, so changing them keeps the transcript.
    otherRole.role = "music";
    otherRole.sourceChannels = std::vector<std::int64_t>{2};
    EXPECT_EQ(Key::of(a), Key::of(otherRole));
    EXPECT_NE(Key::of(a), Key::of(makeClip("A", "file:///media/Interview%20One.mov", 1, 4, 11)));  // moved
    EXPECT_NE(Key::of(a), Key::of(makeClip("A", "file:///media/Interview%20One.mov", 1.5, 4, 10)));  // trimmed
    EXPECT_NE(Key::of(a), Key::of(makeClip("A", "file:///other/Interview%20One.mov")));  // relinked

    // Canonically equivalent names, and 0 against -0, are one key and hash alike.
    const Key composed{"caf\xC3\xA9", 0.0, 1, 2};
    const Key decomposed{"cafe\xCC\x81", -0.0, 1, 2};
    EXPECT_EQ(composed, decomposed);
    // Equal keys must hash alike, or a hash map would look in the wrong bucket and miss the entry.
    EXPECT_EQ(TranscriptionStore::ClipKeyHash{}(composed), TranscriptionStore::ClipKeyHash{}(decomposed));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // NaN differs from itself, so a key with one does not even equal its own copy.
    EXPECT_NE((Key{"x", nan, 1, 2}), (Key{"x", nan, 1, 2}));
}

TEST_F(TranscriptionStoreTest, StoresRunsInTheFlatFileFormAndReloadsThem) {
    const std::vector<AudioClip> clips{makeClip("A", "file:///m/a.wav"), makeClip("B", std::nullopt),
                                       makeClip("C", "file:///m/c.wav")};
    {
        TranscriptionStore store;
        // Old words for clip C, to see what a later run without words does to them.
        store.setWords({{"old", 0, 1}}, clips[2]);
        ConsoleCapture console;
        // Results are paired with an index into the clips. 7 and -1 name no clip and are dropped
        // without a message; index 2 has no words, which is reported and leaves the old ones in
        // place.
        store.store({{0, {{" Hello", 1.0f, 1.5f}, {" world.", 1.5f, 2.0f}}}, {7, {{"lost", 0, 1}}},
                     {-1, {{"lost", 0, 1}}}, {2, {}}, {1, {{"Hi", 3, 4}}}},
                    clips);
        EXPECT_THAT(console.lines(),
                    ::testing::ElementsAre("[TranscriptionStore] clip 2 (C) produced 0 words - skipping store"));
        // A and B from the run, and C with its old words.
        EXPECT_EQ(store.entries.size(), 3u);
    }
    const auto json = readJSON(TranscriptionStore::kWordsFile);
    ASSERT_TRUE(json.is_array());
    // The array alternates key object and value, so three clips take six elements.
    ASSERT_EQ(json.size(), 6u);
    for (std::size_t i = 0; i < json.size(); i += 2) {
        EXPECT_EQ(json[i].size(), 4u);
        // The clips may come in any order in the file, so the entry is found by its source name,
        // and its words are the element after it.
        if (json[i]["sourceName"] == "/m/a.wav") {
            EXPECT_EQ(json[i + 1], nlohmann::json::parse(
                                       R"([{"word":" Hello","start":1.0,"end":1.5},{"word":" world.","start":1.5,"end":2.0}])"));
        }
    }

    // Built after the first store is gone, so what it returns comes from the file.
    TranscriptionStore restarted;
    EXPECT_EQ(restarted.words(clips[0]), (Words{{" Hello", 1.0f, 1.5f}, {" world.", 1.5f, 2.0f}}));
    EXPECT_EQ(restarted.words(clips[1]), (Words{{"Hi", 3, 4}}));
    EXPECT_EQ(restarted.words(clips[2]), (Words{{"old", 0, 1}}));  // an empty result keeps the old words
}

TEST_F(TranscriptionStoreTest, SentenceEditsAndBreaksByFormattedSentenceStart) {
    TranscriptionStore store;
    const auto clip = makeClip("A", "file:///m/a.wav");
    // Both starts round to the same three decimals, so small float differences still find the same
    // sentence.
    EXPECT_EQ(TranscriptionStore::sentenceKey(12.3404f), "12.340");
    EXPECT_EQ(TranscriptionStore::sentenceKey(12.3396f), "12.340");

    store.setSentenceEdit(Words{{"New", 12, 13}}, clip, 12.3404f);
    EXPECT_EQ(store.sentenceEdit(clip, 12.3396f), (Words{{"New", 12, 13}}));
    // Empty and absent differ: an empty edit stands for a sentence with its text removed, while
    // nullopt takes the edit away and brings the stored words back.
    store.setSentenceEdit(Words{}, clip, 12.34f);
    EXPECT_EQ(store.sentenceEdit(clip, 12.34f), Words{});  // an empty edit is kept
    store.setSentenceEdit(std::nullopt, clip, 12.34f);
    EXPECT_TRUE(store.sentenceEdits.empty());  // the clip leaves with its last edit
    EXPECT_EQ(readJSON(TranscriptionStore::kEditsFile), nlohmann::json::array());

    store.setCaptionBreaks(std::vector<std::int64_t>{7, 3, 7}, clip, 1);
    // Breaks are sorted when set, but duplicates stay.
    EXPECT_EQ(store.captionBreaksFor(clip, 1), (std::vector<std::int64_t>{3, 7, 7}));
    // 7 is present, so the toggle takes one copy out and {3, 7, 7} becomes {3, 7}. An absent value
    // is added, so toggling 5 twice changes nothing.
    store.toggleCaptionBreak(7, clip, 1);
    EXPECT_EQ(store.captionBreaksFor(clip, 1), (std::vector<std::int64_t>{3, 7}));
    store.toggleCaptionBreak(5, clip, 1);
    store.toggleCaptionBreak(5, clip, 1);
    EXPECT_EQ(store.captionBreaksFor(clip, 1), (std::vector<std::int64_t>{3, 7}));
    // For breaks an empty list means none, so the entry goes, unlike an empty edit.
    store.setCaptionBreaks(std::vector<std::int64_t>{}, clip, 1);
    EXPECT_TRUE(store.captionBreaks.empty());
    store.setCaptionBreaks(std::vector<std::int64_t>{4, 2}, clip, 2);

    TranscriptionStore restarted;
    EXPECT_EQ(restarted.captionBreaksFor(clip, 2), (std::vector<std::int64_t>{2, 4}));
    // Element 0 is the clip's key and element 1 its breaks by sentence, already sorted in the
    // file.
    EXPECT_EQ(readJSON(TranscriptionStore::kBreaksFile)[1], nlohmann::json::parse(R"({"2.000":[2,4]})"));
}

TEST_F(TranscriptionStoreTest, SRTCuesForClipsAndTheProjectCountAsTranscripts) {
    TranscriptionStore store;
    const auto clip = makeClip("A", std::nullopt);
    EXPECT_FALSE(store.hasTranscript(clip));
    store.setSRTCues({{0, 1, "Hi"}}, clip);
    EXPECT_TRUE(store.hasTranscript(clip));
    store.setProjectSRTCues({}, "Film");
    // Project cues share the map with clip cues, under a made-up clip whose name starts with
    // "project:" and whose times are all 0.
    EXPECT_EQ(TranscriptionStore::ClipKey::of(TranscriptionStore::projectClip("Film")),
              (TranscriptionStore::ClipKey{"project:Film", 0, 0, 0}));

    TranscriptionStore restarted;
    ASSERT_TRUE(restarted.projectSRTCues("Film"));
    // The empty list survives the reload as a list, not as a missing entry.
    EXPECT_TRUE(restarted.projectSRTCues("Film")->empty());
    ASSERT_TRUE(restarted.srtCues(clip));
    EXPECT_EQ(restarted.srtCues(clip)->at(0).text, "Hi");
    restarted.removeProjectSRTCues("Film");
    restarted.removeSRTCues(clip);
    EXPECT_FALSE(restarted.hasTranscript(clip));
    // Another fresh load shows that both removals were saved and left no empty entries behind.
    EXPECT_EQ(TranscriptionStore().srtCueStore.size(), 0u);
}

// "Process" clears one project's transcripts: its clips' words, breaks and cues and its own cues.
// Other projects keep everything, and sentence edits survive the clearing; new words for a clip
// drop the edits and breaks laid over its old words, but not those over imported cues.
TEST_F(TranscriptionStoreTest, ClearingAProjectKeepsOtherProjectsAndTheEdits) {
    const auto clip = makeClip("A", "file:///m/a.wav");
    // Given nothing in the store, so the clearing also meets a clip without entries.
    const auto cued = makeClip("Cued", std::nullopt);
    const auto other = makeClip("B", "file:///m/b.wav");
    {
        TranscriptionStore store;
        store.setWords({{"one", 0, 1}}, clip);
        store.setWords({{"two", 0, 1}}, other);
        // Edits and breaks follow the first words, which would otherwise remove them.
        store.setSentenceEdit(Words{{"One!", 0, 1}}, clip, 0);
        store.setSentenceEdit(Words{{"Two!", 0, 1}}, other, 0);
        store.setCaptionBreaks(std::vector<std::int64_t>{1}, clip, 0);
        store.setCaptionBreaks(std::vector<std::int64_t>{1}, other, 0);
        // These cues must be in place before the second setWords for this clip: they are what
        // protects its edit and its break there.
        store.setSRTCues({{0, 1, "Hi"}}, other);
        store.setProjectSRTCues({{0, 1, "Film cue"}}, "Film");
        store.setProjectSRTCues({{0, 1, "Other cue"}}, "Other");
        store.setWords({{"uno", 0, 1}}, other);  // a new transcript of a clip with cues
        EXPECT_TRUE(store.sentenceEdit(other, 0));
        store.clearTranscripts({clip, cued}, "Film");
    }
    TranscriptionStore restarted;
    EXPECT_FALSE(restarted.words(clip));
    EXPECT_FALSE(restarted.captionBreaksFor(clip, 0));
    EXPECT_FALSE(restarted.projectSRTCues("Film"));
    // Just the edit is left of the cleared clip; its words and breaks are gone.
    EXPECT_EQ(restarted.sentenceEdit(clip, 0), (Words{{"One!", 0, 1}}));
    EXPECT_EQ(restarted.words(other), (Words{{"uno", 0, 1}}));
    EXPECT_EQ(restarted.sentenceEdit(other, 0), (Words{{"Two!", 0, 1}}));
    EXPECT_TRUE(restarted.captionBreaksFor(other, 0));
    EXPECT_TRUE(restarted.srtCues(other));
    EXPECT_TRUE(restarted.projectSRTCues("Other"));

    // Words heard again after the clearing do not take edits made on the words cleared.
    restarted.setWords({{"eins", 0, 1}}, clip);
    // Read through a new store, so the dropping of the edit must have been saved too.
    EXPECT_FALSE(TranscriptionStore().sentenceEdit(clip, 0));
}

// The second user of a folder, in a process of its own (SecondProcess.MakesItsChanges): makes the
// changes `changes` names in this process's data folder (a test program makes a folder of its own
// inside the one it is given, so the folder is handed over by name).
constexpr const char* kSecondProcessChanges = "VANTREL_TEST_SECOND_PROCESS_CHANGES";
constexpr const char* kSecondProcessFolder = "VANTREL_TEST_SECOND_PROCESS_FOLDER";

// Starts this program again, limited to that one test, and returns its process id for endedWell.
// Call it while the fixture's XDG_DATA_HOME is set, since the folder handed over is read from
// there.
pid_t startSecondProcess(const std::string& changes) {
    return testing::startThisTestProgram("SecondProcess.MakesItsChanges",
                                         {{kSecondProcessChanges, changes}, {kSecondProcessFolder, std::getenv("XDG_DATA_HOME")}});
}

// Both processes build these clips for themselves; equal names and default times give equal keys,
// so they meet in the same entries.
const std::vector<AudioClip>& fiveClips() {
    static const std::vector<AudioClip> clips{makeClip("One", std::nullopt), makeClip("Two", std::nullopt),
                                              makeClip("Three", std::nullopt), makeClip("Four", std::nullopt),
                                              makeClip("Five", std::nullopt)};
    return clips;
}

// Also the offset between the two: one process edits sentences 0 to 39, the other 40 to 79, so no
// edit replaces another.
constexpr int kConcurrentEdits = 40;

// `kConcurrentEdits` sentence edits of one shared clip, from `first` on, each saved at once.
void editSharedClip(int first) {
    const auto clip = makeClip("Shared", std::nullopt);
    TranscriptionStore store;
    for (int i = first; i < first + kConcurrentEdits; ++i) {
        // The start i gives every edit its own sentence key, so a lost save shows up as a missing
        // entry.
        store.setSentenceEdit(Words{{std::to_string(i), float(i), float(i) + 1}}, clip, float(i));
    }
}

// Two processes on one folder, each holding the store it loaded at its start: neither drops what
// the other saved, whichever of the four maps it changes.
TEST_F(TranscriptionStoreTest, TwoProcessesOnOneFolderKeepEachOthersChanges) {
    const auto& clips = fiveClips();
    // Loaded before the second process starts, so its copy is out of date by the time of its later
    // changes.
    TranscriptionStore first;
    first.setSentenceEdit(Words{{"AAA", 0, 1}}, clips[0], 0);
    // Waits for the second process to end; this test is about stale copies, not about overlapping
    // writes.
    ASSERT_TRUE(testing::endedWell(startSecondProcess("each map")));
    // The second process edited another sentence of this same clip, so keeping whole clips apart
    // is not enough: the edits must be merged by sentence.
    first.setSentenceEdit(Words{{"DDD", 5, 6}}, clips[2], 5);
    first.setWords({{"five", 0, 1}}, clips[4]);
    // The second process has set break 2 here. Toggled on the stale copy, the result would be {1};
    // on the saved state it is {1, 2}.
    first.toggleCaptionBreak(1, clips[3], 0);
    first.setSRTCues({{0, 1, "First"}}, clips[2]);
    // The first process now sees what the second saved, too.
    EXPECT_EQ(first.sentenceEdit(clips[2], 0), (Words{{"CCC", 0, 1}}));
    EXPECT_EQ(first.words(clips[1]), (Words{{"two", 0, 1}}));

    const TranscriptionStore after;
    EXPECT_EQ(after.sentenceEdit(clips[0], 0), (Words{{"AAA", 0, 1}}));
    EXPECT_FALSE(after.sentenceEdit(clips[1], 0));  // the second process's new words took it
    EXPECT_EQ(after.sentenceEdit(clips[2], 0), (Words{{"CCC", 0, 1}}));
    EXPECT_EQ(after.sentenceEdit(clips[2], 5), (Words{{"DDD", 5, 6}}));
    EXPECT_EQ(after.words(clips[4]), (Words{{"five", 0, 1}}));
    EXPECT_EQ(after.words(clips[1]), (Words{{"two", 0, 1}}));
    EXPECT_EQ(after.captionBreaksFor(clips[3], 0), (std::vector<std::int64_t>{1, 2}));
    // Both must be present before the next line looks into one of them.
    ASSERT_TRUE(after.srtCues(clips[2]) && after.srtCues(clips[3]));
    EXPECT_EQ(after.srtCues(clips[3])->front().text, "Second");
}

// Changes made at the same moment by two processes are all kept: each is made under the lock.
TEST_F(TranscriptionStoreTest, ConcurrentChangesOfTwoProcessesAreAllKept) {
    const auto clip = makeClip("Shared", std::nullopt);
    const pid_t other = startSecondProcess("shared clip");
    // Without a running process the wait below would last until its deadline.
    ASSERT_GT(other, 0);
    // This process starts editing once the other has begun, so the two edit at the same time.
    const auto key = TranscriptionStore::ClipKey::of(clip);
    // Bounds the wait, so a second process that fails before its first edit cannot hang the test.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Each round builds a new store, because the files are read at construction and the other
    // process's first edit has to be seen.
    while (TranscriptionStore().sentenceEdits.count(key) == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    editSharedClip(0);
    // The count is right once the other process has ended, not before.
    ASSERT_TRUE(testing::endedWell(other));
    const TranscriptionStore after;
    ASSERT_EQ(after.sentenceEdits.count(key), 1u);
    // 40 edits from each side, 80 in all; a save based on an old copy would lose some.
    EXPECT_EQ(after.sentenceEdits.at(key).size(), std::size_t(2 * kConcurrentEdits));
}

// Only run as the second process of the two tests above (startSecondProcess).
TEST(SecondProcess, MakesItsChanges) {
    const char* changes = std::getenv(kSecondProcessChanges);
    // In an ordinary run of all tests the variable is not set, and the test steps aside.
    if (changes == nullptr) {
        GTEST_SKIP() << "runs only as a process of its own, started by another test";
    }
    // Set before a store is built below, so that it opens the folder of the starting test.
    const ScopedEnvironment data{"XDG_DATA_HOME", std::getenv(kSecondProcessFolder)};
    if (std::string(changes) == "shared clip") {
        editSharedClip(kConcurrentEdits);
        return;
    }
    // An unknown name fails here, and the starting test learns of it from how this process ended.
    ASSERT_EQ(std::string(changes), "each map");
    const auto& clips = fiveClips();
    TranscriptionStore second;
    second.setSentenceEdit(Words{{"BBB", 0, 1}}, clips[1], 0);
    second.setSentenceEdit(Words{{"CCC", 0, 1}}, clips[2], 0);
    // Comes after the edit of the same clip on purpose: the new words drop "BBB", while "CCC"
    // stays because its clip gets no words.
    second.setWords({{"two", 0, 1}}, clips[1]);
    second.toggleCaptionBreak(2, clips[3], 0);
    second.setSRTCues({{0, 1, "Second"}}, clips[3]);
}

TEST_F(TranscriptionStoreTest, UnreadableFilesLoadEmptyAndCorruptOnesAreKeptAside) {
    // A key object without the value that should follow it: valid JSON, but one element where
    // pairs are needed.
    write(TranscriptionStore::kWordsFile, R"([{"sourceName":"a","sourceStart":0,"sourceDuration":1,"timelineStart":0}])");
    write(TranscriptionStore::kSRTFile, "not json");
    // Capturing starts before the store is built, since the messages come while it loads.
    ConsoleCapture console;
    TranscriptionStore store;
    EXPECT_TRUE(store.entries.empty());  // odd length
    EXPECT_TRUE(store.srtCueStore.empty());
    ASSERT_EQ(console.lines().size(), 2u);
    EXPECT_THAT(console.lines()[0], ::testing::StartsWith("[TranscriptionStore] transcription_store.json could not "
                                                          "be read; kept it as transcription_store.json.corrupt-"));
    // The file was moved aside, not copied, so its old name is free for the next save.
    EXPECT_FALSE(std::filesystem::exists(file(TranscriptionStore::kWordsFile)));
    int keptAside = 0;
    // The empty name leaves a path ending in a separator, and its parent is the data folder
    // itself.
    for (const auto& entry : std::filesystem::directory_iterator(file("").parent_path())) {
        if (entry.path().filename().string().find(".corrupt-") != std::string::npos) {
            std::ifstream stream(entry.path());
            std::stringstream text;
            text << stream.rdbuf();
            // The file kept aside holds the text as it was written, so its content can still be
            // recovered.
            EXPECT_TRUE(text.str() == "not json" || text.str().rfind("[{", 0) == 0);
            ++keptAside;
        }
    }
    EXPECT_EQ(keptAside, 2);

    // A repeated key keeps its last value.
    write(TranscriptionStore::kWordsFile,
          R"([{"sourceName":"a","sourceStart":0,"sourceDuration":1,"timelineStart":0},[{"word":"x","start":0,"end":1}],)"
          R"({"sourceName":"a","sourceStart":0,"sourceDuration":1,"timelineStart":0},[{"word":"y","start":0,"end":1}]])");
    // The two pairs have the same key, so they make one entry, with the words of the later pair.
    TranscriptionStore reloaded;
    ASSERT_EQ(reloaded.entries.size(), 1u);
    EXPECT_EQ(reloaded.entries.begin()->second, (Words{{"y", 0, 1}}));
}

TEST_F(TranscriptionStoreTest, AlignWordsKeepsMatchedTimesAndSpreadsNewWords) {
    const Words helloWorld{{"Hello", 0.0f, 0.4f}, {"world", 0.5f, 0.9f}};
    // Matched words take the new spelling and the old times. "brave" and "new" have no match and
    // share the gap from 0.4 to 0.5, which gives each 0.05 s.
    const auto aligned = TranscriptionStore::alignWords("Hello, brave new world!", helloWorld);
    ASSERT_EQ(aligned.size(), 4u);
    EXPECT_EQ(aligned[0], (StoredWord{"Hello,", 0.0f, 0.4f}));
    EXPECT_EQ(aligned[1].word, "brave");
    EXPECT_FLOAT_EQ(aligned[1].start, 0.4f);
    EXPECT_FLOAT_EQ(aligned[1].end, 0.45f);
    EXPECT_FLOAT_EQ(aligned[2].start, 0.45f);
    EXPECT_FLOAT_EQ(aligned[2].end, 0.5f);
    EXPECT_EQ(aligned[3], (StoredWord{"world!", 0.5f, 0.9f}));

    const Words ab{{"a", 0, 1}, {"b", 2, 3}};
    // Matches must keep the order of the old words: once "b" is matched, "a" cannot go back, so it
    // is placed after it at 3 with no length.
    EXPECT_EQ(TranscriptionStore::alignWords("b a", ab), (Words{{"b", 2, 3}, {"a", 3, 3}}));
    // With no match at all the words share the whole span, 3 s / 2 = 1.5 s each, and the double
    // space adds no empty word.
    EXPECT_EQ(TranscriptionStore::alignWords("x  y", ab), (Words{{"x", 0, 1.5f}, {"y", 1.5f, 3}}));
    EXPECT_EQ(TranscriptionStore::alignWords("   ", ab), Words{});
    // "x" and "y" lie outside the matched words, where no time is left, so they get zero length at
    // 0 and at 3.
    EXPECT_EQ(TranscriptionStore::alignWords("x a b y", ab), (Words{{"x", 0, 0}, {"a", 0, 1}, {"b", 2, 3}, {"y", 3, 3}}));
    // Tabs do not split; case and outer punctuation do not block a match, inner punctuation stays.
    EXPECT_EQ(TranscriptionStore::alignWords("DON'T\tgo", Words{{"don't\tgo", 1, 2}}),
              (Words{{"DON'T\tgo", 1, 2}}));
}

}  // namespace
}  // namespace vantrel
