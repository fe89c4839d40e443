#pragma once

#include "Vantrel_Quen_FCP/FCPXML/FCPXMLClipModel.hpp"
#include "Vantrel_Quen_FCP/Transcription/AudioEditRow.hpp"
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
