/*
 * Checks the path from prepared audio segments to words on clips. The first tests cover the plain
 * steps, joining tokens into words and moving words from segment time to source time, with exact
 * numbers. The others run the three engines on tiny random-weight models, where the words
 * themselves cannot be predicted, so they check the order of progress reports, the time bounds,
 * the handling of terms, cancellation and which models stay loaded.
 */
#include "Vantrel_Quen_FCP/Transcription/AudioTranscriber.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <mutex>

#include "Platform/Foundation/TaskCancellation.hpp"
#include "Platform/Speech/SpeechToolkitModels.hpp"
#include "Vantrel_Quen_FCP/SpeechModels/AudioModelManager.hpp"
#include "Vantrel_Quen_FCP/Media/TranscriptionError.hpp"
#include "tests/Platform/Media/MediaFixtures.hpp"
#include "tests/Support/TemporaryFolder.hpp"
#include "Platform/Speech/RandomWeightModels.hpp"
#include "tests/Vantrel_Quen_FCP/ConsoleCapture.hpp"

namespace vantrel {
namespace {

using Phase = AudioTranscriber::Phase;
using Progress = AudioTranscriber::Progress;
using Text = AudioTranscriber::TimedText;
using testing::ConsoleCapture;

TEST(AudioTranscriberRecords, PhasesReadBackFromTheirTexts) {
    for (const auto& [phase, text] : std::vector<std::pair<Phase, std::string>>{
             {Phase::preparingAudio, "Preparing audio"},
             {Phase::loadingModel, "Loading model"},
             {Phase::detectingLanguage, "Detecting language"},
             {Phase::transcribing, "Transcribing"},
             {Phase::refiningTerms, "Refining with terms"}}) {
        EXPECT_EQ(AudioTranscriber::rawValue(phase), text);
        EXPECT_EQ(AudioTranscriber::phase(text), phase);
    }
    // The match is case-sensitive.
    EXPECT_EQ(AudioTranscriber::phase("transcribing"), std::nullopt);
}

TEST(AudioTranscriberMapping, TokensJoinIntoWords) {
    // A leading space opens a new word, and a token without one is added to the word before it,
    // moving its end: "Hello" starts with " Hel" at 0.0 and ends with "lo" at 0.4.
    const auto words = AudioTranscriber::mergeTokens(
        {{" Hel", 0.0, 0.2, 1}, {"lo", 0.2, 0.4, 1}, {" world", 0.5, 0.9, 1}, {" ", 1.0, 1.1, 1}, {"\n", 1.1, 1.2, 1}});
    // A space token starts a word that stays empty and is dropped; "world" ends where the next began.
    EXPECT_EQ(words, (std::vector<ParakeetWord>{{"Hello", 0.0, 0.4}, {"world", 0.5, 0.9}}));
    // A first token without a space starts the first word; no tokens give no words.
    EXPECT_EQ(AudioTranscriber::mergeTokens({{"ab", 0.1, 0.2, 1}, {" c", 0.3, 0.4, 1}}),
              (std::vector<ParakeetWord>{{"ab", 0.1, 0.2}, {"c", 0.3, 0.4}}));
    EXPECT_TRUE(AudioTranscriber::mergeTokens({}).empty());
}

AudioPreparer::ClipMapping mapping(std::int64_t index, double start, double duration) {
    AudioPreparer::ClipMapping m;
    m.clipIndex = index;
    m.clipSourceStart = start;
    m.clipSourceDuration = duration;
    return m;
}

TEST(AudioTranscriberMapping, WordsGoToClipsInSourceTime) {
    // Segment file time w is source time w − 1.0 + 10.0.
    AudioPreparer::PreparedSegment segment;
    segment.range = {10.0, 20.0};
    segment.paddingDuration = 1.0;
    segment.clipMappings = {mapping(4, 10.0, 5.0), mapping(7, 14.0, 3.0)};
    // A word belongs to a clip when its start lies from 0.05 before the clip's start up to, but
    // not including, 0.05 after its end. Clip 4 covers 10 to 15 in the source and clip 7 covers 14
    // to 17, so a word can go to both.
    const std::vector<Text> words = {
        {"before", 0.94, 0.99},  // source 9.94: just outside clip 4's start − 0.05
        {"edge", 0.95, 1.2},     // source 9.95: exactly start − 0.05 belongs
        {"short", 2.0, 2.01},    // ends within 0.05 s: end + 0.05
        {"both", 5.5, 5.9},      // source 14.5: in the overlap of both clips
        {"long", 5.95, 8.0},     // source 14.95: end cut to clip 4's end (15.0)
        {"late", 6.03, 6.4},     // source 15.03: after clip 4's end but within 0.05 s: at its end
        {"at", 6.05, 6.1},       // source 15.05 = clip 4's end + 0.05: not clip 4's
    };
    // Must exist before the calls whose console lines are read at the end.
    ConsoleCapture console;
    const auto results = AudioTranscriber::mapToClips(words, segment);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].clipIndex, 4);
    std::vector<std::string> first;
    for (const auto& w : results[0].words) {
        first.push_back(w.word);
    }
    EXPECT_EQ(first, (std::vector<std::string>{"edge", "short", "both", "long", "late"}));
    EXPECT_FLOAT_EQ(results[0].words[0].start, 9.95f);
    // "short" runs from 11.0 to 11.01 in the source, which is too brief, so its end moves to
    // 11.06.
    EXPECT_FLOAT_EQ(results[0].words[1].end, float(11.01 + 0.05));
    EXPECT_FLOAT_EQ(results[0].words[3].end, 15.0f);
    EXPECT_FLOAT_EQ(results[0].words[4].start, 15.0f);
    EXPECT_FLOAT_EQ(results[0].words[4].end, 15.0f);
    // "late" starts after clip 4's end, so cutting only its end to 15.0 would turn it round. Its
    // start must be cut too.
    for (const auto& result : results) {
        for (const auto& word : result.words) {
            EXPECT_LE(word.start, word.end) << word.word;
        }
    }
    EXPECT_EQ(results[1].clipIndex, 7);
    // Clip 7 gets "both", "long", "late" and "at": they start at 14.5, 14.95, 15.03 and 15.05,
    // well inside its range.
    ASSERT_EQ(results[1].words.size(), 4u);
    EXPECT_EQ(results[1].words[0].word, "both");
    EXPECT_EQ(results[1].words[3].word, "at");

    AudioPreparer::PreparedSegment empty = segment;
    empty.clipMappings = {mapping(2, 30.0, 2.5)};
    const auto none = AudioTranscriber::mapToClips(words, empty);
    // A clip without words still gets its result, so the caller can tell an empty clip from one
    // that was not handled.
    ASSERT_EQ(none.size(), 1u);
    EXPECT_TRUE(none[0].words.empty());
    EXPECT_EQ(console.lines().back(), "[Transcriber] clip 2: 0 words matched (source 30.0\u201332.5)");
}

// The real engines on tiny random-weight models in the places the model manager names, fed a tone.
class AudioTranscriberEngines : public ::testing::Test {
protected:
    void SetUp() override {
        // The check comes before any audio is written, and a skip in SetUp keeps the test body
        // from running.
        if (AudioModelManager::currentProcessorFamily() != AudioModelManager::ProcessorFamily::intel) {
            GTEST_SKIP() << "the whisper.cpp catalogue is the x86-64 one";
        }
        for (int i = 0; i < 2; ++i) {
            const auto file = folder_ / ("segment" + std::to_string(i) + ".wav");
            // Two seconds of mono sound at 16 kHz: one second of padding and the one second of the
            // range. Segment 1 thus covers source time 5.0 to 6.0, and its clip has the same
            // range.
            testing::writeWav(file, {16000, 1}, 16000 * 2,
                              [](std::uint32_t, std::int64_t f) { return testing::sine(300.0, 16000.0, f, 0.3); });
            AudioPreparer::PreparedSegment segment;
            segment.tempFileURL = file;
            segment.range = {5.0 * i, 5.0 * i + 1.0};
            segment.paddingDuration = 1.0;
            segment.clipMappings = {mapping(i, 5.0 * i, 1.0)};
            segments_.push_back(segment);
        }
    }

    std::vector<Progress> run(const std::function<std::vector<AudioTranscriber::ClipResult>(
                                  const AudioTranscriber::ProgressCallback&)>& call) {
        std::vector<Progress> reports;
        std::mutex lock;
        results_ = call([&](const Progress& p) {
            // The lock keeps the list whole if an engine reports from a thread of its own.
            std::lock_guard guard(lock);
            reports.push_back(p);
        });
        return reports;
    }

    testing::TemporaryFolder folder_;
    // Points the data folder into the temporary one before a test asks for a model's place, so the
    // tiny models do not mix with installed ones. It needs folder_ and must be declared after it.
    testing::ScopedEnvironment data_{"XDG_DATA_HOME", (folder_ / "data").string()};
    std::vector<AudioPreparer::PreparedSegment> segments_;
    std::vector<AudioTranscriber::ClipResult> results_;
};

TEST_F(AudioTranscriberEngines, WhisperCppRunsEverySegmentWithItsPhases) {
    const auto file = *AudioModelManager::modelURL("ggml-tiny-q5_1");
    std::filesystem::create_directories(file.parent_path());
    writeTinyWhisperModel(file);

    AudioTranscriber transcriber;
    ConsoleCapture console;
    const auto reports = run([&](const auto& progress) {
        // The language is left open, which is what brings in the detecting phase.
        return transcriber.transcribeWhisperCpp(segments_, "ggml-tiny-q5_1", std::nullopt, false, {"Vantrel", "Quen"},
                                                progress);
    });
    ASSERT_EQ(results_.size(), 2u);
    EXPECT_EQ(results_[1].clipIndex, 1);
    for (const auto& clip : results_) {
        for (const auto& word : clip.words) {
            // The bounds follow from the mapping to clips: for clip 1, a start from 4.95 and an
            // end up to 6.0.
            EXPECT_GE(word.start, float(clip.clipIndex * 5.0 - 0.05));
            EXPECT_LE(word.end, float(clip.clipIndex * 5.0 + 1.0));
        }
    }
    EXPECT_EQ(transcriber.installedPrompt(), "Vantrel, Quen");
    // The numbers are the finished segments, the total and the progress within the current
    // segment. The last report therefore reads 2 of 2 with progress 0.
    EXPECT_EQ(reports.front(), (Progress{Phase::loadingModel, 0, 2, 0}));
    EXPECT_EQ(reports[1], (Progress{Phase::detectingLanguage, 0, 2, 0}));
    EXPECT_EQ(reports.back(), (Progress{Phase::transcribing, 2, 2, 0}));
    // Without a language, reports of a segment say "detecting" until 5 % and never go back.
    for (std::int64_t segment = 0; segment < 2; ++segment) {
        bool started = false;
        for (const auto& p : reports) {
            if (p.completedSegments != segment || p.phase == Phase::loadingModel) {
                continue;
            }
            if (p.phase == Phase::transcribing) {
                // transcribing (i of n, 0) is also the report that closes segment i − 1
                started = started || p.segmentProgress > 0;
            } else {
                EXPECT_FALSE(started);
                EXPECT_LT(p.segmentProgress, 0.05);
            }
        }
        // Without this, a run that never left the detecting phase would pass the loop.
        EXPECT_TRUE(started);
    }
    ASSERT_GE(console.lines().size(), 2u);
    EXPECT_TRUE(console.lines()[0].starts_with("[Transcriber] segment 0: "));
    EXPECT_TRUE(console.lines()[0].ends_with(" cleaned, range 0.0\u20131.0")) << console.lines()[0];

    // The kept context serves the next call; no terms clear the prompt.
    EXPECT_EQ(transcriber.loadedModels(), std::vector<std::string>{"ggml-tiny-q5_1"});
    // With no segments nothing is transcribed, but the call still applies its terms, so the old
    // prompt must not leak into later runs.
    run([&](const auto& progress) {
        return transcriber.transcribeWhisperCpp({}, "ggml-tiny-q5_1", "ja", false, {}, progress);
    });
    EXPECT_TRUE(results_.empty());
    EXPECT_EQ(transcriber.installedPrompt(), std::nullopt);
    transcriber.unloadModels();
    EXPECT_TRUE(transcriber.loadedModels().empty());
}

TEST_F(AudioTranscriberEngines, CancellationAndUnloadingDuringARun) {
    const auto file = *AudioModelManager::modelURL("ggml-tiny-q5_1");
    std::filesystem::create_directories(file.parent_path());
    writeTinyWhisperModel(file);
    AudioTranscriber transcriber;

    std::stop_source stop;
    EXPECT_THROW(transcriber.transcribeWhisperCpp(segments_, "ggml-tiny-q5_1", "en", false, {"Term"},
                                                  [&](const Progress& p) {
                                                      if (p.phase == Phase::transcribing) {
                                                          // The stop is asked for from inside the run, once
                                                          // the model is loaded, so the engine itself has to
                                                          // notice the token and leave with CancellationError.
                                                          stop.request_stop();
                                                      }
                                                  },
                                                  stop.get_token()),
                 CancellationError);

    // An unloading while a run loads its engine: the run finishes with it, but the engine is not
    // kept for a later run.
    transcriber.unloadModels();
    // The engine was unloaded just before, so this run has to load it again and its loading report
    // is certain to come.
    const auto reports = run([&](const auto& progress) {
        return transcriber.transcribeWhisperCpp(segments_, "ggml-tiny-q5_1", "en", false, {"Term"},
                                                [&](const Progress& p) {
                                                    if (p.phase == Phase::loadingModel) {
                                                        // Calls back into the transcriber in the middle of
                                                        // its own run, so a report must not be sent while
                                                        // holding a lock that unloadModels needs.
                                                        transcriber.unloadModels();
                                                    }
                                                    progress(p);
                                                });
    });
    EXPECT_EQ(results_.size(), 2u);
    EXPECT_TRUE(transcriber.loadedModels().empty());
    // With the language given as "en", transcribing follows loading directly.
    EXPECT_EQ(reports[1], (Progress{Phase::transcribing, 0, 2, 0}));
}

TEST_F(AudioTranscriberEngines, WhisperRecogniserBoostsTermTokens) {
    const auto folder = AudioModelManager::coreMLModelFolder("openai_whisper-tiny");
    std::filesystem::create_directories(folder);
    // The recogniser's model lies as a file inside the folder named after the variant, unlike the
    // single file of the whisper.cpp test.
    writeTinyWhisperModel(folder / "ggml-tiny.bin");

    // Random weights never pass the recogniser's quality thresholds, so every window runs all its
    // temperature fallbacks: one segment is enough.
    const std::vector<AudioPreparer::PreparedSegment> one(segments_.begin(), segments_.begin() + 1);
    AudioTranscriber transcriber;
    EXPECT_TRUE(transcriber.boostTokenIDs({"abc"}).empty());  // no recogniser, no boosting
    const auto reports = run([&](const auto& progress) {
        return transcriber.transcribeCoreMLWhisper(one, "openai_whisper-tiny", "en", false, {"ab", "ab"}, progress);
    });
    EXPECT_EQ(results_.size(), 1u);
    // The recogniser is kept after the run, so its tokens can still be asked for.
    const auto ids = transcriber.boostTokenIDs({"ab"});
    ASSERT_FALSE(ids.empty());
    const auto filter = transcriber.installedTermFilter();
    ASSERT_NE(filter, nullptr);
    // The term was passed twice and is not reduced to one, so its tokens appear twice in the
    // filter.
    EXPECT_EQ(filter->tokenIndexes().size(), 2 * ids.size());  // a shared token is boosted twice
    for (const auto& p : reports) {
        // Progress within a segment stops at 0.99. Its completion is told by the count of finished
        // segments going up, with the progress back at 0.
        EXPECT_LE(p.segmentProgress, 0.99);
        EXPECT_NE(p.phase, Phase::detectingLanguage);
    }
    EXPECT_EQ(reports.back(), (Progress{Phase::transcribing, 1, 1, 0}));

    run([&](const auto& progress) {
        return transcriber.transcribeCoreMLWhisper({}, "openai_whisper-tiny", "en", false, {}, progress);
    });
    // A run without terms must remove the filter of the run before, or its boosts would carry on.
    EXPECT_EQ(transcriber.installedTermFilter(), nullptr);
}

TEST_F(AudioTranscriberEngines, ParakeetRunsAndRefinesWithTerms) {
    using SpeechToolkitModels::TransducerVersion;
    const auto folder = SpeechToolkitModels::defaultModelsFolder(TransducerVersion::v3);
    std::filesystem::create_directories(folder);
    writeTinyParakeetModel(folder / SpeechToolkitModels::transducerModelFileName(TransducerVersion::v3));

    AudioTranscriber transcriber;
    // Runs first without terms, so the checks below show that term spotting is set up on demand
    // and not with the model.
    auto reports = run([&](const auto& progress) {
        return transcriber.transcribeParakeet(segments_, "parakeet-tdt-0.6b-v3", "ja", {}, progress);
    });
    ASSERT_EQ(results_.size(), 2u);
    // No terms: no refinement and no report of it.
    EXPECT_FALSE(transcriber.hasParakeetTermSpotting());
    for (const auto& p : reports) {
        EXPECT_NE(p.phase, Phase::refiningTerms);
        EXPECT_LE(p.segmentProgress, 0.99);
    }

    // The terms engine comes with the transducer: no CTC model is needed for the refinement.
    reports = run([&](const auto& progress) {
        return transcriber.transcribeParakeet(segments_, "parakeet-tdt-0.6b-v3", "en", {"cde"}, progress);
    });
    EXPECT_TRUE(transcriber.hasParakeetTermSpotting());
    EXPECT_FALSE(std::filesystem::exists(SpeechToolkitModels::defaultCtcCacheFolder()));
    // Refinement is reported while its segment is still open: for the second segment one is
    // finished, and the progress stands at its cap of 0.99.
    EXPECT_NE(std::find(reports.begin(), reports.end(), Progress{Phase::refiningTerms, 1, 2, 0.99}), reports.end());
    EXPECT_EQ(reports.back(), (Progress{Phase::transcribing, 2, 2, 0}));

    try {
        transcriber.transcribeParakeet(segments_, "parakeet-x", std::nullopt, {}, [](const Progress&) {});
        // Reached only if no exception came. One of another type is not caught here and fails the
        // test as well.
        ADD_FAILURE() << "ran";
    } catch (const TranscriptionError& e) {
        EXPECT_EQ(e.domain(), "AudioTranscriber");
        EXPECT_EQ(e.code(), 4);
        EXPECT_STREQ(e.what(), "Unknown Parakeet variant: parakeet-x");
    }
}

}  // namespace
}  // namespace vantrel
