/*
 * Turns a sentence's words into an ordered list of styled text runs and keeps no state between
 * calls. render walks the words once, putting a break marker or a blank before each word but the
 * first. With a play position it also calls splitTrailingPunctuation, so that the highlight covers
 * the word without its closing punctuation.
 */
#include "Vantrel_Quen_FCP/TranscriptEditing/SentenceDisplay.hpp"

#include "Platform/Text/UnicodeCharacters.hpp"
#include "Platform/Text/UnicodeScalars.hpp"

namespace vantrel::SentenceDisplay {

// Walks back over grapheme clusters, so a character made of several scalars is never cut apart.
// "don't!?" gives "don't" and "!?", as the walk stops at the t; "..." gives an empty core.
std::pair<std::string, std::string> splitTrailingPunctuation(const std::string& word) {
    const auto characters = graphemeClusters(word);
    std::size_t split = characters.size();
    while (split > 0) {
        const auto scalars = unicodeScalars(characters[split - 1]);
        if (scalars.empty() || !isPunctuationScalar(scalars.front())) {
            break;
        }
        --split;
    }
    std::string core;
    std::string punctuation;
    for (std::size_t i = 0; i < characters.size(); ++i) {
        (i < split ? core : punctuation) += characters[i];
    }
    return {core, punctuation};
}

std::vector<Run> render(const Input& input) {
    using Foreground = Run::Foreground;
    using Background = Run::Background;
    std::vector<Run> runs;
    const auto append = [&runs](std::string text, Foreground foreground, Background background, int wordIndex) {
        // Drops empty pieces, such as a word that is blank after trimming or a word without
        // closing punctuation.
        if (!text.empty()) {
            runs.push_back({std::move(text), foreground, background, wordIndex});
        }
    };
    for (std::size_t i = 0; i < input.words.size(); ++i) {
        const int index = static_cast<int>(i);
        const std::string word = trimSpacesAndTabs(input.words[i].word);
        if (i > 0) {
            if (input.captionBreaks.count(index) > 0) {
                append(" | ", Foreground::manualBreak, Background::none, index);
            } else if (input.predictedBreaks.count(index) > 0) {
                append(" | ", Foreground::predictedBreak, Background::none, index);
            } else {
                append(" ", Foreground::label, Background::none, index);
            }
        }
        const bool profane = input.isProfane && input.isProfane(word);
        // With no play position there is nothing to highlight, so the word stays one run,
        // punctuation included.
        if (!input.currentTime) {
            append(word, profane ? Foreground::error : Foreground::label, Background::none, index);
            continue;
        }
        const auto& stored = input.words[i];
        const double time = *input.currentTime;
        const bool active = static_cast<double>(stored.start) <= time && time < static_cast<double>(stored.end);
        auto [core, punctuation] = splitTrailingPunctuation(word);
        if (active) {
            append(std::move(core), Foreground::label, profane ? Background::error : Background::accent, index);
        } else {
            append(std::move(core), profane ? Foreground::error : Foreground::label, Background::none, index);
        }
        // Carries the same index as the core, so a click on either part reaches the same word.
        append(std::move(punctuation), Foreground::label, Background::none, index);
    }
    if (input.showTrailingBreak) {
        append(" |", Foreground::predictedBreak, Background::none, -1);
    }
    return runs;
}

}  // namespace vantrel::SentenceDisplay
