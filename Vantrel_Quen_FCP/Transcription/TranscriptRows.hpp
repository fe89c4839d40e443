#pragma once

#include "Vantrel_Quen_FCP/CaptionData/AudioEditRow.hpp"
#include "Vantrel_Quen_FCP/FCPXML/FCPXMLClipModel.hpp"
#include "Vantrel_Quen_FCP/Transcription/TranscriptionStore.hpp"

#include <optional>
#include <string>
#include <vector>

// The transcript as a flat list of rows: an optional "Timeline-Wide" block of project-wide SRT
// cues, then for each clip its header followed by its SRT cue rows or, without cues, its sentences.
// The Edit stage shows these rows and every caption export reads them, so they are the one source
// of sentence boundaries. Pure functions of their inputs and of the store at the moment of the
// call; main thread (the store's thread).
namespace vantrel {

// One sentence of a clip as the rows and the AI rewrites see it: an SRT cue or a run of transcribed
// words, with the times and the key its edit and breaks are filed under.
struct ClipSentence {
    std::vector<StoredWord> words;
    float start = 0;
    float end = 0;
    SentenceKey key;
    bool isFromSRT = false;
};

// The sentences of one clip: its cues when any list of cues is stored (each cue's times plus
// `cueShiftSeconds`, summed in double precision and then narrowed, and its words cut at white
// space, all spanning the cue), else its words cut by splitIntoSentences, else none. A cue without
// words still makes a sentence. Occurrences count sentences whose starts format alike.
std::vector<ClipSentence> clipSentences(const std::optional<std::vector<SRTCue>>& cues,
                                        const std::optional<std::vector<StoredWord>>& words, double cueShiftSeconds);

// The words of a sentence, each trimmed of blanks and tabs, joined by single blanks.
std::string joinedSentenceText(const std::vector<StoredWord>& words);

// The rows of the clips, ids counted from 0 over all rows. Clip indices are positions in `clips`;
// Timeline-Wide rows have -1. A clip without words or cues gets only a header, untranscribed.
std::vector<AudioEditRow> buildTranscriptRows(const std::vector<FCPXMLParser::AudioClip>& clips,
                                              const std::optional<FCPXMLParser::ProjectFormat>& projectFormat,
                                              const std::string& projectName,
                                              const TranscriptionStore& store = TranscriptionStore::shared());

// Cuts timed words into sentences at long pauses, at sentence punctuation once a sentence is 4 s
// long (clause punctuation from 7 s), and at 10 s in any case. Every word lands in exactly one
// sentence, in order; no sentence is empty.
std::vector<std::vector<StoredWord>> splitIntoSentences(const std::vector<StoredWord>& words);

// "hh:mm:ss.cc" without a project format, else the format's timecode padded to "hh:mm:ss:ff".
// Negative or non-number times count as 0.
std::string transcriptTimeLabel(float seconds, const std::optional<FCPXMLParser::ProjectFormat>& projectFormat);

}  // namespace vantrel
