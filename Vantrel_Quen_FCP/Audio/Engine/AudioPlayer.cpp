/*
 * Opens playback sessions off the main thread and drives the published playhead from timers on the
 * main queue. A start first stops what is playing, takes a new request number and hands the
 * opening of the session to a background queue. The result, the ticks and the end timer each
 * compare their number with the current one and give up when it has moved on. These callbacks hold
 * the player weakly, so pending work does not keep it alive.
 */
#include "Vantrel_Quen_FCP/Audio/Engine/AudioPlayer.hpp"

#include "Platform/Foundation/DispatchQueue.hpp"
#include "Vantrel_Quen_FCP/Audio/Engine/LivePlaybackSession.hpp"
#include "Vantrel_Quen_FCP/Audio/Engine/PlaybackEngine.hpp"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace vantrel {

namespace {

// Every live player, weakly, in order of making.
std::vector<std::weak_ptr<AudioPlayer>>& allPlayers() {
    static std::vector<std::weak_ptr<AudioPlayer>> players;
    return players;
}

}  // namespace

std::shared_ptr<AudioPlayer> AudioPlayer::create(PlaybackEngine* engine) {
    // The constructor is private, which rules out make_shared.
    std::shared_ptr<AudioPlayer> player(new AudioPlayer(engine ? *engine : PlaybackEngine::shared()));
    auto& players = allPlayers();
    // Expired entries are dropped here, so the list does not grow with each player that comes and
    // goes.
    std::erase_if(players, [](const auto& weak) { return weak.expired(); });
    players.push_back(player);
    return player;
}

AudioPlayer::AudioPlayer(PlaybackEngine& engine) : engine_(engine) {}

AudioPlayer::~AudioPlayer() {
    // A session outliving its player would play on with nobody to stop it.
    if (session_) {
        session_->stop();
    }
}

bool AudioPlayer::isAnyPlaying() {
    for (const auto& weak : allPlayers()) {
        // The index is set as soon as a start is requested, so a player whose session is still
        // opening counts as playing.
        if (const auto player = weak.lock(); player && player->playingIndex.get()) {
            return true;
        }
    }
    return false;
}

void AudioPlayer::stopAll() {
    for (const auto& weak : allPlayers()) {
        if (const auto player = weak.lock()) {
            player->stop();
        }
    }
}

void AudioPlayer::toggle(const FCPXMLParser::AudioClip& clip, std::int64_t index) {
    if (playingIndex.get() == index) {
        stop();
        return;
    }
    start(clip, index, clip.sourceStart, std::nullopt);
}

void AudioPlayer::play(const FCPXMLParser::AudioClip& clip, std::int64_t index, double from, double to) {
    if (playingIndex.get() == index) {
        stop();
        return;
    }
    // The length is cut at the clip's end and never negative: in a clip covering 10 to 20, a span
    // from 18 to 25 gives 2 seconds.
    start(clip, index, from, std::max(0.0, std::min(to, clip.sourceStart + clip.sourceDuration) - from));
}

void AudioPlayer::play(const FCPXMLParser::AudioClip& clip, std::int64_t index, double fraction) {
    // Limited to the clip, so a pick past either end plays from that end, not outside the clip.
    const double limited = std::clamp(fraction, 0.0, 1.0);
    start(clip, index, clip.sourceStart + limited * clip.sourceDuration, std::nullopt);
}

void AudioPlayer::stop() {
    // A new number also cancels a start still in flight; its session is stopped when it arrives.
    ++request_;
    if (session_) {
        session_->stop();
        session_.reset();
    }
    playingIndex = std::nullopt;
    currentTime_.reset();
    currentTimeSubject = std::nullopt;
}

void AudioPlayer::start(const FCPXMLParser::AudioClip& clip, std::int64_t index, double from,
                        std::optional<double> length) {
    stop();
    const std::uint64_t request = ++request_;
    playingIndex = index;
    currentTime_ = from;
    currentTimeSubject = from;
    startSourceTime_ = from;
    // Without a given length, playback runs to the clip's end: a 10 second clip starting at 100,
    // played from 104, leaves 10 - 4 = 6 seconds.
    const double playLength = length.value_or(clip.sourceDuration - (from - clip.sourceStart));
    std::weak_ptr<AudioPlayer> weak = weak_from_this();
    // The shared pointer keeps the engine alive until the background start has finished.
    auto engine = engine_.shared_from_this();
    DispatchQueue::global(DispatchQueue::QualityOfService::userInitiated).async([weak, engine, clip, from, request,
                                                                                 playLength] {
        std::shared_ptr<LivePlaybackSession> session;
        std::string failure;
        try {
            session = LivePlaybackSession::start(clip, from, *engine);
        } catch (const std::exception& error) {
            // The failure travels as text to the main queue, where request_ may be read.
            failure = error.what();
        }
        DispatchQueue::main().async([weak, session, failure, request, playLength] {
            const auto self = weak.lock();
            if (!session) {
                std::fprintf(stdout, "[AudioPlayer] start failed: %s\n", failure.c_str());
                // Only the request that failed ends; a newer playback keeps playing.
                if (self && self->request_ == request) {
                    self->stop();
                }
                return;
            }
            // The player is gone or has moved on, so nobody else would stop this session.
            if (!self || self->request_ != request) {
                session->stop();
                return;
            }
            self->session_ = session;
            self->scheduleTick(request);
            // The end is timed from the moment the session is handed over; a length of 2.5 waits
            // 2500 ms, a negative one 0.
            DispatchQueue::main().after(
                std::chrono::milliseconds(static_cast<long long>(std::max(0.0, playLength) * 1000)), [weak, request] {
                    if (const auto player = weak.lock(); player && player->request_ == request) {
                        player->stop();
                    }
                });
        });
    });
}

void AudioPlayer::scheduleTick(std::uint64_t request) {
    std::weak_ptr<AudioPlayer> weak = weak_from_this();
    DispatchQueue::main().after(kTickInterval, [weak, request] {
        const auto self = weak.lock();
        // The tick loop ends by itself here: nothing is rescheduled once the request is stale or
        // the session gone.
        if (!self || self->request_ != request || !self->session_) {
            return;
        }
        self->tick();
        self->scheduleTick(request);
    });
}

void AudioPlayer::tick() {
    if (!session_) {
        return;
    }
    const auto elapsed = session_->playbackTime();
    if (!elapsed) {
        return;
    }
    const double t = startSourceTime_ + *elapsed;
    auto* chain = session_->auChain();
    const double latency = session_->playerNode()->outputPresentationLatency() + (chain ? chain->latency() : 0.0);
    // Starting at 10 with 0.05 elapsed and 0.2 latency gives 9.85, which is held at 10 until the
    // sound catches up.
    currentTime_ = std::max(startSourceTime_, t - latency);
    currentTimeSubject = currentTime_;
    if (chain) {
        // Keyframes follow t without the latency correction, so they run ahead of the published
        // playhead.
        chain->applyKeyframes(t);
    }
}

}  // namespace vantrel
