/*
 * Builds the flat list of transcript rows: a header followed by its sentences, first for the
 * project-wide cues if there are any, then for each clip in order. buildTranscriptRows reads the
 * store, clipSentences turns cues or recognised words into timed sentences, and each sentence then
 * picks up its saved edit and caption breaks. A clip's sentences keep source time, which is also
 * what their keys are made from; only the timestamp label is moved to the timeline.
 */
#include "Vantrel_Quen_FCP/Transcription/TranscriptRows.hpp"

#include "Platform/Text/UnicodeCharacters.hpp"
#include "Platform/Text/UnicodeText.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <cstdio>
#include <string_view>

namespace vantrel {

namespace {

constexpr const char* kTimelineWide = "Timeline-Wide";
constexpr std::string_view kArrow = " \u2192 ";

// Trimming first lets a word with a trailing space be judged by its punctuation mark. A blank word
// never matches.
bool endsWithOneOf(const std::string& word, std::string_view characters) {
    const std::string trimmed = trimSpacesAndTabs(word);
    // The characters are ASCII, so a last byte below 0x80 is the last scalar itself.
    return !trimmed.empty() && static_cast<unsigned char>(trimmed.back()) < 0x80 &&
           characters.find(trimmed.back()) != std::string_view::npos;
}

// A cue's text cut at whitespace. The cue's time is shared among its words by characters, as the
// text would be read out evenly: each word starts where its first character falls in the cue and
// lasts until the next word starts. Captions cut from the cue then each get their part of its time,
// not all the cue's start.
std::vector<StoredWord> cueWords(const std::string& text, float start, float end) {
    std::vector<std::string> pieces;
    std::string piece;
    // The added space closes the last piece, so no extra step is needed after the loop.
    for (const char c : text + ' ') {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') {
            if (!piece.empty()) {
                pieces.push_back(std::move(piece));
                piece.clear();
            }
        } else {
            piece += c;
        }
    }
    // Characters before each word in the text joined by single spaces, and in the whole text.
    std::vector<std::size_t> before;
    std::size_t characters = 0;
    for (const auto& word : pieces) {
        characters += before.empty() ? 0 : 1;
        before.push_back(characters);
        characters += graphemeCount(word);
    }
    // An end before the start counts as no duration, so no word is placed before the cue's start.
    const double duration = std::max(0.0, double(end) - double(start));
    const auto timeAt = [&](std::size_t index) {
        // "Hi all" from 10 to 16 s has 6 characters, and "all" starts after 3 of them, so "Hi"
        // runs from 10 to 13 s and "all" from 13 to 16 s. The index past the last word gives the
        // cue's own end, so rounding cannot move it.
        return index < pieces.size() && characters > 0
                   ? float(double(start) + duration * double(before[index]) / double(characters))
                   : end;
    };
    std::vector<StoredWord> words;
    words.reserve(pieces.size());
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        // Moving a text out leaves the size of pieces unchanged, which timeAt relies on.
        words.push_back({std::move(pieces[i]), timeAt(i), timeAt(i + 1)});
    }
    return words;
}

std::string timestamp(float start, float end, const std::optional<FCPXMLParser::ProjectFormat>& format) {
    return transcriptTimeLabel(start, format) + std::string(kArrow) + transcriptTimeLabel(end, format);
}

// Breaks that were never stored and a stored empty list both come out as an empty list.
std::vector<int> breaksOf(const std::optional<std::vector<std::int64_t>>& stored) {
    std::vector<int> breaks;
    for (const auto index : stored.value_or(std::vector<std::int64_t>{})) {
        breaks.push_back(static_cast<int>(index));
    }
    return breaks;
}

}  // namespace

// Walks the words once and closes a sentence for one of two reasons: a pause before the next word,
// tested before that word is added, or the length reached once it is in. The words must be in time
// order, as gaps and lengths are plain differences of their times. No sentence comes out empty, so
// a caller may use front() and back() of each.
std::vector<std::vector<StoredWord>> splitIntoSentences(const std::vector<StoredWord>& words) {
    std::vector<std::vector<StoredWord>> sentences;
    std::vector<StoredWord> current;
    const auto close = [&] {
        sentences.push_back(std::move(current));
        current.clear();
    };
    for (const auto& word : words) {
        if (!current.empty()) {
            const float gap = word.start - current.back().end;
            const float length = current.back().end - current.front().start;
            // A pause over 1.5 s always splits; one over 0.5 s does so only after 4 s of sentence.
            // With a pause of 0.75 s, a sentence that has run for 4.5 s is closed, while one of 3
            // s goes on.
            if (gap > 1.5f || (gap > 0.5f && length >= 4.0f)) {
                close();
            }
        }
        current.push_back(word);
        const float duration = word.end - current.front().start;
        // The longer the sentence, the weaker the mark that may end it: from 4 s a full stop,
        // question or exclamation mark, from 7 s also a comma, semicolon or colon, and from 10 s
        // any word. The word that triggers the close stays in the sentence it ends.
        if ((duration >= 4.0f && endsWithOneOf(word.word, ".!?")) ||
            (duration >= 7.0f && endsWithOneOf(word.word, ".,;:!?")) || duration >= 10.0f) {
            close();
        }
    }
    if (!current.empty()) {
        close();
    }
    return sentences;
}

std::string transcriptTimeLabel(float seconds, const std::optional<FCPXMLParser::ProjectFormat>& projectFormat) {
    // Infinity counts as 0 too: no finite label exists for it. So does a time whose whole seconds
    // do not fit the counter (from 2^63 s on, which only a damaged store holds).
    constexpr double kCountableSecondsLimit = 0x1p63;
    const double time = std::isfinite(seconds) && seconds > 0 && seconds < kCountableSecondsLimit
                            ? static_cast<double>(seconds)
                            : 0.0;
    if (!projectFormat) {
        const auto whole = static_cast<long long>(time);
        // Cut off, not rounded, so the hundredths cannot reach 100 and need no carry. 3725.5 s
        // becomes "01:02:05.50".
        const auto hundredths = static_cast<long long>((time - static_cast<double>(whole)) * 100);
        const long long hours = whole / 3600;
        char text[64];
        std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld.%02lld", hours, whole / 60 - hours * 60, whole % 60,
                      hundredths);
        return text;
    }
    std::vector<std::string> pieces;
    std::string piece;
    // The added colon closes the last part. Empty parts are dropped and single characters get a
    // leading zero.
    for (const char c : projectFormat->timecodeString(time) + ':') {
        if (c != ':') {
            piece += c;
        } else if (!piece.empty()) {
            pieces.push_back(piece.size() == 1 ? "0" + piece : piece);
            piece.clear();
        }
    }
    // Missing parts are taken to be the leading ones, so a timecode of "1:2:3" ends up as
    // "00:01:02:03".
    while (pieces.size() < 4) {
        pieces.insert(pieces.begin(), "00");
    }
    std::string label;
    for (const auto& part : pieces) {
        label += (label.empty() ? "" : ":") + part;
    }
    return label;
}

std::string joinedSentenceText(const std::vector<StoredWord>& words) {
    std::string text;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i > 0) {
            text += ' ';
        }
        // A word may bring its own spaces; trimming keeps them from doubling the separator.
        text += trimSpacesAndTabs(words[i].word);
    }
    return text;
}

// Cues that are present shut out the recognised words, even when the cue list is empty. The shift
// applies to the cues alone; the words' times are used as they stand.
std::vector<ClipSentence> clipSentences(const std::optional<std::vector<SRTCue>>& cues,
                                        const std::optional<std::vector<StoredWord>>& words, double cueShiftSeconds) {
    std::vector<ClipSentence> sentences;
    if (cues) {
        for (const auto& cue : *cues) {
            ClipSentence sentence;
            sentence.start = static_cast<float>(cue.startTime + cueShiftSeconds);
            sentence.end = static_cast<float>(cue.endTime + cueShiftSeconds);
            sentence.words = cueWords(cue.text, sentence.start, sentence.end);
            sentence.isFromSRT = true;
            sentences.push_back(std::move(sentence));
        }
    } else if (words) {
        for (auto& run : splitIntoSentences(*words)) {
            ClipSentence sentence;
            // Both ends exist, as splitIntoSentences returns no empty run.
            sentence.start = run.front().start;
            sentence.end = run.back().end;
            sentence.words = std::move(run);
            sentences.push_back(std::move(sentence));
        }
    }
    std::map<std::string, int> seen;  // formatted start -> sentences so far
    for (auto& sentence : sentences) {
        // Sentences whose starts format to the same text would share a key, so a count tells them
        // apart: the first gets 0, the next 1. Counting by the formatted text also catches starts
        // that differ only beyond its precision. The numbers follow the order of the sentences, so
        // reordering them would attach saved edits to the wrong ones.
        sentence.key = SentenceKey(sentence.start, seen[TranscriptionStore::sentenceKey(sentence.start)]++);
    }
    return sentences;
}

std::vector<AudioEditRow> buildTranscriptRows(const std::vector<FCPXMLParser::AudioClip>& clips,
                                              const std::optional<FCPXMLParser::ProjectFormat>& projectFormat,
                                              const std::string& projectName, const TranscriptionStore& store) {
    std::vector<AudioEditRow> rows;
    const auto append = [&rows](AudioEditRow row) {
        // The id is the row's position, so it is unique within one result but moves when rows are
        // added before it. Rows must therefore enter the list through this helper.
        row.id = static_cast<int>(rows.size());
        rows.push_back(std::move(row));
    };
    // `offset` moves source time to timeline time, in single precision like the labels.
    const auto sentenceRow = [&](const FCPXMLParser::AudioClip& keyClip, int clipIndex, const std::string& clipName,
                                 ClipSentence sentence, float offset) {
        AudioEditRow row;
        row.clipIndex = clipIndex;
        row.clipName = clipName;
        row.text = joinedSentenceText(sentence.words);
        // One offset cannot describe a retimed clip, so its start and end each go through
        // timelineTime.
        row.timestamp = keyClip.retiming ? timestamp(static_cast<float>(keyClip.timelineTime(sentence.start)),
                                                     static_cast<float>(keyClip.timelineTime(sentence.end)),
                                                     projectFormat)
                                         : timestamp(sentence.start + offset, sentence.end + offset, projectFormat);
        row.isTranscribed = true;
        row.isFromSRT = sentence.isFromSRT;
        row.sentenceStart = sentence.start;
        row.sentenceEnd = sentence.end;
        row.sentenceOccurrence = sentence.key.occurrence;
        // Edits and breaks are found by the clip and the sentence's key, which is made from the
        // unshifted start, so moving a clip on the timeline does not change the key.
        row.editedWords = store.sentenceEdit(keyClip, sentence.key);
        row.captionBreaks = breaksOf(store.captionBreaksFor(keyClip, sentence.key));
        // Moved last, since the row's text is joined from these words above.
        row.words = std::move(sentence.words);
        return row;
    };

    if (!projectName.empty()) {
        if (const auto cues = store.projectSRTCues(projectName)) {
            AudioEditRow header;
            header.clipIndex = -1;
            header.clipName = kTimelineWide;
            header.isHeader = true;
            header.isTranscribed = true;
            header.isFromSRT = true;
            header.isProjectWide = true;
            append(header);
            // Gives the project's sentences a clip to be looked up under, so their edits and
            // breaks go through the same store calls as those of real clips.
            const auto pseudoClip = TranscriptionStore::projectClip(projectName);
            for (auto& sentence : clipSentences(cues, std::nullopt, 0.0)) {
                auto row = sentenceRow(pseudoClip, -1, kTimelineWide, std::move(sentence), 0.0f);
                row.isProjectWide = true;
                append(std::move(row));
            }
        }
    }

    for (std::size_t i = 0; i < clips.size(); ++i) {
        const auto& clip = clips[i];
        const int clipIndex = static_cast<int>(i);
        const auto words = store.words(clip);
        const auto cues = store.srtCues(clip);
        AudioEditRow header;
        header.clipIndex = clipIndex;
        header.clipName = clip.name;
        header.isHeader = true;
        // A clip with neither words nor cues still gets its header, marked as not transcribed and
        // followed by no sentences.
        header.isTranscribed = words.has_value() || cues.has_value();
        header.isCompound = clip.isCompound;
        header.isFromSRT = cues.has_value();
        append(header);
        // For a clip at 20 s on the timeline that begins 5 s into its source, the offset is 15. A
        // cue at 2 s is first shifted by sourceStart to 7 s of source time and then labelled 22 s;
        // a recognised word at 7 s gets the same label.
        const auto offset = static_cast<float>(clip.start - clip.sourceStart);
        for (auto& sentence : clipSentences(cues, words, clip.sourceStart)) {
            auto row = sentenceRow(clip, clipIndex, clip.name, std::move(sentence), offset);
            row.isCompound = clip.isCompound;
            append(std::move(row));
        }
    }
    return rows;
}

}  // namespace vantrel
