#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "Vantrel_Quen_FCP/CaptionData/SentenceKey.hpp"
#include "Vantrel_Quen_FCP/CaptionData/StoredWord.hpp"
#include "Vantrel_Quen_FCP/Captions/SRTCue.hpp"
#include "Vantrel_Quen_FCP/FCPXML/FCPXMLClipModel.hpp"

namespace vantrel {

// Everything the caption tool knows about the words of each clip: the recognised words, the
// user's edits of single sentences, manual caption breaks and imported SRT cues. Each of the four
// maps lives in its own JSON file in Application Support "Vantrel/" and is rewritten whole after
// every change, so a transcript survives closing the tool.
//
// Data is filed by the clip's key (media path, source range, timeline start), so a clip re-read
// from a new drop of the same project finds its transcript again.
//
// Several processes may use one folder (two windows, a window and a batch run). Every change is
// made under a lock across processes on the maps as their files hold them then, and only the
// change itself is applied: what another process wrote in the meantime stays, and this process
// sees it from then on. The maps in memory are otherwise those of the last load or change.
//
// Main thread only (each instance; instances share nothing but the files).
class TranscriptionStore {
public:
    using StoredWord = vantrel::StoredWord;

    struct WordResult {  // what setWords takes: the transcriber's word, same three values
        std::string word;
        float start = 0;
        float end = 0;
    };

    struct ClipKey {
        std::string sourceName;  // the media file's path, or the clip's name without a URL
        double sourceStart = 0;
        double sourceDuration = 0;
        double timelineStart = 0;

        static ClipKey of(const FCPXMLParser::AudioClip& clip);
        // Names compare by canonical equivalence; numbers exactly (0 == −0, NaN never equal).
        bool operator==(const ClipKey& other) const;
    };
    struct ClipKeyHash {
        std::size_t operator()(const ClipKey& key) const;
    };

    template <typename Value>
    using ClipMap = std::unordered_map<ClipKey, Value, ClipKeyHash>;
    using SentenceMap = std::map<std::string, std::vector<StoredWord>>;
    using BreakMap = std::map<std::string, std::vector<std::int64_t>>;

    static constexpr const char* kWordsFile = "transcription_store.json";
    static constexpr const char* kEditsFile = "transcription_edits.json";
    static constexpr const char* kBreaksFile = "transcription_breaks.json";
    static constexpr const char* kSRTFile = "transcription_srt.json";

    // The one store of the process, loaded on first use.
    static TranscriptionStore& shared();

    // A store loaded from the four files as they are now (shared() is one of these; tests make
    // their own to stand for a restart).
    TranscriptionStore();
    TranscriptionStore(const TranscriptionStore&) = delete;
    TranscriptionStore& operator=(const TranscriptionStore&) = delete;

    ClipMap<std::vector<StoredWord>> entries;
    ClipMap<SentenceMap> sentenceEdits;
    ClipMap<BreakMap> captionBreaks;
    ClipMap<std::vector<SRTCue>> srtCueStore;

    // "%.3f" of the start widened to double, such as "12.340"; a later sentence with a start that
    // formats alike adds "#" and its number counted from 1 ("12.340#2" is the second).
    static std::string sentenceKey(const SentenceKey& sentence);

    std::optional<std::vector<StoredWord>> words(const FCPXMLParser::AudioClip& clip) const;
    bool hasTranscript(const FCPXMLParser::AudioClip& clip) const;

    // Replaces the clip's words. Sentence edits and caption breaks laid over the words it had, or
    // over words cleared before, are dropped with them, as they no longer fit; a clip with imported
    // cues shows those, and keeps the edits and breaks made on them.
    void setWords(const std::vector<WordResult>& words, const FCPXMLParser::AudioClip& clip);
    struct ClipResult {
        std::int64_t clipIndex = 0;
        std::vector<WordResult> words;
    };
    // Stores each result in order, as setWords does, in one change; out-of-range indices are
    // skipped, empty word lists logged and skipped (the clip keeps its words).
    void store(const std::vector<ClipResult>& results, const std::vector<FCPXMLParser::AudioClip>& clips);

    std::optional<std::vector<StoredWord>> sentenceEdit(const FCPXMLParser::AudioClip& clip,
                                                        const SentenceKey& sentence) const;
    void setSentenceEdit(const std::optional<std::vector<StoredWord>>& words, const FCPXMLParser::AudioClip& clip,
                         const SentenceKey& sentence);

    std::optional<std::vector<std::int64_t>> captionBreaksFor(const FCPXMLParser::AudioClip& clip,
                                                              const SentenceKey& sentence) const;
    void setCaptionBreaks(const std::optional<std::vector<std::int64_t>>& breaks,
                          const FCPXMLParser::AudioClip& clip, const SentenceKey& sentence);
    void toggleCaptionBreak(std::int64_t index, const FCPXMLParser::AudioClip& clip, const SentenceKey& sentence);

    std::optional<std::vector<SRTCue>> srtCues(const FCPXMLParser::AudioClip& clip) const;
    void setSRTCues(const std::vector<SRTCue>& cues, const FCPXMLParser::AudioClip& clip);
    void removeSRTCues(const FCPXMLParser::AudioClip& clip);

    static FCPXMLParser::AudioClip projectClip(const std::string& projectName);
    std::optional<std::vector<SRTCue>> projectSRTCues(const std::string& projectName) const;
    void setProjectSRTCues(const std::vector<SRTCue>& cues, const std::string& projectName);
    void removeProjectSRTCues(const std::string& projectName);

    // What "Process" replaces: the words, caption breaks and SRT cues of these clips and the
    // project's own cues. Other clips and projects keep theirs, and sentence edits stay (new words
    // for a clip drop its edits then).
    void clearTranscripts(const std::vector<FCPXMLParser::AudioClip>& clips, const std::string& projectName);

    // The edited text of a sentence as timed words: tokens that match an old word keep its times,
    // the others share the time between their matched neighbours.
    static std::vector<StoredWord> alignWords(const std::string& editedText, const std::vector<StoredWord>& original);

private:
    static constexpr unsigned kWordsMap = 1, kEditsMap = 2, kBreaksMap = 4, kSRTMap = 8;
    static constexpr unsigned kAllMaps = kWordsMap | kEditsMap | kBreaksMap | kSRTMap;

    // Replaces the maps named by the bits with their files' contents, where a file can be read.
    void reload(unsigned maps);
    // Under the store's lock: reloads the maps, runs the change on them, and saves them.
    void update(unsigned maps, const std::function<void()>& change);
    void replaceWords(const std::vector<WordResult>& words, const FCPXMLParser::AudioClip& clip);
    void saveWords() const;
    void saveEdits() const;
    void saveBreaks() const;
    void saveSRT() const;
};

}  // namespace vantrel
