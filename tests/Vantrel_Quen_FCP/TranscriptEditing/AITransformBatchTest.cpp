/*
 * Checks how a batch turns the cues or sentences of clips into items, sends their texts to a
 * provider, and writes the kept rewrites to the store as sentence edits. A scripted provider
 * blocks its requests until the test releases them, so the tests decide when answers come and can
 * count requests in flight. Results are awaited by running the main queue, while the provider's
 * own waits block the test thread. The later tests go through the model, which holds the batch
 * from start until it is applied or dismissed.
 */
#include "Vantrel_Quen_FCP/TranscriptEditing/AITransformBatch.hpp"

#include <gtest/gtest.h>

#include "Platform/Foundation/DispatchQueue.hpp"
#include "Platform/Foundation/NotificationCenter.hpp"
#include "Vantrel_Quen_FCP/Model/AudioModel.hpp"
#include "Vantrel_Quen_FCP/TranscriptEditing/AITransformStart.hpp"
#include "Vantrel_Quen_FCP/Transcription/TranscriptRows.hpp"
#include "Vantrel_Quen_FCP/Transcription/TranscriptionStore.hpp"
#include "tests/Support/TemporaryFolder.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>

namespace vantrel {
namespace {

using FCPXMLParser::AudioClip;
using testing::ScopedEnvironment;
using testing::TemporaryFolder;
using Words = std::vector<StoredWord>;
using namespace std::chrono_literals;

// A provider whose answers the test releases one by one: it records every text it was asked to
// rewrite and how many requests were in flight at once.
class ScriptedProvider {
public:
    // The returned function keeps a pointer to this provider, so the provider has to outlive the
    // requests that use it.
    AITransformBatch::Transform transform() {
        return [this](const std::string& instruction, const std::string& text, std::stop_token stop) {
            std::unique_lock lock(mutex_);
            asked_.push_back(text);
            maxInFlight_ = std::max(maxInFlight_, ++inFlight_);
            changed_.notify_all();
            // Releases are remembered, so a text released before it is asked for passes straight
            // through. A stop request does not notify this condition variable: a waiting request
            // sees the stop only when something else wakes it, such as a release.
            changed_.wait(lock, [&] { return released_.count(text) > 0 || stop.stop_requested(); });
            --inFlight_;
            changed_.notify_all();
            // A released text still gets its answer after a stop, which lets a test deliver an
            // answer to a batch that is already cancelled.
            if (stop.stop_requested() && released_.count(text) == 0) {
                throw std::runtime_error("stopped");
            }
            // The exception's message is what the failed item later shows as its error.
            if (text.find("fail") != std::string::npos) {
                throw std::runtime_error("Missing API key");
            }
            // An instruction other than "upper" returns the text unchanged.
            return instruction == "upper" ? "REWRITTEN " + text : text;
        };
    }
    void release(const std::string& text) {
        std::lock_guard lock(mutex_);
        released_.insert(text);
        changed_.notify_all();
    }
    // Returns once at least `count` texts have arrived, or false after 5 s. It does not show that
    // no further request will follow.
    bool waitForAsked(std::size_t count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 5s, [&] { return asked_.size() >= count; });
    }
    // Also true before the first request arrives, so wait for the expected requests first.
    bool waitUntilIdle() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 5s, [&] { return inFlight_ == 0; });
    }
    std::vector<std::string> asked() {
        std::lock_guard lock(mutex_);
        return asked_;
    }
    int maxInFlight() {
        std::lock_guard lock(mutex_);
        return maxInFlight_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> asked_;
    std::set<std::string> released_;
    int inFlight_ = 0;
    int maxInFlight_ = 0;
};

class AITransformBatchTest : public ::testing::Test {
protected:
    // Item times count from sourceStart, not from the timeline start of 100: a cue at 1 s in a
    // clip with sourceStart 5 gives words from 6 s.
    static AudioClip clip(const std::string& name, double sourceStart = 0) {
        AudioClip clip;
        clip.name = name;
        clip.url = "file:///media/" + name + ".wav";
        clip.start = 100;
        clip.end = 200;
        clip.sourceStart = sourceStart;
        clip.sourceDuration = 100;
        return clip;
    }
    // Sentences 2 s apart, so each word is a sentence of its own.
    void storeSentences(const AudioClip& clip, int count, const std::string& prefix = "s") {
        std::vector<TranscriptionStore::WordResult> words;
        for (int i = 0; i < count; ++i) {
            // Word i runs from 3i to 3i + 1 seconds, so s3 lies at 9 to 10. Those start times are
            // also the keys by which sentence edits are looked up.
            words.push_back({prefix + std::to_string(i), float(i * 3), float(i * 3 + 1)});
        }
        store.setWords(words, clip);
    }
    // Runs the main queue while it waits; a plain blocking wait here would keep work queued there
    // from being done.
    bool runUntil(const std::function<bool()>& done) { return runMainQueueUntil(done, 5s); }

    // Declaration order matters: the folder exists before the variable points to it, and the
    // variable is set before the store is constructed.
    TemporaryFolder folder;
    ScopedEnvironment data{"XDG_DATA_HOME", folder.path().string()};
    TranscriptionStore store;
};

TEST_F(AITransformBatchTest, ItemsComeFromCuesOrSentencesInClipOrder) {
    const auto cued = clip("Cued", 5);
    const auto spoken = clip("Spoken");
    const auto emptyCues = clip("EmptyCues");
    storeSentences(spoken, 2);
    store.setWords({{"ignored", 0, 1}}, cued);
    // Cues win over the transcribed words of the same clip. The second cue is blank once its
    // whitespace is collapsed and gives no item.
    store.setSRTCues({{1, 2, "three  spaced\nwords"}, {3, 4, " \n "}}, cued);
    store.setWords({{"ignored", 0, 1}}, emptyCues);
    // An empty cue list still counts as having cues, so this clip's word is not used instead. With
    // one cue, two sentences and a clip without any text, three items remain.
    store.setSRTCues({}, emptyCues);
    store.setSentenceEdit(Words{{"edited", 0, 1}}, spoken, 0);

    const AITransformBatch batch("tidy", {{0, cued}, {1, spoken}, {2, emptyCues}, {3, clip("Nothing")}}, store);
    const auto& items = batch.items.get();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_TRUE(items[0].isFromSRT);
    EXPECT_EQ(items[0].originalText, "three spaced words");
    // The cue's second is shared by characters, as its text would be read out.
    const float second = float(6.0 + 6.0 / 18.0), third = float(6.0 + 13.0 / 18.0);
    // "three spaced words" has 18 characters. "spaced" starts after 6 of them and "words" after
    // 13, spaces included, which gives the two inner boundaries.
    EXPECT_EQ(items[0].originalWords, (Words{{"three", 6, second}, {"spaced", second, third}, {"words", third, 7}}));
    EXPECT_EQ(items[0].sentenceStart, 6.0f);
    EXPECT_EQ(items[1].clipIndex, 1);
    EXPECT_EQ(items[1].originalText, "s0");  // the transcribed form, not the stored edit
    EXPECT_FALSE(items[1].isFromSRT);
    EXPECT_TRUE(items[2].include);
    // A batch counts as running from its construction, before run() is called.
    EXPECT_TRUE(batch.isRunning.get());
}

TEST_F(AITransformBatchTest, FiveRequestsAtOnceAndEachAnswerFillsItsItem) {
    const auto spoken = clip("Spoken");
    storeSentences(spoken, 12);
    ScriptedProvider provider;
    auto batch = std::make_shared<AITransformBatch>("upper", std::vector<AITransformBatch::ClipPair>{{0, spoken}}, store);
    batch->run(provider.transform());
    ASSERT_TRUE(provider.waitForAsked(5));
    auto asked = provider.asked();  // started in item order, arriving in any
    std::sort(asked.begin(), asked.end());
    EXPECT_EQ(asked, (std::vector<std::string>{"s0", "s1", "s2", "s3", "s4"}));

    // The sixth starts as soon as any one finishes.
    provider.release("s3");
    // The answer reaches the items through the main queue, so it has to be pumped before the
    // result can be seen.
    ASSERT_TRUE(runUntil([&] { return batch->items.get()[3].resultText.has_value(); }));
    ASSERT_TRUE(provider.waitForAsked(6));
    EXPECT_EQ(provider.asked()[5], "s5");
    EXPECT_EQ(batch->items.get()[3].resultText, "REWRITTEN s3");
    // The added word has no counterpart in the original and gets zero length at 9, where the next
    // word starts; "s3" keeps its own 9 to 10.
    EXPECT_EQ(batch->items.get()[3].alignedWords, (Words{{"REWRITTEN", 9, 9}, {"s3", 9, 10}}));
    EXPECT_TRUE(batch->isRunning.get());

    // Releasing s3 a second time does no harm, and texts not yet asked for will pass without
    // waiting.
    for (int i = 0; i < 12; ++i) {
        provider.release("s" + std::to_string(i));
    }
    ASSERT_TRUE(runUntil([&] { return !batch->isRunning.get(); }));
    // The peak over the whole run, so it also covers the refilling after each answer.
    EXPECT_EQ(provider.maxInFlight(), 5);
    for (const auto& item : batch->items.get()) {
        EXPECT_EQ(item.resultText, "REWRITTEN " + item.originalText);
    }
}

TEST_F(AITransformBatchTest, FailuresMarkOnlyTheirItemAndApplyWritesTheKeptRewrites) {
    const auto spoken = clip("Spoken");
    store.setWords({{"keep", 0, 1}, {"fail", 3, 4}, {"same", 6, 7}, {"dropped", 9, 10}}, spoken);
    store.setSentenceEdit(Words{{"old edit", 6, 7}}, spoken, 6);
    ScriptedProvider provider;
    auto batch = std::make_shared<AITransformBatch>("upper", std::vector<AITransformBatch::ClipPair>{{4, spoken}}, store);
    // Released before the run, so no request has to wait and the batch finishes by itself.
    for (const char* text : {"keep", "fail", "same", "dropped"}) {
        provider.release(text);
    }
    batch->run(provider.transform());
    ASSERT_TRUE(runUntil([&] { return !batch->isRunning.get(); }));
    const auto& failed = batch->items.get()[1];
    EXPECT_EQ(failed.error, "Missing API key");
    EXPECT_FALSE(failed.include);
    EXPECT_FALSE(failed.resultText);
    batch->setInclude(1, true);  // a failed item cannot be ticked
    EXPECT_FALSE(batch->items.get()[1].include);
    // This item has a good rewrite; unticking it is all that keeps it from being written.
    batch->setInclude(3, false);

    // The "same" sentence answers with itself: its earlier edit is removed rather than copied.
    auto items = batch->items.get();
    // The spaces around the word show that the comparison with the original ignores them: " same "
    // still counts as unchanged.
    items[2].resultText = " same ";
    items[2].alignedWords = Words{{"same", 6, 7}};
    batch->items = items;

    int notifications = 0;
    auto& center = NotificationCenter::defaultCenter();
    const NotificationObservation observation(
        center, center.addObserver(AITransformBatch::kAppliedNotification, nullptr,
                                   [&](const Notification&) { ++notifications; }));
    batch->apply(store);
    // Checked without running the main queue: the notification is posted inside apply(), once for
    // the batch and not once per sentence.
    EXPECT_EQ(notifications, 1);
    EXPECT_EQ(store.sentenceEdit(spoken, 0), (Words{{"REWRITTEN", 0, 0}, {"keep", 0, 1}}));
    // The four sentences cover the four outcomes: 0 is rewritten, 3 failed, 6 came back unchanged
    // and loses its old edit, 9 was unticked.
    EXPECT_FALSE(store.sentenceEdit(spoken, 3));
    EXPECT_FALSE(store.sentenceEdit(spoken, 6));
    EXPECT_FALSE(store.sentenceEdit(spoken, 9));

    // Nothing kept: nothing written, the notification all the same.
    for (std::size_t i = 0; i < batch->items.get().size(); ++i) {
        batch->setInclude(i, false);
    }
    // Clears what the first apply() wrote, so an edit found at the end could only come from the
    // second.
    store.setSentenceEdit(std::nullopt, spoken, 0);
    batch->apply(store);
    EXPECT_EQ(notifications, 2);
    EXPECT_TRUE(store.sentenceEdits.empty());
}

TEST_F(AITransformBatchTest, DismissingCancelsTheRemainingRequestsAndWritesNothing) {
    const auto spoken = clip("Spoken");
    storeSentences(spoken, 8);
    AudioModel model;
    model.audioClips = {spoken};
    ScriptedProvider provider;
    const auto batch = AITransformStart::startAITransform(model, "upper", store, provider.transform());
    ASSERT_TRUE(batch);
    EXPECT_EQ(model.aiTransformBatch.get(), batch);
    ASSERT_TRUE(provider.waitForAsked(5));

    // Dismissing takes effect at once: the model lets go of the batch, which is cancelled and no
    // longer running before the main queue gets a turn.
    AITransformStart::dismissAITransform(model);
    EXPECT_FALSE(model.aiTransformBatch.get());
    EXPECT_TRUE(batch->isCancelled());
    EXPECT_FALSE(batch->isRunning.get());
    // Wakes all the waiting requests, which then notice the stop. s0 itself still returns a
    // rewrite, and the batch must discard it.
    provider.release("s0");
    // The running requests are told to stop; their answers and the three unsent ones never come.
    ASSERT_TRUE(provider.waitUntilIdle());
    // Lets any answer already queued for the main thread arrive, so the checks below would catch
    // one that was stored.
    drainMainQueue();
    // Of eight sentences, s5 to s7 were never sent.
    EXPECT_EQ(provider.asked().size(), 5u);
    for (const auto& item : batch->items.get()) {
        EXPECT_FALSE(item.resultText);
        EXPECT_FALSE(item.error);
    }
    EXPECT_TRUE(store.sentenceEdits.empty());
}

TEST_F(AITransformBatchTest, StartTakesTheEditSelectionAndShowsNothingWithoutSentences) {
    AudioModel model;
    model.audioClips = {clip("A"), clip("B"), clip("C")};
    storeSentences(model.audioClips.get()[0], 1, "a");
    storeSentences(model.audioClips.get()[2], 2, "c");
    // -1 and 7 match no clip and are skipped; the others are taken in clip order, 0 before 2.
    model.editSelectedClips = std::set<std::int64_t>{-1, 2, 0, 7};
    ScriptedProvider provider;
    for (const char* text : {"a0", "c0", "c1"}) {
        provider.release(text);
    }
    const auto batch = AITransformStart::startAITransform(model, "upper", store, provider.transform());
    ASSERT_TRUE(batch);
    ASSERT_EQ(batch->clips().size(), 2u);
    EXPECT_EQ(batch->clips()[0].index, 0);
    EXPECT_EQ(batch->clips()[1].index, 2);
    ASSERT_TRUE(runUntil([&] { return !batch->isRunning.get(); }));

    AITransformStart::applyAITransform(model, store);
    EXPECT_FALSE(model.aiTransformBatch.get());
    // "c1" is the second sentence of its clip and starts at 3 s, so its edit is found under 3.
    EXPECT_EQ(store.sentenceEdit(model.audioClips.get()[2], 3), (Words{{"REWRITTEN", 3, 3}, {"c1", 3, 4}}));

    // Clip B has no stored words, so there is nothing to rewrite: no batch is returned and the
    // model shows none.
    model.editSelectedClips = std::set<std::int64_t>{1};
    EXPECT_FALSE(AITransformStart::startAITransform(model, "upper", store, provider.transform()));
    EXPECT_FALSE(model.aiTransformBatch.get());
}

}  // namespace
}  // namespace vantrel
