/*
 * Analyses a selection of timeline clips into one spectrogram with a mono waveform. After a check
 * of the selection's span, each clip is taken from the cache or rendered to a file, which is read
 * once in chunks that feed the band frames and the waveform side by side. The clip results are
 * then laid on a common frame grid, where overlapping levels are averaged and overlapping
 * waveforms summed. A clip that fails is skipped by name, and the analysis fails when no clip of a
 * non-empty selection could be read. The renderer and cache are the state shared between analyses.
 */
#include "Vantrel_Quen_FCP/Audio/Analysis/SpectrogramAnalyzer.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Platform/Foundation/TaskCancellation.hpp"
#include "Platform/Media/AudioConverter.hpp"
#include "Platform/Media/AudioFileReader.hpp"
#include "Vantrel_Quen_FCP/Audio/Analysis/SpectrogramFrameCache.hpp"
#include "Vantrel_Quen_FCP/Audio/Engine/ProcessedAudioRenderer.hpp"
#include "Vantrel_Quen_FCP/Media/TemporaryAudioFile.hpp"

namespace vantrel {

namespace {

// Bounds the memory of a read: long files pass through in pieces of 65,536 frames.
constexpr std::uint32_t kReadChunkFrames = 1 << 16;

// Lists at most three names and counts the rest: A to E end as "(A, B, C +2 more)".
std::string unreadableText(const std::vector<std::string>& names) {
    std::string text = "Couldn't read any selected audio - the media may have moved (";
    for (std::size_t i = 0; i < names.size() && i < 3; ++i) {
        if (i > 0) {
            text += ", ";
        }
        text += names[i];
    }
    if (names.size() > 3) {
        text += " +" + std::to_string(names.size() - 3) + " more";
    }
    return text + ")";
}

}  // namespace

// The base class is initialised before names_, so the text is built while the names are still
// there to be read; the move comes after.
SpectrogramAnalyzer::AnalysisError::AnalysisError(std::vector<std::string> names)
    : std::runtime_error(unreadableText(names)), names_(std::move(names)) {}

SpectrogramAnalyzer::SpanError::SpanError(double spanSeconds)
    : std::runtime_error(
          "The selected clips lie too far apart: they span more than an hour of the timeline. Select clips "
          "within an hour of each other."),
      spanSeconds_(spanSeconds) {}

// Gives numBands + 1 FFT bin numbers spaced evenly in log frequency; band b runs from edge b up
// to, but without, edge b + 1. At 48 kHz with an FFT of 2048, 30 Hz falls at 1.28 and becomes bin
// 1, and 16 kHz becomes bin 682. With 128 bands the lowest edges repeat, because the bands there
// are narrower than a bin; emitFrame copes with that.
std::vector<int> SpectrogramAnalyzer::bandEdges(const Settings& settings, double sampleRate) {
    const double nyquist = sampleRate / 2;
    // The floor of 1 Hz keeps the logarithm finite when the minimum is zero or negative.
    const double lo = std::log10(std::max(settings.minFrequency, 1.0));
    const double hi = std::log10(std::min(nyquist, settings.maxFrequency));
    const int half = settings.fftSize / 2;
    std::vector<int> edges(std::size_t(std::max(settings.numBands, 0)) + 1);
    for (std::size_t i = 0; i < edges.size(); ++i) {
        const double frequency = std::pow(10.0, lo + (hi - lo) * double(i) / double(settings.numBands));
        const double bin = std::trunc(frequency / nyquist * double(half));
        // With zero bands the division above is 0 / 0, and converting NaN to int is undefined, so
        // such an edge becomes 0.
        edges[i] = std::isfinite(bin) ? int(std::clamp(bin, 0.0, double(half))) : 0;
    }
    return edges;
}

// --- Frames -------------------------------------------------------------------------------------

SpectrogramAnalyzer::FrameBuilder::FrameBuilder(const Settings& settings, std::vector<int> bandEdges, double sampleRate)
    : size_(settings.fftSize),
      bandCount_(std::max(settings.numBands, 0)),
      hop_(std::max<std::int64_t>(1, std::int64_t(std::trunc(sampleRate * settings.hopSeconds)))),
      floorDB_(settings.floorDB),
      range_(std::max(settings.ceilingDB - settings.floorDB, 0.0001f)),
      edges_(std::move(bandEdges)) {
    // The exponent is cut to a whole number, so a size of 3000 asks for 2^11. Below 2 there is no
    // FFT, and the builder then accepts samples without producing frames.
    if (size_ >= 2) {
        fft_ = RealFFT::make(std::size_t(std::log2(double(size_))));
    }
    if (fft_) {
        // The size is taken back from the FFT so that the window, the buffers and the frame
        // stepping agree with it.
        size_ = int(fft_->size());
        window_ = normalizedHannWindow(std::size_t(size_));
        windowed_.resize(std::size_t(size_));
        spectrum_.resize(std::size_t(size_ / 2));
        magnitudes_.resize(std::size_t(size_ / 2));
    }
}

SpectrogramAnalyzer::FrameBuilder::~FrameBuilder() = default;

// Only sets capacity aside, so a wrong estimate does not change the result. For 48,000 samples, a
// window of 2048 and a hop of 800 it counts 45,952 / 800 + 1 = 58 frames.
void SpectrogramAnalyzer::FrameBuilder::reserve(std::uint64_t samples) {
    if (fft_ && samples >= std::uint64_t(size_)) {
        const std::uint64_t frames = (samples - std::uint64_t(size_)) / std::uint64_t(hop_) + 1;
        bands_.reserve(std::size_t(frames * std::uint64_t(bandCount_)));
    }
}

// Frames come out the same however the stream is cut, because pendingStart_ and nextStart_ count
// samples of the whole stream. With a window of 4 and a hop of 2, five samples give the frame at
// 0; five more give those at 2, 4 and 6, as ten at once would. Samples at the end that never fill
// a window give no frame.
void SpectrogramAnalyzer::FrameBuilder::push(std::span<const float> samples) {
    if (!fft_ || samples.empty()) {
        return;
    }
    pending_.insert(pending_.end(), samples.begin(), samples.end());
    const std::int64_t available = pendingStart_ + std::int64_t(pending_.size());
    while (nextStart_ + size_ <= available) {
        emitFrame(pending_.data() + (nextStart_ - pendingStart_));
        nextStart_ += hop_;
    }
    // Keep only what later windows still need.
    const std::int64_t drop = std::min<std::int64_t>(nextStart_ - pendingStart_, std::int64_t(pending_.size()));
    // When the hop is longer than the window, the next start can lie beyond everything held. The
    // drop is therefore limited to what is there, and later pushes discard the remainder.
    if (drop > 0) {
        pending_.erase(pending_.begin(), pending_.begin() + drop);
        pendingStart_ += drop;
    }
}

// Turns one window of size_ samples into bandCount_ levels, appended to bands_. The caller must
// make sure that size_ samples are readable from the pointer.
void SpectrogramAnalyzer::FrameBuilder::emitFrame(const float* samples) {
    const std::size_t n = std::size_t(size_);
    for (std::size_t i = 0; i < n; ++i) {
        windowed_[i] = samples[i] * window_[i];
    }
    fft_->forward(windowed_, spectrum_);
    for (std::size_t k = 0; k < n / 2; ++k) {
        magnitudes_[k] = std::abs(spectrum_[k]);
    }
    const int half = size_ / 2;
    const float scale = 2.0f / float(size_);
    for (int b = 0; b < bandCount_; ++b) {
        // Each band reads at least one bin, even where its two edges coincide or lie at the very
        // top, so neighbouring low bands can show the same bin.
        const int lo = std::min(std::max(edges_[std::size_t(b)], 0), half - 1);
        const int hi = std::max(std::min(edges_[std::size_t(b) + 1], half), lo + 1);
        float peak = magnitudes_[std::size_t(lo)];
        for (int k = lo + 1; k < hi; ++k) {
            peak = std::max(peak, magnitudes_[std::size_t(k)]);
        }
        // The lower limit, -180 dB, keeps log10 away from zero in digital silence. With a floor of
        // -80 dB and a range of 80, a level of 0.1 is -20 dB and becomes 0.75.
        const float level = std::max(1e-9f, peak * scale);
        float value = std::clamp((20.0f * std::log10(level) - floorDB_) / range_, 0.0f, 1.0f);
        // clamp lets NaN through because every comparison with it is false, so it is turned into
        // silence here.
        if (std::isnan(value)) {
            value = 0;
        }
        bands_.push_back(value);
    }
    ++frameCount_;
}

SpectrogramAnalyzer::ClipAnalysis SpectrogramAnalyzer::bandFrames(std::span<const float> samples,
                                                                  const Settings& settings,
                                                                  const std::vector<int>& bandEdges,
                                                                  double sampleRate) {
    // The whole signal goes in as a single push, through the same path as a chunked read, so both
    // give equal frames. Fewer samples than one window give a count of 0 and no bands.
    FrameBuilder builder(settings, bandEdges, sampleRate);
    builder.push(samples);
    ClipAnalysis analysis;
    analysis.frameCount = builder.frameCount();
    analysis.bands = builder.takeBands();
    return analysis;
}

// --- Waveform -----------------------------------------------------------------------------------

SpectrogramAnalyzer::Decimator::Decimator(double from, double to)
    : from_(from), to_(to), passThrough_(from <= to) {}

// Reserves one value more than the expected output; a wrong estimate costs at most a reallocation
// or unused memory.
void SpectrogramAnalyzer::Decimator::reserve(std::uint64_t samples) {
    if (from_ > 0 && to_ > 0) {
        output_.reserve(std::size_t(passThrough_ ? samples : std::ceil(double(samples) * to_ / from_) + 1));
    }
}

// Averages groups of samples into one output value each. The running sum and counts survive
// between calls, so a group may straddle two chunks. When the target rate is not lower than the
// source rate, samples are copied unchanged.
void SpectrogramAnalyzer::Decimator::push(std::span<const float> samples) {
    if (!(from_ > 0) || !(to_ > 0)) {
        return;
    }
    if (passThrough_) {
        output_.insert(output_.end(), samples.begin(), samples.end());
        seen_ += samples.size();
        return;
    }
    for (const float sample : samples) {
        if (summed_ == 0) {
            // The end is computed from the number of values already out, so rounding does not
            // build up over a long clip. From rate 5 to rate 2 the groups end at samples 2, 5, 7
            // and 10, alternating between two and three samples.
            groupEnd_ = std::uint64_t(std::floor(double(output_.size() + 1) * from_ / to_));
        }
        sum_ += sample;
        ++summed_;
        ++seen_;
        last_ = sample;
        if (seen_ >= groupEnd_) {
            output_.push_back(float(sum_ / double(summed_)));
            sum_ = 0;
            summed_ = 0;
        }
    }
}

// Closes a group left incomplete and fixes the length: 6 samples from rate 5 to rate 2 give
// ceil(2.4) = 3 values, the third being the sixth sample alone. The output is moved out, so call
// this once, after the last push.
std::vector<float> SpectrogramAnalyzer::Decimator::finish() {
    if (seen_ == 0 || !(from_ > 0) || !(to_ > 0)) {
        return {};
    }
    if (!passThrough_) {
        if (summed_ > 0) {
            output_.push_back(float(sum_ / double(summed_)));
            summed_ = 0;
        }
        // Groups that would start past the last sample read that sample alone.
        const auto count = std::max<std::uint64_t>(1, std::uint64_t(std::ceil(double(seen_) * to_ / from_)));
        output_.resize(std::size_t(count), last_);
    }
    return std::move(output_);
}

std::vector<float> SpectrogramAnalyzer::decimate(std::span<const float> samples, double from, double to) {
    Decimator decimator(from, to);
    decimator.push(samples);
    return decimator.finish();
}

// --- Reading ------------------------------------------------------------------------------------

std::uint64_t SpectrogramAnalyzer::readMonoSamples(const std::filesystem::path& url, double sampleRate,
                                                   const std::function<void(std::span<const float>)>& sink,
                                                   const std::function<void(std::uint64_t)>& expect) {
    AudioFileReader reader(url);
    // A result of 0 means that nothing was delivered; analyzeClip treats such a clip as
    // unreadable.
    if (reader.length() <= 0) {
        return 0;
    }
    const AudioFormat fileFormat = reader.processingFormat();
    // Announced before the first sample so that the receiver can reserve memory. It is an estimate
    // from the file's length: 44,100 frames at 44.1 kHz are announced as 48,000 for a target of 48
    // kHz.
    if (expect) {
        expect(std::uint64_t(std::ceil(double(reader.length()) * sampleRate / fileFormat.sampleRate)));
    }
    const AudioFormat target{sampleRate, 1};
    auto chunk = AudioPCMBuffer::make(fileFormat, kReadChunkFrames);
    if (!chunk) {
        return 0;
    }
    std::uint64_t delivered = 0;
    // A file already mono at the wanted rate is handed on directly, without a converter.
    if (fileFormat == target) {
        for (;;) {
            reader.read(*chunk, kReadChunkFrames);
            if (chunk->frameLength() == 0) {
                break;
            }
            sink(chunk->channel(0));
            delivered += chunk->frameLength();
        }
        return delivered;
    }
    // One converter serves the whole file because it carries samples over from one chunk to the
    // next; a new one per chunk would break the signal at every boundary.
    auto converter = AudioConverter::make(fileFormat, target);
    if (!converter) {
        return 0;
    }
    // Sized for the most that one full chunk can turn into, and reused for each chunk. The sink
    // therefore has to use or copy its span before it returns.
    auto converted = AudioPCMBuffer::make(target, converter->maximumOutputFrames(kReadChunkFrames));
    if (!converted) {
        return 0;
    }
    for (;;) {
        reader.read(*chunk, kReadChunkFrames);
        if (chunk->frameLength() == 0) {
            break;
        }
        converter->convertPart(*chunk, *converted);
        if (converted->frameLength() > 0) {
            sink(converted->channel(0));
            delivered += converted->frameLength();
        }
    }
    // The resampler holds back the last few milliseconds until told the stream has ended.
    converter->finish(*converted);
    if (converted->frameLength() > 0) {
        sink(converted->channel(0));
        delivered += converted->frameLength();
    }
    return delivered;
}

// --- Clips and the timeline ---------------------------------------------------------------------

std::shared_ptr<const SpectrogramAnalyzer::ClipAnalysis> SpectrogramAnalyzer::analyzeClip(
    const FCPXMLParser::AudioClip& clip, const Settings& settings, const std::vector<int>& bandEdges,
    ProcessedAudioRenderer& renderer, SpectrogramFrameCache& cache) {
    // The key covers the settings as well as the clip, and a hit skips both the rendering and the
    // reading.
    const std::string key = SpectrogramFrameCache::key(clip, settings);
    if (auto cached = cache.find(key)) {
        return cached;
    }
    const std::string renderKey = clip.cacheKey();
    // Stands outside the try block, so an acquire that throws leaves without a release.
    const std::filesystem::path file = renderer.acquire(renderKey, clip);
    auto analysis = std::make_shared<ClipAnalysis>();
    try {
        // Both receivers get the same chunks, so the file is read once and is never held whole as
        // samples here.
        FrameBuilder frames(settings, bandEdges, settings.sampleRate);
        Decimator waveform(settings.sampleRate, settings.waveformSampleRate);
        const std::uint64_t samples = readMonoSamples(
            file, settings.sampleRate,
            [&](std::span<const float> chunk) {
                frames.push(chunk);
                waveform.push(chunk);
            },
            [&](std::uint64_t expected) {
                frames.reserve(expected);
                waveform.reserve(expected);
            });
        renderer.release(renderKey);
        // Returned before the store, so an empty read is not remembered and the next analysis
        // tries the clip again. A clip with some samples but less than one window is kept, with a
        // waveform and no frames.
        if (samples == 0) {
            return nullptr;
        }
        analysis->frameCount = frames.frameCount();
        analysis->bands = frames.takeBands();
        analysis->waveform = waveform.finish();
    } catch (...) {
        renderer.release(renderKey);
        throw;
    }
    cache.store(key, analysis);
    return analysis;
}

SpectrogramAnalyzer::Analysis SpectrogramAnalyzer::analyze(const std::vector<FCPXMLParser::AudioClip>& clips,
                                                           const Settings& settings, std::stop_token stop) {
    return analyze(clips, settings, std::move(stop), ProcessedAudioRenderer::shared(),
                   SpectrogramFrameCache::shared());
}

SpectrogramAnalyzer::Analysis SpectrogramAnalyzer::analyze(const std::vector<FCPXMLParser::AudioClip>& clips,
                                                           const Settings& settings, std::stop_token stop,
                                                           ProcessedAudioRenderer& renderer,
                                                           SpectrogramFrameCache& cache) {
    // The selection is refused before any audio is read when it spans more than the bound: its
    // frames, waveform and published file grow with the span, silence between clips included.
    if (!clips.empty()) {
        // A start before the timeline counts as 0, since nothing before 0 is drawn: a clip from -5
        // to 10 spans 10 seconds.
        double earliest = std::numeric_limits<double>::infinity();
        double latest = 0;
        for (const auto& clip : clips) {
            earliest = std::min(earliest, std::max(clip.start, 0.0));
            latest = std::max(latest, clip.end);
        }
        if (latest - earliest > kMaxSpanSeconds) {
            throw SpanError(latest - earliest);
        }
    }
    // The upper limit matches the Decimator, which leaves samples at the source rate when a higher
    // one is asked for. Placement below must use the rate the waveforms really have.
    const double waveRate = std::max(1.0, std::min(settings.sampleRate, settings.waveformSampleRate));
    const auto numBands = std::int64_t(std::max(settings.numBands, 0));
    // Computed once for all clips, since readMonoSamples brings each file to settings.sampleRate.
    const std::vector<int> edges = bandEdges(settings, settings.sampleRate);

    struct Kept {
        std::shared_ptr<const ClipAnalysis> analysis;
        double start;
        double end;
    };
    std::vector<Kept> kept;
    std::vector<std::string> skipped;
    for (const auto& clip : clips) {
        // A stop is noticed here between clips, before the next one is rendered or read.
        checkCancellation(stop);
        std::shared_ptr<const ClipAnalysis> analysis;
        try {
            analysis = analyzeClip(clip, settings, edges, renderer, cache);
        } catch (const CancellationError&) {
            // Without this handler the general one below would count a cancelled clip as skipped
            // and carry on.
            throw;
        } catch (...) {
            analysis = nullptr;
        }
        if (!analysis) {
            skipped.push_back(clip.name);
            continue;
        }
        // The shared pointer keeps the analysis alive until it is merged, whatever happens to the
        // cache meanwhile.
        kept.push_back({analysis, clip.start, clip.end});
    }
    // An empty selection does not throw; it goes on to a result of one silent frame.
    if (!clips.empty() && skipped.size() == clips.size()) {
        throw AnalysisError(skipped);
    }

    // Frame 0 is the frame of the hop grid in which the earliest kept clip begins (timeline 0 at
    // the earliest, so nothing lands before the timeline), and the last frame holds the latest
    // end: frames keep the places on the timeline they have counted from 0, without the silence
    // before the first clip. Waveform sample 0 lies at the same time.
    double earliest = kept.empty() ? 0.0 : std::numeric_limits<double>::infinity();
    double latest = 0;
    for (const Kept& clip : kept) {
        earliest = std::min(earliest, clip.start);
        latest = std::max(latest, clip.end);
    }
    // With a hop of 0.5 s and one clip from 1.2 to 3.1, the first frame is floor(2.4) = 2, the
    // picture starts at 1.0 s and it holds ceil(6.2) - 2 = 5 frames.
    const auto firstFrame = std::max<std::int64_t>(0, std::int64_t(std::floor(earliest / settings.hopSeconds)));
    const double timelineStart = double(firstFrame) * settings.hopSeconds;
    const auto firstSample = std::int64_t(std::round(timelineStart * waveRate));
    const auto frameCount =
        std::max<std::int64_t>(1, std::int64_t(std::ceil(latest / settings.hopSeconds)) - firstFrame);
    const auto waveCount = std::max<std::int64_t>(1, std::int64_t(std::ceil(latest * waveRate)) - firstSample);

    // Zero stands for the floor level, so frames that no clip reaches stay silent.
    std::vector<float> data(std::size_t(frameCount * numBands), 0.0f);
    std::vector<float> counts(std::size_t(frameCount), 0.0f);
    std::vector<float> waveform(std::size_t(waveCount), 0.0f);

    for (const Kept& clip : kept) {
        // Rounds to the nearest frame, whereas firstFrame rounds down. In the grid above, a clip
        // starting at 1.2 gets offset 0 and one at 1.3 gets offset 1.
        const std::int64_t frameOffset = std::int64_t(std::round(clip.start / settings.hopSeconds)) - firstFrame;
        const std::int64_t waveOffset = std::int64_t(std::round(clip.start * waveRate)) - firstSample;
        for (std::int64_t i = 0; i < clip.analysis->frameCount; ++i) {
            const std::int64_t d = frameOffset + i;
            // Drops frames before timeline 0, which a clip with a negative start has, and frames
            // past the latest end, where the rendered audio outlasts its clip.
            if (d < 0 || d >= frameCount) {
                continue;
            }
            const float* from = clip.analysis->bands.data() + i * numBands;
            float* to = data.data() + d * numBands;
            for (std::int64_t b = 0; b < numBands; ++b) {
                to[b] += from[b];
            }
            counts[std::size_t(d)] += 1;
        }
        const auto& wave = clip.analysis->waveform;
        for (std::size_t j = 0; j < wave.size(); ++j) {
            const std::int64_t w = waveOffset + std::int64_t(j);
            if (w >= 0 && w < waveCount) {
                // Overlapping waveforms add up as mixed audio does and are not limited, so values
                // beyond ±1 can occur.
                waveform[std::size_t(w)] += wave[j];
            }
        }
    }
    // Averages the levels where clips overlap, so they stay within 0 to 1: 0.8 and 0.4 become 0.6.
    // This has to wait until all clips are added, when the counts are final.
    for (std::int64_t d = 0; d < frameCount; ++d) {
        if (counts[std::size_t(d)] > 1) {
            const float factor = 1.0f / counts[std::size_t(d)];
            for (std::int64_t b = 0; b < numBands; ++b) {
                data[std::size_t(d * numBands + b)] *= factor;
            }
        }
    }

    Analysis result;
    Spectrogram& s = result.spectrogram;
    s.id = newUUIDString();
    s.numFrames = frameCount;
    s.numBands = numBands;
    s.hopSeconds = settings.hopSeconds;
    s.timelineStart = timelineStart;
    s.data = std::move(data);
    s.floorDB = settings.floorDB;
    s.ceilingDB = settings.ceilingDB;
    // The limited rate is stored, not the setting, because readers need it to place samples in
    // time.
    s.waveformSampleRate = waveRate;
    s.waveform = std::move(waveform);
    result.skipped = std::move(skipped);
    return result;
}

}  // namespace vantrel
