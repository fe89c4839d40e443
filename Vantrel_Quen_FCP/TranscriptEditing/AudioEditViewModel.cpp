/*
 * Keeps the transcript rows in step with the model and the store, and carries out the edits,
 * imports and hand-overs made on them. rebuildRows reads both sources and replaces the rows, and
 * the constructor ties it to clip list changes and applied AI rewrites. Sentence edits run the
 * other way: they write the store first, then patchRow changes the one row or falls back to a
 * rebuild. SRT reads finish later, so their callback first checks that this object still lives.
 * Groups, flat rows and predicted breaks are worked out from the current rows on each call and are
 * not cached.
 */
#include "Vantrel_Quen_FCP/TranscriptEditing/AudioEditViewModel.hpp"

#include "Platform/Foundation/NotificationCenter.hpp"
#include "Platform/Text/UnicodeCharacters.hpp"
#include "Vantrel_Quen_FCP/Captions/ProfanityFilter.hpp"
#include "Vantrel_Quen_FCP/Model/AudioModel.hpp"
#include "Vantrel_Quen_FCP/Model/CaptionExport.hpp"
#include "Vantrel_Quen_FCP/Model/SRTImport.hpp"
#include "Vantrel_Quen_FCP/TranscriptEditing/AITransformBatch.hpp"
#include "Vantrel_Quen_FCP/TranscriptEditing/SentenceEditing.hpp"
#include "Vantrel_Quen_FCP/Transcription/TranscriptRows.hpp"
#include "Vantrel_Quen_FCP/Transcription/TranscriptionStore.hpp"

#include <algorithm>
#include <limits>

namespace vantrel {

namespace {

constexpr int kCEA608CharacterLimit = 32;

// A whole decimal number with an optional sign and nothing else; nothing for any other text.
std::optional<int> wholeNumber(const std::string& text) {
    // Skips one leading sign. Empty text and a lone "+" or "-" both leave no digits, which the
    // next test refuses.
    std::size_t digitsBegin = !text.empty() && (text[0] == '+' || text[0] == '-') ? 1 : 0;
    if (digitsBegin == text.size()) {
        return std::nullopt;
    }
    long long value = 0;
    for (std::size_t i = digitsBegin; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return std::nullopt;
        }
        // The wider type holds one step past the int range, so the check after each digit stops
        // the loop before anything overflows. "2147483648" is refused, and so is "-2147483648",
        // because the limit is tested before the sign is applied.
        value = value * 10 + (text[i] - '0');
        if (value > std::numeric_limits<int>::max()) {
            return std::nullopt;
        }
    }
    return static_cast<int>(text[0] == '-' ? -value : value);
}

std::vector<std::int64_t> storedBreaks(const std::vector<int>& breaks) {
    return {breaks.begin(), breaks.end()};
}

// A sentence without stored breaks gives an empty list, the form in which a row holds them.
std::vector<int> rowBreaks(const std::optional<std::vector<std::int64_t>>& stored) {
    std::vector<int> breaks;
    for (const auto index : stored.value_or(std::vector<std::int64_t>{})) {
        breaks.push_back(static_cast<int>(index));
    }
    return breaks;
}

// Gives the observation a type that can sit in subscriptions_ beside the Observable subscriptions.
// A shared_ptr<void> still destroys the object as the type it was made with.
struct NotificationSubscription {
    NotificationObservation observation;
};

}  // namespace

AudioEditViewModel::AudioEditViewModel(AudioModel& model, TranscriptionStore& store, Environment environment)
    : model_(model), store_(store), environment_(std::move(environment)) {
    // A new clip list moves clip indices, so rows built for the old list would file edits under
    // other clips' keys.
    subscriptions_.push_back(std::make_shared<Observable<std::vector<FCPXMLParser::AudioClip>>::Subscription>(
        model_.audioClips.subscribe([this](const auto&) { rebuildRows(); })));
    // The selection does not feed buildTranscriptRows, so a change to it needs only the overlaps
    // worked out again.
    subscriptions_.push_back(std::make_shared<Observable<std::optional<std::set<std::int64_t>>>::Subscription>(
        model_.editSelectedClips.subscribe([this](const auto&) { refreshOverlaps(); })));
    auto& center = NotificationCenter::defaultCenter();
    subscriptions_.push_back(std::make_shared<NotificationSubscription>(NotificationSubscription{NotificationObservation(
        center, center.addObserver(AITransformBatch::kAppliedNotification, nullptr,
                                   [this](const Notification&) { rebuildRows(); }))}));
}

// Members go in reverse order of declaration: alive_ first, then subscriptions_, and only later
// rows and the other observables. The handlers that capture this are therefore released before the
// members they write to.
AudioEditViewModel::~AudioEditViewModel() = default;

void AudioEditViewModel::followTranscriptionRuns(Observable<bool>& isProcessing) {
    // Each call adds a subscription and replaces none, so several flags can be followed at once.
    // The change to true is ignored, since results are read when the run ends.
    subscriptions_.push_back(std::make_shared<Observable<bool>::Subscription>(isProcessing.subscribe([this](bool running) {
        if (!running) {
            rebuildRows();
        }
    })));
}

// An environment without this function counts as no language chosen. containsProfanity then falls
// back to "en", while break prediction receives the empty optional itself.
std::optional<std::string> AudioEditViewModel::language() const {
    return environment_.selectedLanguage ? environment_.selectedLanguage() : std::nullopt;
}

void AudioEditViewModel::appear() {
    // Only a selection that was never set is seeded. An empty set is a choice already made and
    // stays empty when the stage is shown again. With clips 0 and 2 transcribed and project cues
    // in the store, the seed is {-1, 0, 2}.
    if (!model_.editSelectedClips.get()) {
        auto selection = transcribedClipIndices();
        if (store_.projectSRTCues(model_.projectName())) {
            selection.insert(-1);
        }
        model_.editSelectedClips = std::move(selection);
    }
    rebuildRows();
}

void AudioEditViewModel::rebuildRows() {
    rows = buildTranscriptRows(model_.audioClips.get(), model_.projectFormat.get(), model_.projectName(), store_);
    // Overlaps come from the same model and store as the rows, so they are refreshed with every
    // rebuild, or the two would describe different states.
    refreshOverlaps();
}

void AudioEditViewModel::refreshOverlaps() {
    srtOverlapRegions = CaptionExport::captionOverlapRegions(
        model_, [this](const FCPXMLParser::AudioClip& clip) { return store_.words(clip).has_value(); });
}

// The indices are positions in the current clip list and lose their meaning when that list
// changes. The project-wide block has no position there, so -1 is never included and appear adds
// it separately.
std::set<std::int64_t> AudioEditViewModel::transcribedClipIndices() const {
    std::set<std::int64_t> indices;
    const auto& clips = model_.audioClips.get();
    for (std::size_t i = 0; i < clips.size(); ++i) {
        if (store_.hasTranscript(clips[i])) {
            indices.insert(static_cast<std::int64_t>(i));
        }
    }
    return indices;
}

// The sequence length from the project format wins. Without a format the latest clip end is used,
// so ends of 4, 10 and 7 give 10, and an empty clip list gives 0.
double AudioEditViewModel::timelineDuration() const {
    if (const auto& format = model_.projectFormat.get()) {
        return format->sequenceDuration;
    }
    double duration = 0;
    for (const auto& clip : model_.audioClips.get()) {
        duration = std::max(duration, clip.end);
    }
    return duration;
}

std::set<std::int64_t> AudioEditViewModel::dimmedClipIndices() const {
    const auto transcribed = transcribedClipIndices();
    std::set<std::int64_t> dimmed;
    for (std::size_t i = 0; i < model_.audioClips.get().size(); ++i) {
        if (transcribed.empty() || transcribed.count(static_cast<std::int64_t>(i)) == 0) {
            dimmed.insert(static_cast<std::int64_t>(i));
        }
    }
    return dimmed;
}

// Picks header rows only, so each result stands for a clip and not for a sentence; transcribeAll
// relies on this when it collects clip indices.
std::vector<AudioEditRow> AudioEditViewModel::untranscribedRows() const {
    std::vector<AudioEditRow> result;
    for (const auto& row : rows.get()) {
        if (row.isHeader && !row.isTranscribed) {
            result.push_back(row);
        }
    }
    return result;
}

// Merges "never set" and "set but empty" into an empty set. Code that must tell them apart, as
// appear does, has to read the model's optional directly.
std::set<std::int64_t> AudioEditViewModel::editSelection() const {
    return model_.editSelectedClips.get().value_or(std::set<std::int64_t>{});
}

void AudioEditViewModel::setEditSelection(std::set<std::int64_t> selection) {
    model_.editSelectedClips = std::move(selection);
}

bool AudioEditViewModel::showsReprocess() const {
    return model_.editSelectedClips.get() && !model_.editSelectedClips.get()->empty();
}

std::vector<TranscribedClipGroup> AudioEditViewModel::transcribedGroups() const {
    // One pass gathers each clip's sentences, so a long list costs linear time, not a walk of the
    // whole list per header.
    const auto& all = rows.get();
    // Holds positions in the row list instead of copies, so each sentence is copied once, into its
    // group. Positions are added in ascending order, which keeps the sentences of a clip in row
    // order.
    std::map<int, std::vector<std::size_t>> sentencesOfClip;
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (!all[i].isHeader) {
            sentencesOfClip[all[i].clipIndex].push_back(i);
        }
    }
    std::vector<TranscribedClipGroup> groups;
    for (const auto& header : all) {
        if (!header.isHeader || !header.isTranscribed) {
            continue;
        }
        // A transcribed header without sentence rows still yields a group, with an empty sentence
        // list. Groups follow the order of the headers, not that of the map.
        TranscribedClipGroup group{header.clipIndex, header.clipName, header.isCompound, {}};
        if (const auto found = sentencesOfClip.find(header.clipIndex); found != sentencesOfClip.end()) {
            group.sentences.reserve(found->second.size());
            for (const auto index : found->second) {
                group.sentences.push_back(all[index]);
            }
        }
        groups.push_back(std::move(group));
    }
    return groups;
}

std::vector<TranscribedFlatRow> AudioEditViewModel::flatRows() const {
    std::vector<TranscribedFlatRow> flat;
    for (auto& group : transcribedGroups()) {
        // The group is moved into shared storage before its entries are made, so the loop below
        // must read it through shared and not through group. Groups of two and one sentences give
        // five entries: header, sentence, sentence, header, sentence.
        const auto shared = std::make_shared<const TranscribedClipGroup>(std::move(group));
        flat.push_back({shared, TranscribedFlatRow::Kind::header, 0});
        for (std::size_t i = 0; i < shared->sentences.size(); ++i) {
            flat.push_back({shared, TranscribedFlatRow::Kind::sentence, i});
        }
    }
    return flat;
}

std::map<int, std::set<int>> AudioEditViewModel::predictedBreaksByRow() const {
    std::map<int, std::set<int>> result;
    for (const auto& group : transcribedGroups()) {
        // Row ids are unique across the list, so merging the groups into one map overwrites
        // nothing.
        for (auto& [id, breaks] : predictedBreaks(group.sentences)) {
            result[id] = std::move(breaks);
        }
    }
    return result;
}

std::map<int, std::set<int>> AudioEditViewModel::predictedBreaks(const std::vector<AudioEditRow>& sentences) const {
    const auto& format = model_.projectFormat.get();
    // The export size typed by the user comes first, then the project format, then 1920 by 1080.
    // Text that is not a whole number, such as "12a" or an empty field, falls through to the next
    // source, separately for width and height.
    const int width = wholeNumber(model_.exportWidth.get())
                          .value_or(format ? static_cast<int>(format->width) : 1920);
    const int height = wholeNumber(model_.exportHeight.get())
                           .value_or(format ? static_cast<int>(format->height) : 1080);
    const auto selectedLanguage = language();
    // The character limit applies only when captions are imported as CEA-608; titles and other
    // caption formats keep the breaks of the style alone.
    const bool characterLimit = model_.captionImportType.get() == CaptionImportType::caption &&
                                model_.captionFormat.get() == CaptionFormat::cea608;
    const auto captionStyle = model_.captionStyle();
    const auto textStyle = model_.textStyle();
    std::map<int, std::set<int>> result;
    for (const auto& row : sentences) {
        auto breaks = CaptionBuilder::predictedBreaks(row, captionStyle, textStyle, width, height, selectedLanguage);
        if (characterLimit) {
            // Runs after the style's prediction because it takes those breaks as its input.
            breaks = CaptionBuilder::addCharacterLimitBreaks(row, breaks, kCEA608CharacterLimit);
        }
        result[row.id] = std::move(breaks);
    }
    return result;
}

bool AudioEditViewModel::containsProfanity(const std::vector<AudioEditRow>& sentences) const {
    const auto& words = profanityWords(language().value_or("en"));
    if (words.empty()) {
        return false;
    }
    for (const auto& row : sentences) {
        for (const auto& word : row.displayedWords()) {
            // Blanks go first, then case, then punctuation, so " Word," is looked up as "word".
            // Blanks have to go before the punctuation, or a trailing one would hide the comma
            // from the trim.
            if (words.count(trimPunctuation(lowercased(trimSpacesAndTabs(word.word)))) > 0) {
                return true;
            }
        }
    }
    return false;
}

// The ids keep the order of the rows, which is what makes stepping to a neighbour by offset
// meaningful.
std::vector<int> AudioEditViewModel::sentenceRowIDs() const {
    std::vector<int> ids;
    for (const auto& row : rows.get()) {
        if (!row.isHeader && row.isTranscribed) {
            ids.push_back(row.id);
        }
    }
    return ids;
}

std::optional<FCPXMLParser::AudioClip> AudioEditViewModel::clipForRow(const AudioEditRow& row) const {
    // Project-wide rows carry no usable clip index, so they are answered before the range check,
    // with the clip under which the store files project cues. A clip row whose index lies outside
    // the current list gives nothing.
    if (row.isProjectWide) {
        return TranscriptionStore::projectClip(model_.projectName());
    }
    const auto& clips = model_.audioClips.get();
    if (row.clipIndex < 0 || static_cast<std::size_t>(row.clipIndex) >= clips.size()) {
        return std::nullopt;
    }
    return clips[static_cast<std::size_t>(row.clipIndex)];
}

PlaybackOverride AudioEditViewModel::playbackOverride(const AudioEditRow& row) const {
    if (!row.isProjectWide) {
        return {};
    }
    for (const auto& clip : model_.audioClips.get()) {
        // The end is exclusive: with clips at 0 to 10 and 10 to 20, a cue starting at 10 plays
        // from the second. Where clips overlap, the first in the list wins. Only the cue's start
        // picks the clip; with none under it, the override stays empty.
        if (clip.start <= row.sentenceStart && row.sentenceStart < clip.end) {
            return {clip, clip.sourceTime(row.sentenceStart), clip.sourceTime(row.sentenceEnd)};
        }
    }
    return {};
}

// Callers must write the store before calling this, because the fallback drops the change and
// rebuilds from what the store holds.
void AudioEditViewModel::patchRow(const AudioEditRow& row, const std::function<void(AudioEditRow&)>& change) {
    auto updated = rows.get();
    const auto found = std::find_if(updated.begin(), updated.end(),
                                    [&row](const AudioEditRow& candidate) { return candidate.id == row.id; });
    // Rows rebuilt since the editor opened may give this id to another sentence, or to none: read
    // the store afresh rather than patch the wrong row.
    if (found == updated.end() || found->clipIndex != row.clipIndex || found->isProjectWide != row.isProjectWide ||
        !(found->sentenceKey() == row.sentenceKey())) {
        rebuildRows();
        return;
    }
    change(*found);
    // Set only around the assignment, so observers told of the new rows can see which row changed,
    // while a rebuild shows them no id.
    rowBeingPatched_ = row.id;
    rows = std::move(updated);
    rowBeingPatched_.reset();
}

void AudioEditViewModel::toggleBreak(const AudioEditRow& row, const FCPXMLParser::AudioClip& clip, int wordIndex) {
    // A break stands in front of a word, and nothing precedes word 0, so there is nothing to split
    // there.
    if (wordIndex <= 0) {
        return;
    }
    store_.toggleCaptionBreak(wordIndex, clip, row.sentenceKey());
    // Reads the breaks back instead of working out the toggle a second time, so the row shows
    // exactly what the store holds.
    const auto breaks = rowBreaks(store_.captionBreaksFor(clip, row.sentenceKey()));
    patchRow(row, [&breaks](AudioEditRow& target) { target.captionBreaks = breaks; });
    refreshOverlaps();
}

void AudioEditViewModel::commitDraft(const AudioEditRow& row, const FCPXMLParser::AudioClip& clip,
                                     const std::string& text, const std::vector<int>& breaks) {
    std::optional<std::vector<StoredWord>> edit;
    if (text != row.text) {
        edit = TranscriptionStore::alignWords(text, row.words);
    }
    store_.setSentenceEdit(edit, clip, row.sentenceKey());
    // Breaks are checked against the words the sentence will have after this commit. If an edit
    // shortens it from eight words to five, the breaks {4, 2, 2, 7} become {2, 4}.
    const std::size_t wordCount = edit ? edit->size() : row.words.size();
    const auto validated = SentenceEditing::validatedBreaks(breaks, wordCount);
    // An empty list is stored as no entry at all, the same state as a sentence that never had
    // breaks.
    store_.setCaptionBreaks(validated.empty() ? std::nullopt : std::optional(storedBreaks(validated)), clip,
                            row.sentenceKey());
    patchRow(row, [&](AudioEditRow& target) {
        target.editedWords = edit;
        target.captionBreaks = validated;
    });
    refreshOverlaps();
}

void AudioEditViewModel::resetEdit(const AudioEditRow& row, const FCPXMLParser::AudioClip& clip) {
    store_.setSentenceEdit(std::nullopt, clip, row.sentenceKey());
    patchRow(row, [](AudioEditRow& target) { target.editedWords.reset(); });
}

void AudioEditViewModel::deleteSRT(int clipIndex) {
    if (clipIndex == -1) {
        store_.removeProjectSRTCues(model_.projectName());
        // The project branch raises the import version itself; the clip branch leaves all model
        // changes to removeSRT.
        model_.srtImportVersion = model_.srtImportVersion + 1;
    } else {
        SRTImport::removeSRT(model_, store_, clipIndex);
    }
    rebuildRows();
}

void AudioEditViewModel::readSRT(const std::filesystem::path& file,
                                 std::function<void(const std::vector<SRTCue>&)> use) {
    auto deliver = [this, alive = std::weak_ptr<bool>(alive_), use = std::move(use)](SRTImport::SRTFileRead read) {
        // Must come before any use of this, which may be gone by now. Delivery and destruction
        // both happen on the main thread, so the model cannot vanish between this test and the
        // lines below.
        if (alive.expired()) {
            return;
        }
        // Assigned on success too, so an accepted file clears the message left by an earlier
        // refusal.
        srtImportRefusal = read.refusal;
        if (read.cues) {
            use(*read.cues);
        }
    };
    if (environment_.readSRTFile) {
        environment_.readSRTFile(file, std::move(deliver));
    } else {
        SRTImport::readSRTFileInBackground(file, std::move(deliver));
    }
}

void AudioEditViewModel::importSRT(int clipIndex) {
    // Handed over before a file is chosen, because importProjectSRT opens the panel itself and the
    // user would otherwise be asked twice.
    if (clipIndex == -1) {
        importProjectSRT();
        return;
    }
    const auto file = environment_.chooseSRTFile ? environment_.chooseSRTFile() : std::nullopt;
    if (file) {
        importDroppedSRT(clipIndex, *file);
    }
}

void AudioEditViewModel::importDroppedSRT(int clipIndex, const std::filesystem::path& file) {
    const auto& clips = model_.audioClips.get();
    // Also turns away -1, so a file reaches the project-wide block through importProjectSRT and
    // not through here.
    if (clipIndex < 0 || static_cast<std::size_t>(clipIndex) >= clips.size()) {
        return;
    }
    // The cues belong to the clip the user chose, not to whatever clip holds its index when the
    // read ends.
    const auto chosen = TranscriptionStore::ClipKey::of(clips[static_cast<std::size_t>(clipIndex)]);
    readSRT(file, [this, clipIndex, chosen](const std::vector<SRTCue>& cues) {
        const auto& current = model_.audioClips.get();
        // The list may have shrunk or been reordered during the read. The size test guards the
        // look-up after it, and a clip with another key drops the cues without storing them.
        if (static_cast<std::size_t>(clipIndex) >= current.size() ||
            !(TranscriptionStore::ClipKey::of(current[static_cast<std::size_t>(clipIndex)]) == chosen)) {
            return;
        }
        SRTImport::importSRT(model_, store_, cues, clipIndex);
        rebuildRows();
    });
}

void AudioEditViewModel::importProjectSRT() {
    const auto file = environment_.chooseSRTFile ? environment_.chooseSRTFile() : std::nullopt;
    // A cancelled panel starts no read, so the last refusal message also stays as it was.
    if (!file) {
        return;
    }
    readSRT(*file, [this](const std::vector<SRTCue>& cues) {
        SRTImport::importProjectSRT(model_, store_, cues);
        rebuildRows();
    });
}

void AudioEditViewModel::reprocessSelected() {
    // The selection is set before the stage, so whatever reacts to the stage change already finds
    // the clips to work on.
    model_.selectedClips = editSelection();
    model_.stage = AudioModel::Stage::setup;
}

void AudioEditViewModel::transcribeAll() {
    std::set<std::int64_t> clips;
    for (const auto& row : untranscribedRows()) {
        clips.insert(row.clipIndex);
    }
    // Replaces any earlier selection. With nothing left to transcribe the set is empty, and the
    // stage still changes.
    model_.selectedClips = std::move(clips);
    model_.stage = AudioModel::Stage::setup;
}

void AudioEditViewModel::transcribeClip(std::int64_t clipIndex) {
    model_.selectedClips = std::set<std::int64_t>{clipIndex};
    model_.stage = AudioModel::Stage::setup;
}

}  // namespace vantrel
