#pragma once

#include "Vantrel_Quen_FCP/CaptionData/SentenceKey.hpp"
#include "Vantrel_Quen_FCP/CaptionData/StoredWord.hpp"

#include <optional>
#include <string>
#include <vector>

namespace vantrel {

// One row of the transcript list: a clip header or one sentence of a clip. `editedWords` holds the
// sentence's words after editing and is absent when it was not edited; `captionBreaks` are word
// indices at which the user forces a new caption. The store files both under the row's
// `sentenceKey()`: its start as a 32-bit float and its occurrence among the clip's sentences whose
// starts format alike.
struct AudioEditRow {
    int id = 0;
    int clipIndex = 0;
    std::string clipName;
    std::string text;
    std::string timestamp;
    bool isHeader = false;
    bool isTranscribed = false;
    bool isCompound = false;
    bool isFromSRT = false;
    bool isProjectWide = false;
    double sentenceStart = 0;
    double sentenceEnd = 0;
    std::vector<StoredWord> words;
    std::optional<std::vector<StoredWord>> editedWords;
    std::vector<int> captionBreaks;
    int sentenceOccurrence = 0;

    SentenceKey sentenceKey() const { return {static_cast<float>(sentenceStart), sentenceOccurrence}; }
    // The words shown and exported: the edit when there is one.
    const std::vector<StoredWord>& displayedWords() const { return editedWords ? *editedWords : words; }
};

}  // namespace vantrel
