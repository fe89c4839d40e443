#pragma once

#include "Platform/Foundation/Observable.hpp"
#include "Vantrel_Quen_FCP/FCPXML/FCPXMLClipModel.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace vantrel {

class LivePlaybackSession;
class PlaybackEngine;

// Plays one clip at a time for a view: a whole clip from a play button, a span (one sentence),
// or a clip from a point picked on the timeline. It publishes which clip plays and streams the
// playhead in source seconds 30 times a second, corrected for output and effect latency, never
// before the start. Playback ends at the end of the requested span. Every view holds its own
// player; isAnyPlaying() asks all live ones.
//
// Main thread only. The session is started on a background queue; its result comes back through
// the main queue and is dropped when a newer request or a stop came first.
class AudioPlayer : public std::enable_shared_from_this<AudioPlayer> {
public:
    static constexpr std::chrono::milliseconds kTickInterval{1000 / 30};

    // Over the shared playback engine, or the one given (tests).
    static std::shared_ptr<AudioPlayer> create(PlaybackEngine* engine = nullptr);
    ~AudioPlayer();

    Observable<std::optional<std::int64_t>> playingIndex;
    // Every playhead update, and nothing once playback stops.
    Observable<std::optional<double>> currentTimeSubject;
    std::optional<double> currentTime() const { return currentTime_; }
    // The running session, once it has started.
    const std::shared_ptr<LivePlaybackSession>& session() const { return session_; }

    // Plays the clip from its start, or stops when that index is playing.
    void toggle(const FCPXMLParser::AudioClip& clip, std::int64_t index);
    // Plays [from, min(to, clip end)), or stops when that index is playing.
    void play(const FCPXMLParser::AudioClip& clip, std::int64_t index, double from, double to);
    // Plays from a fraction of the clip (limited to 0…1) to its end; always restarts.
    void play(const FCPXMLParser::AudioClip& clip, std::int64_t index, double fraction);
    void stop();

    // True while some live player plays.
    static bool isAnyPlaying();
    // Stops every live player.
    static void stopAll();

    // One playhead step (the timer's): the session's play time, less latency, from the start time.
    void tick();

private:
    explicit AudioPlayer(PlaybackEngine& engine);
    void start(const FCPXMLParser::AudioClip& clip, std::int64_t index, double from, std::optional<double> length);
    void scheduleTick(std::uint64_t request);

    PlaybackEngine& engine_;
    std::optional<double> currentTime_;
    std::shared_ptr<LivePlaybackSession> session_;
    // Every start, stop and restart takes a new number; work of an older number is stale.
    std::uint64_t request_ = 0;
    double startSourceTime_ = 0;
};

}  // namespace vantrel
