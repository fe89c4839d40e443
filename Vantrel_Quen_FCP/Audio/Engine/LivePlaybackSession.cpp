/*
 * Streams one clip to a player node through a refill loop. start() opens the media, builds the
 * effect chain, attaches the node and queues the first production step. produce() then tops the
 * node up with buffers from nextBuffer(), which decodes, folds to mono, applies gain and fades,
 * and runs the effects; each finished buffer queues another step until the media ends or stop() is
 * called. stateLock_ guards the stop flag, the count of queued buffers and the source time, and is
 * not held while decoding or calling the node.
 */
#include "Vantrel_Quen_FCP/Audio/Engine/LivePlaybackSession.hpp"

#include "Platform/Foundation/FileURL.hpp"
#include "Platform/Media/MediaError.hpp"
#include "Vantrel_Quen_FCP/Audio/AudioEngineError.hpp"
#include "Vantrel_Quen_FCP/Audio/Engine/PlaybackEngine.hpp"
#include "Vantrel_Quen_FCP/Media/AudioPreparer.hpp"
#include "Vantrel_Quen_FCP/Media/MediaHelpers.hpp"

#include <algorithm>
#include <cstdio>

namespace vantrel {

namespace {

// The clip's whole source range as one mapping, so the offline preparer's mix serves playback.
AudioPreparer::ClipMapping mixOf(const FCPXMLParser::AudioClip& clip) {
    return AudioPreparer::ClipMapping{0,           0,           clip.sourceStart, clip.sourceDuration,
                                      clip.volumeCurve, clip.fadeIn, clip.fadeOut, clip.outer};
}

}  // namespace

// Two channels {0.2, 0.4, 0.6, 0.8} with both picked give {0.3, 0.7}. Samples that do not fill a
// last frame are dropped, zero channels give an empty result, and no picks give silence of the
// same length. Each picked index must be below `channels`, as it is used unchecked.
std::vector<float> LivePlaybackSession::foldToMono(const std::vector<float>& interleaved, std::uint32_t channels,
                                                   const std::vector<std::uint32_t>& picked) {
    const std::size_t frames = channels == 0 ? 0 : interleaved.size() / channels;
    std::vector<float> mono(frames, 0.0f);
    if (picked.empty()) {
        return mono;
    }
    const float scale = 1.0f / static_cast<float>(picked.size());
    for (std::size_t i = 0; i < frames; ++i) {
        float sum = 0;
        for (const std::uint32_t c : picked) {
            sum += interleaved[i * channels + c];
        }
        mono[i] = sum * scale;
    }
    return mono;
}

LivePlaybackSession::LivePlaybackSession(std::shared_ptr<PlaybackEngine> engine, const FCPXMLParser::AudioClip& clip,
                                         double sourceSeconds)
    : engine_(std::move(engine)), clip_(clip), sourceTimeOfNextSample_(sourceSeconds) {}

std::shared_ptr<LivePlaybackSession> LivePlaybackSession::start(const FCPXMLParser::AudioClip& clip,
                                                                double sourceSeconds, PlaybackEngine& engine) {
    const auto resolved = clip.resolveURL();
    const auto path = localPathFromURL(resolved.url);
    if (!path) {
        throw MediaError(MediaError::Kind::fileNotFound, "The clip's media could not be found.", resolved.url);
    }
    auto reader = std::make_shared<AssetReader>(*path);
    if (reader->audioTracks().empty()) {
        throw AudioEngineError("LivePlaybackSession", 1, "The clip's media has no sound.");
    }
    const auto [channels, rate] = loadFormatDescriptions(reader->audioTracks().front());
    auto picked = channelIndices(clip.sourceChannels, channels);
    if (picked.empty()) {
        throw AudioEngineError("LivePlaybackSession", 2, "None of the clip's channels exist in its media.");
    }
    // The session plays one channel at the track's rate; a rate the engine cannot take is this
    // clip's failure, told apart from a damaged file.
    const AudioFormat monoFormat{rate, 1};
    if (!monoFormat.isSupported()) {
        throw AudioEngineError("LivePlaybackSession", 3, "The clip's sound cannot be played at its sample rate.");
    }
    // What is left of the clip: a start of 10 s, a duration of 8 s and a position of 13 s leave 5
    // s. A position past the end gives 0, not a negative length.
    const double duration = std::max(0.0, clip.sourceDuration - (sourceSeconds - clip.sourceStart));
    reader->setTimeRange(sourceSeconds, duration);
    reader->setOutput(0, AudioFormat{rate, channels});
    reader->startReading();

    // The constructor is private, out of reach of make_shared. The session must be owned by a
    // shared_ptr before scheduleProduction() runs, because that calls weak_from_this().
    std::shared_ptr<LivePlaybackSession> session(
        new LivePlaybackSession(engine.shared_from_this(), clip, sourceSeconds));
    session->reader_ = std::move(reader);
    session->trackChannels_ = channels;
    session->trackSampleRate_ = rate;
    session->pickedChannels_ = std::move(picked);
    if (clip.auFilters && !clip.auFilters->empty()) {
        try {
            session->chain_ = std::make_unique<AudioUnitChain>(*clip.auFilters, monoFormat);
        } catch (const std::exception&) {
            // The chain has logged why; the clip plays without its effects.
        }
    }
    engine.attach(session->node_, rate);
    session->node_->play();
    // Comes last: the producer reads the reader, format, channels and chain without a lock, so
    // they must all be set by now.
    session->scheduleProduction();
    return session;
}

LivePlaybackSession::~LivePlaybackSession() {
    stop();
    // The strong reference taken in scheduleProduction() may be the last one, which puts this
    // destructor on the producer's own thread. stop() has to run first, since it queues work on
    // producer_, which is null after the move.
    if (producer_->isCurrent()) {
        DispatchQueue::global(DispatchQueue::QualityOfService::utility).async([queue = std::move(producer_)] {});
    }
}

void LivePlaybackSession::scheduleProduction() {
    // Weak, so a step still waiting in the queue does not keep an abandoned session alive.
    std::weak_ptr<LivePlaybackSession> weak = weak_from_this();
    producer_->async([weak] {
        if (const auto self = weak.lock()) {
            self->produce();
        }
    });
}

void LivePlaybackSession::produce() {
    std::unique_lock lock(stateLock_);
    if (stopped_) {
        return;
    }
    while (pendingScheduled_ < kPrerollCount) {
        // nextBuffer() takes stateLock_ itself, and the mutex is not recursive. Unlocking also
        // lets stop() get through during a slow decode.
        lock.unlock();
        auto buffer = nextBuffer();
        if (!buffer) {
            return;  // the range is read, or reading failed: playback ends with what is queued
        }
        lock.lock();
        // A stop during the decode discards this buffer before it is counted or queued.
        if (stopped_) {
            return;
        }
        // Counted before the node gets the buffer, so a completion that fires at once takes the
        // count from 1 to 0, not from 0 to -1.
        ++pendingScheduled_;
        lock.unlock();
        std::weak_ptr<LivePlaybackSession> weak = weak_from_this();
        // The session owns the node, so a strong capture here would form a cycle for as long as
        // the buffer is queued.
        node_->scheduleBuffer(std::move(*buffer), [weak] {
            const auto self = weak.lock();
            if (!self) {
                return;
            }
            bool stopped = false;
            {
                std::lock_guard guard(self->stateLock_);
                --self->pendingScheduled_;
                stopped = self->stopped_;
            }
            if (!stopped) {
                // Called after the guard is gone; the new step refills whatever is missing up to
                // kPrerollCount.
                self->scheduleProduction();
            }
        });
        lock.lock();
        if (stopped_) {
            break;
        }
    }
}

std::optional<std::vector<float>> LivePlaybackSession::nextBuffer() {
    if (reader_->status() != AssetReader::Status::reading) {
        return std::nullopt;
    }
    auto interleaved = reader_->copyNextSampleBuffer();
    if (!interleaved || interleaved->empty()) {
        return std::nullopt;
    }
    std::vector<float> mono = foldToMono(*interleaved, trackChannels_, pickedChannels_);
    if (mono.empty()) {
        return std::nullopt;
    }
    double t0 = 0;
    {
        std::lock_guard lock(stateLock_);
        t0 = sourceTimeOfNextSample_;
    }
    auto buffer = AudioPCMBuffer::make(AudioFormat{trackSampleRate_, 1}, mono.size());
    if (!buffer) {
        return std::nullopt;
    }
    std::copy(mono.begin(), mono.end(), buffer->channelData(0));
    buffer->setFrameLength(static_cast<std::uint32_t>(mono.size()));
    // t0 is the source time of the buffer's first sample, which places the volume curve and fades
    // correctly when playback begins mid-clip.
    AudioPreparer::applyClipMix(*buffer, {mixOf(clip_)}, t0, trackSampleRate_);
    std::copy(buffer->channelData(0), buffer->channelData(0) + mono.size(), mono.begin());
    if (chain_ && !chain_->isEmpty()) {
        // The effects follow the gain, in slices; a failed slice leaves the rest of the buffer mixed
        // but without effects.
        const std::vector<float> input = mono;
        // 5000 samples make slices of 4096 and 904, the second timed 4096 / rate after t0. Slices
        // read the copy and write into mono.
        for (std::size_t p = 0; p < mono.size(); p += kEffectSliceFrames) {
            const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(kEffectSliceFrames, mono.size() - p));
            const auto status = chain_->renderSlice(input.data() + p, n, mono.data() + p,
                                                    t0 + static_cast<double>(p) / trackSampleRate_);
            if (status != 0) {
                std::fprintf(stdout, "[LivePlaybackSession] AU chain render failed at frame %zu: %d\n", p,
                             static_cast<int>(status));
                break;
            }
        }
    }
    {
        std::lock_guard lock(stateLock_);
        // Advances by the samples produced, so the next buffer continues where this one ends: 4800
        // samples at 48 kHz add 0.1 s.
        sourceTimeOfNextSample_ += static_cast<double>(mono.size()) / trackSampleRate_;
    }
    return mono;
}

void LivePlaybackSession::stop() {
    {
        std::lock_guard lock(stateLock_);
        // Later calls end here, so the engine's node count drops once per session, even when the
        // destructor follows an explicit stop().
        if (stopped_) {
            return;
        }
        // Set before the node stops, so completions that run from now on queue no more work. The
        // lock is let go first because those completions take it too.
        stopped_ = true;
    }
    node_->stop();
    engine_->release(node_);
    // The reader belongs to the producer queue: it is cancelled there, after any step in flight.
    if (reader_) {
        // The job holds its own reference to the reader and does not need the session to survive
        // until it runs.
        producer_->async([reader = reader_] { reader->cancelReading(); });
    }
}

std::optional<double> LivePlaybackSession::playbackTime() const { return node_->playerTime(); }

}  // namespace vantrel
