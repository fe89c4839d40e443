#pragma once

#include <cstdint>
#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "Platform/Media/TemporaryFileLease.hpp"
#include "Vantrel_Quen_FCP/Audio/Engine/AudioExtractionLimiter.hpp"
#include "Vantrel_Quen_FCP/FCPXML/FCPXMLClipModel.hpp"

namespace vantrel {

// Turns a timeline clip into a temporary WAV file of its audio as the editor hears it: the clip's
// source range, its volume curve and fades (and those of its enclosing compound), and its effects.
// Waveforms and spectrograms read these files, never the raw media.
//
// Rendered files are cached by the clip's cache key and lent out under leases: each key renders
// once, even when several callers ask at the same time, and each successful acquire() is matched
// by exactly one release(), also when the caller's own reading fails. After each new render the
// least recently leased files that nobody holds are deleted until the cache is back under its cap
// (3 GiB). Every rendered file is also held against the temporary-file janitor of every process
// of ours for as long as the cache keeps it.
//
// Threads: any thread may call; the cache's state is changed under one lock, and acquire() blocks
// its caller (never the main thread) while the render runs. Each render runs on a thread of its
// own, gated by the extraction limiter, and is never cancelled: a caller that stops waiting does not
// stop it, and its file is cached for the next caller.
class ProcessedAudioRenderer {
public:
    static constexpr std::uint64_t kCacheCapBytes = 3'221'225'472;  // 3 GiB
    static constexpr const char* kFolderName = "QVProcessedAudio";
    static constexpr const char* kFilePrefix = "qv_processed_";

    // A cached render, as the cache sees it.
    struct Entry {
        std::filesystem::path url;
        std::uint64_t size = 0;  // bytes when the entry was made; 0 when unreadable
        std::int64_t leases = 0;
        std::uint64_t lastUsed = 0;  // the lease clock's value at the latest lease
    };

    // The process-wide renderer, made on first use and never destroyed.
    static ProcessedAudioRenderer& shared();

    explicit ProcessedAudioRenderer(std::shared_ptr<AudioExtractionLimiter> limiter = AudioExtractionLimiter::shared());
    ~ProcessedAudioRenderer();
    ProcessedAudioRenderer(const ProcessedAudioRenderer&) = delete;
    ProcessedAudioRenderer& operator=(const ProcessedAudioRenderer&) = delete;

    // The rendered file for the key, with one lease taken for the caller. Renders the clip when the
    // key has no cached file (or its file has disappeared); callers of the same key meanwhile share
    // that one render and its clip. The render's error reaches every waiting caller and nothing is
    // cached, so the next acquire renders afresh.
    std::filesystem::path acquire(const std::string& key, const FCPXMLParser::AudioClip& clip);

    // Gives back one lease of the key; nothing happens for a key without an entry or leases.
    void release(const std::string& key);

    // Lowers the cache cap (bytes); a value above the 3 GiB default is taken as the default. Takes
    // effect at the next eviction. Meant for tests and for machines short of disk.
    void setCacheCapBytes(std::uint64_t capBytes);

    std::optional<Entry> entry(const std::string& key) const;
    // Renders this renderer has started, in total.
    std::uint64_t renderCount() const;

    // The folder of rendered files: "QVProcessedAudio" in the private temporary folder.
    static std::filesystem::path renderedFileFolder();

    // Renders the clip into a new file "qv_processed_<UUID>.wav" in renderedFileFolder(), held by
    // the returned lease, piece by piece, so memory does not grow with the clip's length; a slice
    // of the effects that fails ends the file there. Reads a plain audio file in place; reads video containers, a clip with
    // chosen source channels and files the audio reader cannot open through the asset extraction
    // (one channel), whose temporary file is removed again. Touches no cache state, so several
    // renders may run at once. Throws the errors of resolving the clip's media, extracting,
    // reading, mixing effects and writing (MediaError, FCPXMLError, TranscriptionError,
    // AudioEngineError); AudioEngineError "ProcessedAudioRenderer" 1 when the clip's buffer cannot
    // be created and 2 when its range is too long (more than 4,294,967,295 frames) or not a number.
    static TemporaryFileLease render(const FCPXMLParser::AudioClip& clip);

private:
    using RenderResult = std::shared_future<std::shared_ptr<TemporaryFileLease>>;
    struct Inflight {
        RenderResult result;
    };
    struct CachedFile {
        Entry entry;
        std::shared_ptr<TemporaryFileLease> file;
    };

    void leaseLocked(const std::string& key);
    void evictLocked();

    mutable std::mutex mutex_;
    std::shared_ptr<AudioExtractionLimiter> limiter_;
    std::map<std::string, CachedFile> entries_;
    std::map<std::string, std::shared_ptr<Inflight>> inflight_;
    std::uint64_t tick_ = 0;
    std::uint64_t capBytes_ = kCacheCapBytes;
    std::uint64_t renderCount_ = 0;
};

}  // namespace vantrel
