/*
 * Checks the rendering of a clip to a temporary WAV file and the cache that shares such files
 * between callers. The first tests call the static render and compare its samples with a formula
 * or a known tone. The cache tests go through acquire and release on a renderer of their own,
 * watching the render count, the leases and the files on disk. An acquire adds a lease that
 * protects the file from eviction until it is released. The last test covers the limiter that
 * admits four extractions at a time.
 */
#include "Vantrel_Quen_FCP/Audio/Engine/ProcessedAudioRenderer.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "Platform/Media/AudioFileReader.hpp"
#include "Platform/Media/TemporaryDirectory.hpp"
#include "Vantrel_Quen_FCP/Audio/AudioEngineError.hpp"
#include "tests/Platform/Media/MediaFixtures.hpp"
#include "tests/Support/TemporaryFolder.hpp"

namespace vantrel {
namespace {

using FCPXMLParser::AudioClip;
using testing::ScopedEnvironment;
using testing::TemporaryFolder;

constexpr double kRate = 48000;

// Media written by the test, and a private temporary folder for the rendered files.
class ProcessedAudioRendererTest : public ::testing::Test {
protected:
    // The variable has to point at the private folder before a test body renders anything, so it
    // is set in the constructor.
    ProcessedAudioRendererTest() : tmp_("TMPDIR", temporaryRoot_.path().string()) {}

    std::filesystem::path toneFile(const std::string& name, std::uint32_t channels = 1, double seconds = 5) {
        const auto path = media_ / name;
        // The first channel is 440 Hz at amplitude 0.5 and any other is 1000 Hz at 0.25, so a
        // single sample can tell which channel was rendered.
        testing::writeWav(path, AudioFormat{kRate, channels}, std::int64_t(seconds * kRate),
                          [](std::uint32_t channel, std::int64_t frame) {
                              return testing::sine(channel == 0 ? 440 : 1000, kRate, frame, channel == 0 ? 0.5 : 0.25);
                          });
        return path;
    }

    static AudioClip clipOf(const std::filesystem::path& file, double sourceStart, double sourceDuration) {
        AudioClip clip;
        clip.name = file.filename().string();
        clip.url = "file://" + file.string();
        clip.sourceStart = sourceStart;
        clip.sourceDuration = sourceDuration;
        return clip;
    }

    static AudioPCMBuffer readAll(const std::filesystem::path& file) {
        AudioFileReader reader(file);
        // An empty file still asks for a capacity of one frame, as the length is raised to at
        // least 1.
        auto buffer = AudioPCMBuffer::make(reader.processingFormat(), std::uint64_t(std::max<std::int64_t>(reader.length(), 1)));
        reader.read(*buffer, buffer->frameCapacity());
        // The move has to be written out, because the buffer is reached through a dereference and
        // would otherwise be copied.
        return std::move(*buffer);
    }

    // The order of these members matters: tmp_ is built from temporaryRoot_'s path, so it must be
    // declared after it. On the way out it is destroyed first, before the folder it points to.
    TemporaryFolder temporaryRoot_;
    TemporaryFolder media_;
    ScopedEnvironment tmp_;
};

// Expects x from 0 to 1, the fraction of the fade that has passed.
float easeIn(double x) {
    return float(x * x);
}

TEST_F(ProcessedAudioRendererTest, ClipMixFollowsTheVolumeCurveAndBothFadesSampleBySample) {
    const auto source = toneFile("tone.wav");
    AudioClip clip = clipOf(source, 1.0, 2.0);
    // The curve is placed in source time, so its points fall on the clip's start, middle and end.
    // The fades below count in clip time instead, from the clip's own first frame.
    clip.volumeCurve = std::vector<FCPXMLParser::VolumePoint>{{1.0, 0.0}, {2.0, -6.0}, {3.0, -12.0}};
    clip.fadeIn = FCPXMLParser::FadeSpec{0.5, "easeIn"};
    clip.fadeOut = FCPXMLParser::FadeSpec{0.25, "linear"};

    const TemporaryFileLease rendered = ProcessedAudioRenderer::render(clip);
    EXPECT_EQ(rendered.path().parent_path(), ProcessedAudioRenderer::renderedFileFolder());
    EXPECT_TRUE(rendered.path().filename().string().starts_with("qv_processed_"));
    EXPECT_EQ(rendered.path().extension(), ".wav");
    const AudioPCMBuffer audio = readAll(rendered.path());
    ASSERT_EQ(audio.frameLength(), 96'000u);

    for (std::uint32_t j = 0; j < audio.frameLength(); ++j) {
        const double t = j / kRate;  // clip time
        const double s = 1.0 + t;    // source time
        // The curve is linear in decibels, not in gain: source time 1.5 gives -3 dB and 2.5 gives
        // -9 dB.
        const double dB = s <= 2.0 ? -6.0 * (s - 1.0) : -6.0 - 6.0 * (s - 2.0);
        double gain = std::pow(10.0, dB / 20.0);
        // The fades multiply the curve's gain. At 0.25 s the ease-in is at x = 0.5 and contributes
        // 0.25.
        if (t < 0.5) {
            gain *= easeIn(t / 0.5);
        }
        // The fade-out covers the last quarter second and falls in a straight line: at 1.875 s the
        // factor is 0.125 / 0.25 = 0.5.
        if (t > 2.0 - 0.25) {
            gain *= (2.0 - t) / 0.25;
        }
        // The clip starts one second into the file, so its frame j is the tone's frame 48,000 + j.
        const double expected = testing::sine(440, kRate, std::int64_t(kRate) + j) * gain;
        ASSERT_NEAR(audio.channelData(0)[j], expected, 2e-6) << "frame " << j;
    }
}

TEST_F(ProcessedAudioRendererTest, RendersExactlyTheClipsRangeOnEachRoute) {
    const auto mono = toneFile("mono.wav");
    const auto stereo = toneFile("stereo.wav", 2);
    const auto movie = media_ / "movie.MOV";
    ASSERT_TRUE(testing::encodeWithFFmpeg(stereo, movie, {"-c:a", "pcm_s24le"}));

    struct Case {
        const char* name;
        std::filesystem::path file;
        double start;
        double duration;
        std::optional<std::vector<std::int64_t>> channels;
        std::uint32_t expectedFrames;
        std::uint32_t expectedChannels;
    };
    // Frame counts are the duration times 48,000, cut at the end of the five-second file: three
    // seconds from 4.0 leave just one. The direct route keeps the channels, whereas a chosen
    // channel and the video container both come out mono.
    const Case cases[] = {
        {"direct, inside the file", mono, 0.5, 1.25, std::nullopt, 60'000, 1},
        {"direct, past the end", mono, 4.0, 3.0, std::nullopt, 48'000, 1},
        {"direct keeps every channel", stereo, 1.0, 1.0, std::nullopt, 48'000, 2},
        {"empty channel list reads directly", stereo, 1.0, 1.0, std::vector<std::int64_t>{}, 48'000, 2},
        {"chosen channel goes through extraction", stereo, 1.0, 1.0, std::vector<std::int64_t>{2}, 48'000, 1},
        {"video container in capitals", movie, 2.0, 0.5, std::nullopt, 24'000, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AudioClip clip = clipOf(c.file, c.start, c.duration);
        clip.sourceChannels = c.channels;
        const TemporaryFileLease rendered = ProcessedAudioRenderer::render(clip);
        const AudioPCMBuffer audio = readAll(rendered.path());
        EXPECT_EQ(audio.frameLength(), c.expectedFrames);
        EXPECT_EQ(audio.format().channelCount, c.expectedChannels);
        const std::int64_t first = std::int64_t(c.start * kRate);
        if (c.channels && !c.channels->empty()) {
            // Channel numbers start at 1, so channel 2 is the 1000 Hz tone.
            EXPECT_NEAR(audio.channelData(0)[100], testing::sine(1000, kRate, first + 100, 0.25), 1e-5);
        } else if (c.file != movie) {
            // The movie is left out here; its length and channel count are all that is compared.
            EXPECT_NEAR(audio.channelData(0)[100], testing::sine(440, kRate, first + 100), 1e-6);
        }
    }
    // The extraction's own temporary files are gone again.
    for (const auto& entry : std::filesystem::directory_iterator(temporaryDirectory())) {
        EXPECT_FALSE(entry.path().filename().string().starts_with("qv_extracted_")) << entry.path();
    }
}

TEST_F(ProcessedAudioRendererTest, ConcurrentAcquiresOfOneClipShareOneRender) {
    ProcessedAudioRenderer renderer(std::make_shared<AudioExtractionLimiter>());
    const AudioClip clip = clipOf(toneFile("shared.wav"), 0, 3);
    const std::string key = clip.cacheKey();

    std::filesystem::path first;
    std::filesystem::path second;
    // Each thread writes its own path, so no lock is needed, and both are read only after the
    // joins. Whichever thread comes second must get the first one's file, whether that render is
    // still running or already done.
    std::thread a([&] { first = renderer.acquire(key, clip); });
    std::thread b([&] { second = renderer.acquire(key, clip); });
    a.join();
    b.join();
    EXPECT_EQ(first, second);
    EXPECT_EQ(renderer.renderCount(), 1u);
    ASSERT_TRUE(renderer.entry(key));
    EXPECT_EQ(renderer.entry(key)->leases, 2);

    renderer.release(key);
    renderer.release(key);
    renderer.release(key);  // one too many: harmless
    renderer.release("no such key");
    // The count stops at zero. If it went negative, the next acquire would leave a leased file
    // looking idle.
    EXPECT_EQ(renderer.entry(key)->leases, 0);
    const std::uint64_t before = renderer.entry(key)->lastUsed;
    EXPECT_EQ(renderer.acquire(key, clip), first);
    EXPECT_EQ(renderer.renderCount(), 1u);
    // Being served from the cache renews the entry's place in the eviction order, although nothing
    // is rendered.
    EXPECT_GT(renderer.entry(key)->lastUsed, before);
    renderer.release(key);

    // A file deleted behind the cache's back is rendered again, under a new name.
    std::filesystem::remove(first);
    // The entry is still in the cache, so acquire has to look for the file itself and not just for
    // the key.
    const auto again = renderer.acquire(key, clip);
    EXPECT_NE(again, first);
    EXPECT_TRUE(std::filesystem::exists(again));
    EXPECT_EQ(renderer.renderCount(), 2u);
    renderer.release(key);
}

TEST_F(ProcessedAudioRendererTest, AFailedRenderReachesEveryCallerAndIsNotCached) {
    ProcessedAudioRenderer renderer(std::make_shared<AudioExtractionLimiter>());
    const auto later = media_ / "later.wav";
    // The file doesn't exist yet, so rendering this clip must fail.
    const AudioClip clip = clipOf(later, 0, 1);
    const std::string key = clip.cacheKey();

    int failures = 0;
    std::mutex mutex;
    std::vector<std::thread> callers;
    for (int i = 0; i < 3; ++i) {
        callers.emplace_back([&] {
            try {
                renderer.acquire(key, clip);
            } catch (const std::exception&) {
                // Failures arrive on three threads, and the plain counter needs the lock.
                std::lock_guard lock(mutex);
                ++failures;
            }
        });
    }
    for (auto& caller : callers) {
        caller.join();
    }
    EXPECT_EQ(failures, 3);
    // No entry may be left behind, or later callers would keep getting the old failure.
    EXPECT_FALSE(renderer.entry(key));

    // The media appears: the next acquire starts a fresh render and succeeds.
    toneFile("later.wav", 1, 1);
    // How many renders the three callers shared depends on their timing, so the count is compared
    // with this reading and not with a fixed number.
    const std::uint64_t rendersBefore = renderer.renderCount();
    EXPECT_TRUE(std::filesystem::exists(renderer.acquire(key, clip)));
    EXPECT_EQ(renderer.renderCount(), rendersBefore + 1);
}

TEST_F(ProcessedAudioRendererTest, EvictsTheLeastRecentlyLeasedIdleFilesAboveTheCap) {
    ProcessedAudioRenderer renderer(std::make_shared<AudioExtractionLimiter>());
    const auto source = toneFile("source.wav");
    // The four clips take one second each from different places in one file. Their keys differ
    // while their rendered files are of equal size.
    const AudioClip a = clipOf(source, 0, 1);
    const AudioClip b = clipOf(source, 1, 1);
    const AudioClip c = clipOf(source, 2, 1);
    const AudioClip d = clipOf(source, 3, 1);

    const auto fileA = renderer.acquire(a.cacheKey(), a);
    renderer.release(a.cacheKey());
    const std::uint64_t oneFile = renderer.entry(a.cacheKey())->size;
    ASSERT_GT(oneFile, 0u);
    // Two files fit under this cap and three don't. It is set from a real file's size, so the test
    // doesn't rely on the header's length.
    renderer.setCacheCapBytes(oneFile * 5 / 2);

    const auto fileB = renderer.acquire(b.cacheKey(), b);  // held from here on
    const auto fileC = renderer.acquire(c.cacheKey(), c);
    renderer.release(c.cacheKey());
    // Three files exceed two and a half: the idle, least recently leased one goes.
    EXPECT_FALSE(renderer.entry(a.cacheKey()));
    EXPECT_FALSE(std::filesystem::exists(fileA));
    EXPECT_TRUE(std::filesystem::exists(fileB));
    EXPECT_TRUE(std::filesystem::exists(fileC));

    // Below every file's size only idle files go; leased ones stay, above the cap.
    renderer.setCacheCapBytes(1);
    // Even alone this file is above the one-byte cap. Rendering it drops c, the one idle file,
    // while b and the new file are kept by their leases.
    const auto fileD = renderer.acquire(d.cacheKey(), d);
    EXPECT_FALSE(std::filesystem::exists(fileC));
    EXPECT_TRUE(std::filesystem::exists(fileB));
    EXPECT_TRUE(std::filesystem::exists(fileD));
    EXPECT_EQ(renderer.entry(b.cacheKey())->leases, 1);

    // An acquire served from the cache never evicts.
    renderer.release(d.cacheKey());
    // Getting the same path back shows that d also survived its release, idle and above the cap.
    EXPECT_EQ(renderer.acquire(d.cacheKey(), d), fileD);
    renderer.release(d.cacheKey());
    EXPECT_TRUE(std::filesystem::exists(fileD));
}

TEST(AudioExtractionLimiter, LetsFourInAndTheRestInArrivalOrder) {
    AudioExtractionLimiter limiter;
    for (int i = 0; i < 4; ++i) {
        // These four take every slot without blocking, so each thread started below has to wait.
        limiter.acquire();
    }
    std::mutex mutex;
    std::vector<int> admitted;
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i) {
        waiters.emplace_back([&, i] {
            limiter.acquire();
            std::lock_guard lock(mutex);
            admitted.push_back(i);
        });
        // The next thread starts only once this one is queued. Otherwise the scheduler would
        // decide the arrival order and the expected sequence would mean nothing.
        while (limiter.waiterCount() != i + 1) {
            std::this_thread::yield();
        }
    }
    EXPECT_EQ(limiter.activeCount(), 4);
    for (int i = 0; i < 3; ++i) {
        limiter.release();
        // One slot is freed at a time and its waiter joined before the next, so the list records
        // the order of admission. If another waiter were let in first, this join would never
        // return.
        waiters[std::size_t(i)].join();
    }
    EXPECT_EQ(admitted, (std::vector<int>{0, 1, 2}));
    // Each waiter ended without releasing, so its slot is still taken. Slots don't belong to
    // threads, which lets the main thread give back all four.
    EXPECT_EQ(limiter.activeCount(), 4);
    for (int i = 0; i < 4; ++i) {
        limiter.release();
    }
    EXPECT_EQ(limiter.activeCount(), 0);
}

}  // namespace
}  // namespace vantrel
