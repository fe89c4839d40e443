#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <vector>

#include "Platform/Media/RealFFT.hpp"
#include "Vantrel_Quen_FCP/Audio/Analysis/Spectrogram.hpp"
#include "Vantrel_Quen_FCP/FCPXML/FCPXMLClipModel.hpp"

namespace vantrel {

class ProcessedAudioRenderer;
class SpectrogramFrameCache;

// Turns a selection of clips into one spectrogram and waveform laid out on the project timeline:
// each clip's processed audio is read as mono, cut into overlapping windows, transformed and
// reduced to log-spaced bands, its waveform decimated; then the clips are merged at their
// timeline starts (overlapping frames averaged, waveforms added). Per-clip results are kept in
// the frame cache, so re-selecting clips costs only the merge.
//
// A clip's audio is read in chunks and analysed as it streams in, so the working memory is a few
// windows and chunks whatever the clip's length; only the results grow with it. Stateless; the
// call blocks its (background) thread and clips are analysed one after another.
struct SpectrogramAnalyzer {
    SpectrogramAnalyzer() = delete;

    struct Settings {
        int fftSize = 2048;  // window length, a power of two
        double hopSeconds = 1.0 / 60.0;
        int numBands = 128;
        double minFrequency = 30.0;
        double maxFrequency = 16000.0;  // capped at half the sample rate
        double sampleRate = 48000.0;    // every clip is read as mono at this rate
        double waveformSampleRate = 12000.0;
        float floorDB = -85;  // maps to band value 0
        float ceilingDB = -15;  // maps to band value 1
    };

    // One clip's analysis relative to its own start.
    struct ClipAnalysis {
        std::int64_t frameCount = 0;
        std::vector<float> bands;  // frameCount × numBands, frame after frame
        std::vector<float> waveform;

        std::uint64_t sizeBytes() const { return 4 * (bands.size() + waveform.size()); }
    };

    struct Analysis {
        Spectrogram spectrogram;
        std::vector<std::string> skipped;  // clips that gave nothing, in clip order
    };

    // Every clip of a non-empty selection was unreadable.
    class AnalysisError : public std::runtime_error {
    public:
        explicit AnalysisError(std::vector<std::string> names);
        const std::vector<std::string>& names() const { return names_; }

    private:
        std::vector<std::string> names_;
    };

    // The longest stretch of timeline one analysis covers: an hour of frames and waveform is some
    // 280 MB in memory and as much in the published file.
    static constexpr double kMaxSpanSeconds = 3600;

    // The selection spans more than kMaxSpanSeconds (from its earliest start, or timeline 0, to
    // its latest end).
    class SpanError : public std::runtime_error {
    public:
        explicit SpanError(double spanSeconds);
        double spanSeconds() const { return spanSeconds_; }

    private:
        double spanSeconds_;
    };

    // Analyses the clips and merges them on the stretch of timeline they cover: frame 0 is the
    // frame of the 0-based hop grid in which the earliest readable clip begins (never before
    // timeline 0; timelineStart says where), and the last frame holds the latest end of a
    // readable clip. Nothing before timeline 0 is kept. An empty selection is one silent frame at
    // 0. A clip that cannot be rendered, read or converted, or has no audio, is skipped. Throws
    // SpanError before reading anything for a selection over kMaxSpanSeconds, AnalysisError when
    // every clip is skipped, CancellationError when a stop is requested (checked before each clip).
    static Analysis analyze(const std::vector<FCPXMLParser::AudioClip>& clips, const Settings& settings,
                            std::stop_token stop = {});
    static Analysis analyze(const std::vector<FCPXMLParser::AudioClip>& clips, const Settings& settings,
                            std::stop_token stop, ProcessedAudioRenderer& renderer, SpectrogramFrameCache& cache);

    // One clip, through the cache: nothing when its audio holds no samples (not cached, so the
    // next analysis tries again). Throws what rendering and reading throw.
    static std::shared_ptr<const ClipAnalysis> analyzeClip(const FCPXMLParser::AudioClip& clip,
                                                           const Settings& settings,
                                                           const std::vector<int>& bandEdges,
                                                           ProcessedAudioRenderer& renderer,
                                                           SpectrogramFrameCache& cache);

    // The FFT bin of each of the numBands + 1 log-spaced band edges, from minFrequency to
    // min(maxFrequency, sampleRate / 2), each clamped to 0 ... fftSize / 2.
    static std::vector<int> bandEdges(const Settings& settings, double sampleRate);

    // Streams a file as mono samples at `sampleRate` into `sink`, chunk by chunk; several channels
    // are averaged and other rates resampled, the resampler's tail included. Returns the number of
    // samples delivered (0 for a file without frames). Throws MediaError when the file cannot be
    // opened or read.
    // `expect`, when given, hears the number of samples to come before the first chunk.
    static std::uint64_t readMonoSamples(const std::filesystem::path& url, double sampleRate,
                                         const std::function<void(std::span<const float>)>& sink,
                                         const std::function<void(std::uint64_t)>& expect = {});

    // Builds band frames from a stream of samples: a frame for every window of fftSize samples
    // that starts at a multiple of the hop and lies wholly inside the stream.
    class FrameBuilder {
    public:
        FrameBuilder(const Settings& settings, std::vector<int> bandEdges, double sampleRate);
        ~FrameBuilder();
        // Makes room for the frames of a stream of this many samples, so the result is not copied
        // as it grows.
        void reserve(std::uint64_t samples);
        void push(std::span<const float> samples);
        std::int64_t frameCount() const { return frameCount_; }
        // The frames so far; the builder is spent afterwards.
        std::vector<float> takeBands() { return std::move(bands_); }

    private:
        void emitFrame(const float* window);

        int size_;
        int bandCount_;
        std::int64_t hop_;
        float floorDB_;
        float range_;
        std::vector<int> edges_;
        std::optional<RealFFT> fft_;
        std::vector<float> window_;
        std::vector<float> windowed_;
        std::vector<std::complex<float>> spectrum_;
        std::vector<float> magnitudes_;
        std::vector<float> pending_;
        std::int64_t pendingStart_ = 0;  // stream index of pending_[0]
        std::int64_t nextStart_ = 0;     // stream index where the next frame starts
        std::int64_t frameCount_ = 0;
        std::vector<float> bands_;
    };

    // The frames of a whole list of samples (FrameBuilder in one go).
    static ClipAnalysis bandFrames(std::span<const float> samples, const Settings& settings,
                                   const std::vector<int>& bandEdges, double sampleRate);

    // Reduces a waveform from rate `from` to rate `to` by averaging groups of samples; returned
    // unchanged when `from` <= `to`, empty for no samples or a rate that is not positive.
    class Decimator {
    public:
        Decimator(double from, double to);
        void reserve(std::uint64_t samples);
        void push(std::span<const float> samples);
        std::vector<float> finish();

    private:
        double from_;
        double to_;
        bool passThrough_;
        std::vector<float> output_;
        std::uint64_t seen_ = 0;
        std::uint64_t groupEnd_ = 0;  // one past the last sample of the current output's group
        double sum_ = 0;
        std::uint64_t summed_ = 0;
        float last_ = 0;
    };
    static std::vector<float> decimate(std::span<const float> samples, double from, double to);
};

}  // namespace vantrel
