#pragma once

#include "Platform/Foundation/DispatchQueue.hpp"
#include "Platform/Media/AssetReader.hpp"
#include "Platform/Media/AudioPlayerNode.hpp"
#include "Vantrel_Quen_FCP/Audio/Engine/AudioUnitChain.hpp"
#include "Vantrel_Quen_FCP/FCPXML/FCPXMLClipModel.hpp"

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace vantrel {

class PlaybackEngine;

// Plays one clip from a source time the way the editor mixes it: the clip's own channels folded
// to mono, its volume curve and fades and those of the compound around it, then its effects. The
// media is decoded on a private queue and at most four buffers are kept queued on the session's
// player node, refilled one completion at a time. A new position means a new session.
//
// Made by start() (which blocks while the media opens: call it off the main thread); stop() may be
// called from any thread, any number of times, and is called by the destructor, so a session that
// is let go stops itself.
class LivePlaybackSession : public std::enable_shared_from_this<LivePlaybackSession> {
public:
    static constexpr int kPrerollCount = 4;
    static constexpr std::uint32_t kEffectSliceFrames = 4096;

    // Opens the clip's media from `sourceSeconds` to the clip's end, attaches a node to the engine
    // and starts playing. Throws the media layer's errors, the engine's start error, and
    // AudioEngineError "LivePlaybackSession" 1 (no audio track), 2 (none of the clip's channels
    // exist in the track) or 3 (the track's rate makes no mono format the engine can play).
    static std::shared_ptr<LivePlaybackSession> start(const FCPXMLParser::AudioClip& clip, double sourceSeconds,
                                                      PlaybackEngine& engine);
    ~LivePlaybackSession();

    void stop();
    // Seconds the node has played, or nothing before it has rendered.
    std::optional<double> playbackTime() const;
    const std::shared_ptr<AudioPlayerNode>& playerNode() const { return node_; }
    AudioUnitChain* auChain() const { return chain_.get(); }

    // Folds interleaved frames of `channels` channels to mono over the picked channels, averaged.
    static std::vector<float> foldToMono(const std::vector<float>& interleaved, std::uint32_t channels,
                                         const std::vector<std::uint32_t>& picked);

private:
    LivePlaybackSession(std::shared_ptr<PlaybackEngine> engine, const FCPXMLParser::AudioClip& clip,
                        double sourceSeconds);
    void scheduleProduction();
    void produce();
    std::optional<std::vector<float>> nextBuffer();

    // Kept alive by the session: its last holder may let go on the producer's thread, later.
    std::shared_ptr<PlaybackEngine> engine_;
    FCPXMLParser::AudioClip clip_;
    std::shared_ptr<AudioPlayerNode> node_ = std::make_shared<AudioPlayerNode>();
    std::unique_ptr<AudioUnitChain> chain_;
    std::shared_ptr<AssetReader> reader_;  // used on the producer queue only, after start
    std::uint32_t trackChannels_ = 1;
    double trackSampleRate_ = 48000;
    std::vector<std::uint32_t> pickedChannels_;
    // Shared so that a session whose last holder lets go on the producer's own thread can hand the
    // queue to another thread to be ended (a queue cannot join its own thread).
    std::shared_ptr<DispatchQueue> producer_ = std::make_shared<DispatchQueue>("com.vantrel.audioplayer.producer");

    std::mutex stateLock_;
    bool stopped_ = false;
    int pendingScheduled_ = 0;
    double sourceTimeOfNextSample_ = 0;
};

}  // namespace vantrel
