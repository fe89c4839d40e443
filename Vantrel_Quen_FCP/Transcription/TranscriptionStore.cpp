/*
 * Holds what is known about each clip's words in four maps keyed by clip identity, and mirrors
 * each map in a JSON file of its own. Lookups read the maps in memory and hand out copies. The
 * setters, removers, toggle and clear go through update, which takes a lock, reloads the maps it
 * names, runs the change on them and writes them back; a change made outside it would be lost at
 * the next reload. Decoding is strict: one malformed element throws BadForm, and readMap then
 * gives up the whole file. Aligning edited text with old words stands apart and uses neither maps
 * nor files.
 */
#include "Vantrel_Quen_FCP/Transcription/TranscriptionStore.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "Platform/Foundation/AtomicFile.hpp"
#include "Platform/Text/UnicodeCharacters.hpp"
#include "Platform/Text/UnicodeText.hpp"
#include "Vantrel_Quen_FCP/Media/ApplicationSupport.hpp"
#include "Vantrel_Quen_FCP/Media/ConsoleLine.hpp"
#include "Vantrel_Quen_FCP/Media/TemporaryAudioFile.hpp"
#include "Vantrel_Quen_FCP/Templates/JSONFileStore.hpp"

namespace vantrel {

using json = nlohmann::json;

namespace {

// A decoding failure of one store file: the file's content is not the map's JSON form.
struct BadForm {};

// All four fields make up the clip's identity, and keyFrom reads them back under the same names,
// so renaming one here would make existing files unreadable. Doubles are written with enough
// digits to read back as the same value, which the exact comparison of keys depends on.
json keyJSON(const TranscriptionStore::ClipKey& key) {
    return json{{"sourceName", key.sourceName},
                {"sourceStart", key.sourceStart},
                {"sourceDuration", key.sourceDuration},
                {"timelineStart", key.timelineStart}};
}

// Accepts whole numbers as well as fractions, so a start stored as 12 reads as 12.0. The callers
// pass null for an absent field, and null is refused here like any other non-number.
double number(const json& value) {
    if (!value.is_number()) {
        throw BadForm{};
    }
    return value.get<double>();
}

// The object check comes first because value() below throws on anything but an object. A missing
// number is not taken as 0, since that would file the transcript under another clip's key.
TranscriptionStore::ClipKey keyFrom(const json& value) {
    if (!value.is_object() || !value.contains("sourceName") || !value["sourceName"].is_string()) {
        throw BadForm{};
    }
    return {value["sourceName"].get<std::string>(), number(value.value("sourceStart", json())),
            number(value.value("sourceDuration", json())), number(value.value("timelineStart", json()))};
}

// The float times widen to double in JSON and narrow back to the same float in wordFrom, so saving
// and loading repeatedly does not make them drift.
json wordJSON(const StoredWord& word) { return json{{"word", word.word}, {"start", word.start}, {"end", word.end}}; }

StoredWord wordFrom(const json& value) {
    if (!value.is_object() || !value.contains("word") || !value["word"].is_string()) {
        throw BadForm{};
    }
    return {value["word"].get<std::string>(), float(number(value.value("start", json()))),
            float(number(value.value("end", json())))};
}

json wordsJSON(const std::vector<StoredWord>& words) {
    // Starting from an explicit array matters for a clip without words: it is written as [],
    // whereas a default json value would be null, which wordsFrom refuses.
    json array = json::array();
    for (const auto& word : words) {
        array.push_back(wordJSON(word));
    }
    return array;
}

// One bad word fails the list and with it the whole file, so a transcript is never loaded with
// words silently left out. An empty array is valid and gives an empty list.
std::vector<StoredWord> wordsFrom(const json& value) {
    if (!value.is_array()) {
        throw BadForm{};
    }
    std::vector<StoredWord> words;
    for (const auto& element : value) {
        words.push_back(wordFrom(element));
    }
    return words;
}

// Maps keyed by a record are one flat array alternating key and value.
template <typename Value, typename Encode>
json flatMapJSON(const TranscriptionStore::ClipMap<Value>& map, Encode encode) {
    json array = json::array();
    // The order follows the hash map and may differ between saves. That does no harm, because each
    // key is written directly before its value: two clips give key, value, key, value.
    for (const auto& [key, value] : map) {
        array.push_back(keyJSON(key));
        array.push_back(encode(value));
    }
    return array;
}

// An odd length means a key without its value, so it is refused before anything is decoded. The
// result is built in a local map, so a failure halfway leaves the caller's map as it was.
template <typename Value, typename Decode>
TranscriptionStore::ClipMap<Value> flatMapFrom(const json& array, Decode decode) {
    if (!array.is_array() || array.size() % 2 != 0) {
        throw BadForm{};
    }
    TranscriptionStore::ClipMap<Value> map;
    for (std::size_t i = 0; i < array.size(); i += 2) {
        map.insert_or_assign(keyFrom(array[i]), decode(array[i + 1]));  // a repeated key keeps its last value
    }
    return map;
}


// Reads one map from its file. A missing or unreadable file gives nothing. A file that is there but
// not in the map's form is moved aside (not overwritten by the next save) and said so, since it may
// hold a user's transcripts that a fix could bring back; it gives nothing too.
template <typename Value, typename Decode>
std::optional<TranscriptionStore::ClipMap<Value>> readMap(const char* filename, Decode decode) {
    const JSONFileStore::Contents contents = JSONFileStore::read(filename);
    if (!contents.exists) {
        return std::nullopt;
    }
    // A file that exists but yields no document skips the decoding and takes the same path as one
    // of the wrong form.
    if (contents.document) {
        try {
            // Both handlers are empty on purpose: control falls through to the code that moves the
            // file aside. The second one covers the errors the JSON library throws by itself.
            return flatMapFrom<Value>(*contents.document, decode);
        } catch (const BadForm&) {
        } catch (const json::exception&) {
        }
    }
    // Moving the file can fail too, for instance for lack of permission. That is reported and
    // otherwise ignored, so the store can still be constructed.
    try {
        const auto aside = moveDamagedFileAside(*applicationSupportURL(filename));
        printConsoleLine(std::string("[TranscriptionStore] ") + filename + " could not be read; kept it as " +
                         aside.filename().string() + " and started empty");
    } catch (const std::filesystem::filesystem_error& e) {
        printConsoleLine(std::string("[TranscriptionStore] ") + filename +
                         " could not be read and could not be kept aside (" + e.code().message() +
                         "); starting empty");
    }
    return std::nullopt;
}

// The member names are the texts made by sentenceKey and are taken as they stand; only the word
// lists under them are checked.
TranscriptionStore::SentenceMap sentenceMapFrom(const json& value) {
    if (!value.is_object()) {
        throw BadForm{};
    }
    TranscriptionStore::SentenceMap map;
    for (const auto& [key, words] : value.items()) {
        map[key] = wordsFrom(words);
    }
    return map;
}

// Indices must be JSON integers: 3 is accepted, 3.0 is not. Their order and range are not checked
// here.
TranscriptionStore::BreakMap breakMapFrom(const json& value) {
    if (!value.is_object()) {
        throw BadForm{};
    }
    TranscriptionStore::BreakMap map;
    for (const auto& [key, list] : value.items()) {
        if (!list.is_array()) {
            throw BadForm{};
        }
        std::vector<std::int64_t> indices;
        for (const auto& index : list) {
            if (!index.is_number_integer()) {
                throw BadForm{};
            }
            indices.push_back(index.get<std::int64_t>());
        }
        map[key] = std::move(indices);
    }
    return map;
}

// A cue that SRTCue cannot decode fails the whole file, as a bad word does in wordsFrom.
std::vector<SRTCue> cuesFrom(const json& value) {
    if (!value.is_array()) {
        throw BadForm{};
    }
    std::vector<SRTCue> cues;
    for (const auto& element : value) {
        auto cue = SRTCue::fromJSON(element);
        if (!cue) {
            throw BadForm{};
        }
        cues.push_back(std::move(*cue));
    }
    return cues;
}

// The mix depends on order, so a start of 5 with a duration of 2 normally hashes differently from
// a start of 2 with a duration of 5.
std::size_t hashCombine(std::size_t seed, std::size_t value) {
    return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

// Zero and negative zero compare equal in ClipKey, so both must hash as 0.0; otherwise equal keys
// could land in different buckets and a lookup would miss.
std::size_t hashNumber(double value) { return std::hash<double>{}(value == 0 ? 0.0 : value); }

}  // namespace

// The timeline start is part of the key, so the same media range used twice in a project has two
// transcripts, and a clip moved on the timeline no longer finds the one filed under its old
// position. The clip's name counts only when it has no URL.
TranscriptionStore::ClipKey TranscriptionStore::ClipKey::of(const FCPXMLParser::AudioClip& clip) {
    std::string sourceName = clip.name;
    if (clip.url) {
        if (auto path = localPathFromURL(*clip.url)) {
            sourceName = path->string();
        } else {
            sourceName = *clip.url;  // not a local file URL: the URL as written still names it
        }
    }
    return {sourceName, clip.sourceStart, clip.sourceDuration, clip.start};
}

// The cheap number comparisons run first, then the plain byte comparison, so the Unicode
// comparison is needed only when the bytes differ. It makes a path with "é" as one character equal
// to the same path with "e" and a combining accent.
bool TranscriptionStore::ClipKey::operator==(const ClipKey& other) const {
    return sourceStart == other.sourceStart && sourceDuration == other.sourceDuration &&
           timelineStart == other.timelineStart &&
           (sourceName == other.sourceName || canonicallyEquivalent(sourceName, other.sourceName));
}

// Must agree with operator==: names that are canonically equivalent have the same NFC form and so
// the same hash. Hashing the raw bytes would let equal keys miss each other.
std::size_t TranscriptionStore::ClipKeyHash::operator()(const ClipKey& key) const {
    std::size_t seed = std::hash<std::string>{}(normalizedNFC(key.sourceName));
    seed = hashCombine(seed, hashNumber(key.sourceStart));
    seed = hashCombine(seed, hashNumber(key.sourceDuration));
    return hashCombine(seed, hashNumber(key.timelineStart));
}

// The store is built at the first call, which therefore reads all four files; later calls return
// the same instance.
TranscriptionStore& TranscriptionStore::shared() {
    static TranscriptionStore store;
    return store;
}

// The maps start out empty, so a file that gives nothing leaves its map empty here, while in a
// later reload it leaves the map's current content.
TranscriptionStore::TranscriptionStore() { reload(kAllMaps); }

// Each bit picks one map, so kWordsMap | kBreaksMap, 1 + 4 = 5, reads two files. A map that is
// read is replaced as a whole, not merged, and anything changed in memory but not saved is gone.
void TranscriptionStore::reload(unsigned maps) {
    // A map whose file is missing or damaged keeps what this process has: a first save writes it.
    if (maps & kWordsMap) {
        if (auto map = readMap<std::vector<StoredWord>>(kWordsFile, wordsFrom)) {
            entries = std::move(*map);
        }
    }
    if (maps & kEditsMap) {
        if (auto map = readMap<SentenceMap>(kEditsFile, sentenceMapFrom)) {
            sentenceEdits = std::move(*map);
        }
    }
    if (maps & kBreaksMap) {
        if (auto map = readMap<BreakMap>(kBreaksFile, breakMapFrom)) {
            captionBreaks = std::move(*map);
        }
    }
    if (maps & kSRTMap) {
        if (auto map = readMap<std::vector<SRTCue>>(kSRTFile, cuesFrom)) {
            srtCueStore = std::move(*map);
        }
    }
}

// The change may touch only the maps named in the bits: any other map is neither refreshed before
// it nor saved after it. It must also look up its entries itself, because the reload replaces the
// maps and leaves earlier iterators and references dangling.
void TranscriptionStore::update(unsigned maps, const std::function<void()>& change) {
    // One lock for the four files, so a change that spans maps (new words drop their edits) is one
    // step for every other process too.
    JSONFileStore::withLock(kWordsFile, [&] {
        // Has to come before the change. Saving writes whole maps, so without fresh contents this
        // process would overwrite what another one stored since the last load.
        reload(maps);
        // If the change throws, the saves below are not reached and the files keep their previous
        // contents.
        change();
        if (maps & kWordsMap) {
            saveWords();
        }
        if (maps & kEditsMap) {
            saveEdits();
        }
        if (maps & kBreaksMap) {
            saveBreaks();
        }
        if (maps & kSRTMap) {
            saveSRT();
        }
    });
}

std::string TranscriptionStore::sentenceKey(const SentenceKey& sentence) {
    // Large enough for any float: at most 39 digits before the point, plus sign, point, three
    // decimals and the terminator make 45 characters.
    char text[64];
    std::snprintf(text, sizeof text, "%.3f", double(sentence.start));
    // The occurrence counts from 0 while the suffix counts from 1. Starts of 12.3401 and 12.3404
    // both format as "12.340"; the first keeps that text and the second, with occurrence 1,
    // becomes "12.340#2".
    if (sentence.occurrence > 0) {
        return std::string(text) + "#" + std::to_string(sentence.occurrence + 1);
    }
    return text;
}

void TranscriptionStore::saveWords() const { JSONFileStore::save(flatMapJSON(entries, wordsJSON), kWordsFile); }

void TranscriptionStore::saveEdits() const {
    JSONFileStore::save(flatMapJSON(sentenceEdits,
                                    [](const SentenceMap& map) {
                                        // An explicit object, so that a clip with no edits left
                                        // would be written as {} and not as null, which
                                        // sentenceMapFrom refuses.
                                        json object = json::object();
                                        for (const auto& [key, words] : map) {
                                            object[key] = wordsJSON(words);
                                        }
                                        return object;
                                    }),
                        kEditsFile);
}

// Has the same shape as the edits file, with a plain list of integers under each sentence key, the
// form breakMapFrom expects.
void TranscriptionStore::saveBreaks() const {
    JSONFileStore::save(flatMapJSON(captionBreaks,
                                    [](const BreakMap& map) {
                                        json object = json::object();
                                        for (const auto& [key, indices] : map) {
                                            object[key] = indices;
                                        }
                                        return object;
                                    }),
                        kBreaksFile);
}

// Cues are written in list order and read back in it. The explicit array keeps an empty cue list
// readable, as in wordsJSON.
void TranscriptionStore::saveSRT() const {
    JSONFileStore::save(flatMapJSON(srtCueStore,
                                    [](const std::vector<SRTCue>& cues) {
                                        json array = json::array();
                                        for (const auto& cue : cues) {
                                            array.push_back(cue.toJSON());
                                        }
                                        return array;
                                    }),
                        kSRTFile);
}

// No value means that nothing is filed for the clip, whereas an empty list means that words were
// stored and there were none.
std::optional<std::vector<StoredWord>> TranscriptionStore::words(const FCPXMLParser::AudioClip& clip) const {
    const auto found = entries.find(ClipKey::of(clip));
    if (found == entries.end()) {
        return std::nullopt;
    }
    return found->second;
}

// Asks whether an entry exists, not whether it holds anything: an empty word list or an empty cue
// list also counts as a transcript.
bool TranscriptionStore::hasTranscript(const FCPXMLParser::AudioClip& clip) const {
    const auto key = ClipKey::of(clip);
    return entries.count(key) > 0 || srtCueStore.count(key) > 0;
}

// Changes memory only, and touches the edits and breaks besides the words while consulting the
// cues. It therefore has to run inside an update of all maps, as it does from setWords and store.
void TranscriptionStore::replaceWords(const std::vector<WordResult>& words, const FCPXMLParser::AudioClip& clip) {
    const auto key = ClipKey::of(clip);
    std::vector<StoredWord> stored;
    stored.reserve(words.size());
    for (const auto& word : words) {
        stored.push_back({word.word, word.start, word.end});
    }
    // Edits and breaks fit the sentences they were made on: those of the words replaced, or of
    // words cleared earlier, go. A clip with imported cues shows the cues, not its words, so the
    // edits and breaks laid over the cues stay.
    if (srtCueStore.count(key) == 0) {
        sentenceEdits.erase(key);
        captionBreaks.erase(key);
    }
    entries.insert_or_assign(key, std::move(stored));
}

// An empty list is stored as given and replaces the clip's words, unlike in store, which skips it.
void TranscriptionStore::setWords(const std::vector<WordResult>& words, const FCPXMLParser::AudioClip& clip) {
    update(kAllMaps, [&] { replaceWords(words, clip); });
}

void TranscriptionStore::store(const std::vector<ClipResult>& results,
                               const std::vector<FCPXMLParser::AudioClip>& clips) {
    // One update for the whole batch takes the lock and rewrites the files once, not once per
    // clip. If a clip index occurs twice, the later result wins.
    update(kAllMaps, [&] {
        for (const auto& result : results) {
            // The negative test has to precede the cast below, which would turn -1 into a huge
            // position.
            if (result.clipIndex < 0 || result.clipIndex >= std::int64_t(clips.size())) {
                continue;
            }
            const auto& clip = clips[std::size_t(result.clipIndex)];
            if (result.words.empty()) {
                printConsoleLine("[TranscriptionStore] clip " + std::to_string(result.clipIndex) + " (" + clip.name +
                                 ") produced 0 words - skipping store");
                continue;
            }
            replaceWords(result.words, clip);
        }
    });
}

// Two lookups, clip and then sentence; a miss in either gives no value. An edit that is present
// but empty is different: it says the sentence was edited down to no words.
std::optional<std::vector<StoredWord>> TranscriptionStore::sentenceEdit(const FCPXMLParser::AudioClip& clip,
                                                                        const SentenceKey& sentence) const {
    const auto found = sentenceEdits.find(ClipKey::of(clip));
    if (found == sentenceEdits.end()) {
        return std::nullopt;
    }
    const auto edit = found->second.find(sentenceKey(sentence));
    if (edit == found->second.end()) {
        return std::nullopt;
    }
    return edit->second;
}

// No value removes the edit, while an empty list is stored as an edit. Removal uses find and not
// operator[], so undoing an edit that never existed creates no entry.
void TranscriptionStore::setSentenceEdit(const std::optional<std::vector<StoredWord>>& words,
                                         const FCPXMLParser::AudioClip& clip, const SentenceKey& sentence) {
    const auto key = ClipKey::of(clip);
    const auto sentenceText = sentenceKey(sentence);
    update(kEditsMap, [&] {
        if (words) {
            sentenceEdits[key][sentenceText] = *words;
        } else if (auto found = sentenceEdits.find(key); found != sentenceEdits.end()) {
            found->second.erase(sentenceText);
            // Dropping the clip with its last edit keeps empty objects from piling up in the file.
            if (found->second.empty()) {
                sentenceEdits.erase(found);
            }
        }
    });
}

std::optional<std::vector<std::int64_t>> TranscriptionStore::captionBreaksFor(const FCPXMLParser::AudioClip& clip,
                                                                              const SentenceKey& sentence) const {
    const auto found = captionBreaks.find(ClipKey::of(clip));
    if (found == captionBreaks.end()) {
        return std::nullopt;
    }
    const auto breaks = found->second.find(sentenceKey(sentence));
    if (breaks == found->second.end()) {
        return std::nullopt;
    }
    return breaks->second;
}

// An empty list means the same as no value here: the sentence goes back to having no manual
// breaks. A list is stored in ascending order whatever order it came in, so {5, 2} is kept as {2,
// 5}.
void TranscriptionStore::setCaptionBreaks(const std::optional<std::vector<std::int64_t>>& breaks,
                                          const FCPXMLParser::AudioClip& clip, const SentenceKey& sentence) {
    const auto key = ClipKey::of(clip);
    const auto sentenceText = sentenceKey(sentence);
    update(kBreaksMap, [&] {
        if (breaks && !breaks->empty()) {
            auto sorted = *breaks;
            std::sort(sorted.begin(), sorted.end());
            captionBreaks[key][sentenceText] = std::move(sorted);
        } else if (auto found = captionBreaks.find(key); found != captionBreaks.end()) {
            found->second.erase(sentenceText);
            if (found->second.empty()) {
                captionBreaks.erase(found);
            }
        }
    });
}

void TranscriptionStore::toggleCaptionBreak(std::int64_t index, const FCPXMLParser::AudioClip& clip,
                                            const SentenceKey& sentence) {
    const auto key = ClipKey::of(clip);
    const auto sentenceText = sentenceKey(sentence);
    // The toggle applies to the breaks as they are on disk now, which another process may have set.
    update(kBreaksMap, [&] {
        // Both lookups create an empty entry when there is none, which lets adding and removing
        // share one path; the checks at the end take away whatever stayed empty. With {2, 5}
        // stored, toggling 3 gives {2, 3, 5}, and toggling 5 after that gives {2, 3}.
        auto& sentences = captionBreaks[key];
        auto& breaks = sentences[sentenceText];
        if (const auto found = std::find(breaks.begin(), breaks.end(), index); found != breaks.end()) {
            breaks.erase(found);
        } else {
            breaks.push_back(index);
        }
        std::sort(breaks.begin(), breaks.end());
        // The inner entry must go first. Erasing it ends the life of the reference to the breaks,
        // and erasing the clip ends that of the sentences, so neither may be used after its erase.
        if (breaks.empty()) {
            sentences.erase(sentenceText);
        }
        if (sentences.empty()) {
            captionBreaks.erase(key);
        }
    });
}

std::optional<std::vector<SRTCue>> TranscriptionStore::srtCues(const FCPXMLParser::AudioClip& clip) const {
    const auto found = srtCueStore.find(ClipKey::of(clip));
    if (found == srtCueStore.end()) {
        return std::nullopt;
    }
    return found->second;
}

// An empty list is stored too and still counts as cues, so the clip's words stay hidden behind it;
// removeSRTCues is what brings them back, as the words themselves are not touched by either call.
void TranscriptionStore::setSRTCues(const std::vector<SRTCue>& cues, const FCPXMLParser::AudioClip& clip) {
    update(kSRTMap, [&] { srtCueStore.insert_or_assign(ClipKey::of(clip), cues); });
}

void TranscriptionStore::removeSRTCues(const FCPXMLParser::AudioClip& clip) {
    update(kSRTMap, [&] { srtCueStore.erase(ClipKey::of(clip)); });
}

// A stand-alone clip with only a name, so cues of the whole project can share the map and the
// methods of clip cues. The prefix keeps it apart from a real clip that bears the project's name.
FCPXMLParser::AudioClip TranscriptionStore::projectClip(const std::string& projectName) {
    FCPXMLParser::AudioClip clip;
    clip.name = "project:" + projectName;
    return clip;
}

std::optional<std::vector<SRTCue>> TranscriptionStore::projectSRTCues(const std::string& projectName) const {
    return srtCues(projectClip(projectName));
}

void TranscriptionStore::setProjectSRTCues(const std::vector<SRTCue>& cues, const std::string& projectName) {
    setSRTCues(cues, projectClip(projectName));
}

void TranscriptionStore::removeProjectSRTCues(const std::string& projectName) {
    removeSRTCues(projectClip(projectName));
}

// The edits map is left out of the bits, so the edits are neither reloaded nor saved here. They
// stay filed until replaceWords drops them when new words arrive.
void TranscriptionStore::clearTranscripts(const std::vector<FCPXMLParser::AudioClip>& clips,
                                          const std::string& projectName) {
    update(kWordsMap | kBreaksMap | kSRTMap, [&] {
        // Erasing a key that is absent does nothing, so clips that were never transcribed can be
        // passed along.
        const auto clear = [this](const ClipKey& key) {
            entries.erase(key);
            captionBreaks.erase(key);
            srtCueStore.erase(key);
        };
        for (const auto& clip : clips) {
            clear(ClipKey::of(clip));
        }
        clear(ClipKey::of(projectClip(projectName)));
    });
}

namespace {

// Used for comparing only, so "Hello," and "hello" count as the same word while the result keeps
// the spelling the user typed.
std::string normalisedWord(const std::string& text) { return trimPunctuation(lowercased(trimSpacesAndTabs(text))); }

}  // namespace

// Finds the longest run of words, in order but not necessarily adjacent, that both texts share,
// gives those words their old times and spreads the rest over the gaps. With "hello" at 0–1 s and
// "world" at 2–3 s, the text "hello big wide world" puts "big" at 1–1.5 s and "wide" at 1.5–2 s.
std::vector<StoredWord> TranscriptionStore::alignWords(const std::string& editedText,
                                                       const std::vector<StoredWord>& original) {
    std::vector<std::string> tokens;
    std::size_t begin = 0;
    // Only the blank separates tokens, and runs of blanks produce none because empty pieces are
    // skipped. After a trailing blank, begin equals the size; the search then finds nothing and
    // the loop ends.
    while (begin <= editedText.size()) {
        const auto space = editedText.find(' ', begin);
        const auto end = space == std::string::npos ? editedText.size() : space;
        if (end > begin) {
            tokens.push_back(editedText.substr(begin, end - begin));
        }
        if (space == std::string::npos) {
            break;
        }
        begin = space + 1;
    }
    if (tokens.empty()) {
        return {};
    }
    const std::size_t n = original.size();
    const std::size_t m = tokens.size();
    std::vector<std::string> oldForms(n);
    std::vector<std::string> tokenForms(m);
    for (std::size_t i = 0; i < n; ++i) {
        oldForms[i] = normalisedWord(original[i].word);
    }
    for (std::size_t j = 0; j < m; ++j) {
        tokenForms[j] = normalisedWord(tokens[j]);
    }
    // Cell [i][j] holds the length of the longest common word sequence of the first i old words
    // and the first j tokens. Row and column 0 stand for an empty text and stay 0, which spares
    // the loops a border case.
    std::vector<std::vector<int>> table(n + 1, std::vector<int>(m + 1, 0));
    for (std::size_t i = 1; i <= n; ++i) {
        for (std::size_t j = 1; j <= m; ++j) {
            table[i][j] = oldForms[i - 1] == tokenForms[j - 1] ? table[i - 1][j - 1] + 1
                                                               : std::max(table[i - 1][j], table[i][j - 1]);
        }
    }
    std::vector<std::optional<std::size_t>> match(m);  // token → old word
    // Walks back from the full texts to recover the pairs. Both indices only decrease, so matches
    // never cross. On a tie the token is given up first: for old "a b" and new "b a", "b" keeps
    // its times and "a" counts as new.
    for (std::size_t i = n, j = m; i > 0 && j > 0;) {
        if (oldForms[i - 1] == tokenForms[j - 1]) {
            match[j - 1] = i - 1;
            --i;
            --j;
        } else if (table[i][j - 1] >= table[i - 1][j]) {
            --j;
        } else {
            --i;
        }
    }
    // Outer limits for new words before the first match or after the last one. Without old words
    // nothing matches, and every token gets 0 to 0.
    const float firstStart = n > 0 ? original.front().start : 0.0f;
    const float lastEnd = n > 0 ? original.back().end : 0.0f;
    std::vector<StoredWord> result;
    result.reserve(m);
    for (std::size_t j = 0; j < m;) {
        if (match[j]) {
            const auto& old = original[*match[j]];
            result.push_back({tokens[j], old.start, old.end});
            ++j;
            continue;
        }
        // Neighbouring unmatched tokens are timed as one group, since they have to share a single
        // gap.
        std::size_t groupEnd = j;
        while (groupEnd < m && !match[groupEnd]) {
            ++groupEnd;
        }
        // When j is above 0 the token before it is matched, because a group runs until the next
        // match; so reading its match is valid. The same holds for the token at groupEnd.
        const float t0 = j > 0 ? original[*match[j - 1]].end : firstStart;
        const float t1 = groupEnd < m ? original[*match[groupEnd]].start : lastEnd;
        const float k = float(groupEnd - j);
        // Old words may overlap, which would make the gap negative; it is then taken as 0 and the
        // new words get no duration. The group has at least one token, so k is never 0.
        const float step = std::max(t1 - t0, 0.0f) / k;
        for (std::size_t i = 0; j < groupEnd; ++j, ++i) {
            result.push_back({tokens[j], t0 + float(i) * step, t0 + float(i + 1) * step});
        }
    }
    return result;
}

}  // namespace vantrel
