/*
 * Checks how AudioTranscriber cleans recognised words, using tables of inputs and expected results
 * instead of audio. The clean helper turns plain strings into timed items and returns the texts
 * that cleanWords keeps, so one row can state a word sequence and what survives of it. Further
 * tables cover whole-text artefact detection by language, the lighter cleaning of transducer
 * words, and the repair of overlapping times. Failures in the text tables print the row's input,
 * which identifies the case.
 */
#include "Vantrel_Quen_FCP/Transcription/AudioTranscriber.hpp"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

using Text = AudioTranscriber::TimedText;
using Word = AudioTranscriber::WordResult;
// An empty language means automatic detection, where the script of a text is no reason to reject
// it.
const std::optional<std::string> kAuto;
const std::optional<std::string> kEnglish = "en";

// The cleaned texts of the words, in order.
std::vector<std::string> clean(const std::vector<std::string>& words, const std::optional<std::string>& language = kEnglish) {
    std::vector<Text> items;
    for (std::size_t i = 0; i < words.size(); ++i) {
        // Word i runs from i to i + 0.5 seconds, so the third word takes 2.0 to 2.5 and no two
        // items overlap.
        items.push_back({words[i], double(i), double(i) + 0.5});
    }
    std::vector<std::string> texts;
    // A dropped word has no entry in the result, so the list may be shorter than the input.
    for (const auto& [item, text] : AudioTranscriber::cleanWords(items, language)) {
        texts.push_back(text);
    }
    return texts;
}

TEST(WordCleanup, AnnotationSpans) {
    struct Case {
        std::vector<std::string> words;
        std::vector<std::string> kept;
    };
    // Brackets and parentheses are tracked separately. In the fifth row "x]" closes the bracket,
    // "y)" still belongs to the open parenthesis, and "next" is the first word kept.
    const std::vector<Case> cases = {
        {{"[Music]", "hello"}, {"hello"}},
        {{"[Music", "playing]", "hello"}, {"hello"}},
        {{"(laughs)", "so"}, {"so"}},
        {{"(laughs", "a", "lot", "here)", "well"}, {"well"}},
        {{"[Music", "(soft", "x]", "y)", "next"}, {"next"}},
        // The first normal word closes both spans, so a later "]" is a word like any other.
        {{"[Music]", "okay", "]"}, {"okay", "]"}},
        {{"(laughs)", "okay", ")"}, {"okay", ")"}},
        // A word that closes the parenthesis it opens opens no span, inside a bracket span too.
        {{"[Music", "(loud)", "playing]", "hello", "world"}, {"hello", "world"}},
        {{"[Music", "(loud)]", "hello"}, {"hello"}},
        {{"[Music", "(loud", "playing]", "hello)", "world"}, {"world"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(clean(c.words), c.kept) << ::testing::PrintToString(c.words);
    }
}

TEST(WordCleanup, DecorationsDashesAndNumbers) {
    // Each row is cleaned as a single word, so an empty list means the word is dropped. A number
    // word is replaced only when it is the whole word, in any case: "THOUSAND" gives "1000", but
    // "Twenty." and "twenty-one" stay as they are.
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"...so", {"so"}},          {"\u2026so", {"so"}},  {">>Yes", {"Yes"}},        {"\u2013Well", {"Well"}},
        {"- -", {}},                {"-\t- word", {"word"}}, {"Twenty", {"20"}},      {"hundred", {"100"}},
        {"Twenty.", {"Twenty."}},   {"twenty-one", {"twenty-one"}}, {"\u266A", {}},  {"\u266A\u266A\u266A\u266A", {}},
        {"THOUSAND", {"1000"}},     {"  padded \n", {"padded"}},
        // A letter some languages need stays in every word.
        {"\u0490\u0430\u043D\u043E\u043A", {}}, 
    };
    for (const auto& [word, kept] : cases) {
        EXPECT_EQ(clean({word}), kept) << word;
    }
    // The same word is dropped under English in the table above, so the language alone decides
    // here.
    EXPECT_EQ(clean({"\u0490\u0430\u043D\u043E\u043A"}, "uk"), std::vector<std::string>{"\u0490\u0430\u043D\u043E\u043A"});
    // Hyphens, en dashes and the spaces between them are removed together, while a leading em dash
    // stays.
    EXPECT_EQ(AudioTranscriber::stripLeadingDashes("-\u2013 - x"), "x");
    EXPECT_EQ(AudioTranscriber::stripLeadingDashes("\u2014x"), "\u2014x");
    // Fixing the count makes an added or lost entry show up even when no row uses that word.
    EXPECT_EQ(AudioTranscriber::numberWords().size(), 30u);
}

TEST(WordCleanup, ArtefactTest) {
    struct Case {
        std::string text;
        std::optional<std::string> language;
        bool artefact;
    };
    // Repetition needs enough evidence: three of four equal words is an artefact, two of four is
    // not, and "no no no" alone is too short. A single music note passes this check although
    // cleanWords drops it, so that removal comes from another rule.
    const std::vector<Case> cases = {
        {"", kEnglish, true},
        {"   ", kAuto, true},
        {"aaaa", kEnglish, true},
        {"aaa", kEnglish, false},
        {"a.a.a", kEnglish, true},
        {"a.b", kEnglish, false},
        {"!!!!", kEnglish, true},
        {"\u266A\u266A\u266A\u266A", kEnglish, true},
        {"\u266A", kEnglish, false},
        {"\u043F\u0440\u0438\u0432\u0435\u0442", kEnglish, true},
        {"\u043F\u0440\u0438\u0432\u0435\u0442", "ru", false},
        // Under automatic detection speech of any script is kept.
        {"\u043F\u0440\u0438\u0432\u0435\u0442", kAuto, false},
        {"\u3053\u3093\u306B\u3061\u306F", kAuto, false},
        {"\u3053\u3093\u306B\u3061\u306F", "ja", false},
        {"caf\u00E9", "fr", false},
        // Vietnamese single letters of Latin Extended Additional, precomposed or with combining marks.
        {"\u1EDF", "vi", false},
        {"\u1EEB", "vi", false},
        {"\u1EDD", "vi", false},
        {"\u1EA1", "vi", false},
        {"o\u031B\u0309", "vi", false},
        {"a\u0323", "vi", false},
        {"Vi\u1EC7t", "vi", false},
        // A mark takes the script of its letter: Cyrillic with a combining breve is still Cyrillic.
        {"\u0438\u0306", "vi", true},
        {"\u0438\u0306", "en", true},
        {"no no no no", kEnglish, true},
        {"yes no no no", kEnglish, true},
        {"yes yes no no", kEnglish, false},
        {"no no no", kEnglish, false},
        {"Thanks for watching!", kEnglish, true},
        {"Subtitles by the community", kAuto, true},
        {"amara.org", kAuto, true},
        {"watching", kEnglish, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AudioTranscriber::isHallucination(c.text, c.language), c.artefact)
            << c.text << " / " << c.language.value_or("auto");
    }
    EXPECT_EQ(AudioTranscriber::hallucinationPhrases().size(), 15u);
    EXPECT_EQ(AudioTranscriber::latinScriptLanguages().size(), 22u);
}

TEST(WordCleanup, TransducerWordsSkipSpansButDropArtefacts) {
    const std::vector<ParakeetWord> words = {
        {"(laughs)", 0, 1}, {"...so", 1, 2}, {">>ok", 2, 3}, {"aaaa", 3, 4}, {"  ", 4, 5}, {"\u2013seven", 5, 6},
    };
    std::vector<std::string> texts;
    for (const auto& [word, text] : AudioTranscriber::cleanTransducerWords(words, kEnglish)) {
        texts.push_back(text);
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"(laughs)", "so", ">>ok", "7"}));
}

TEST(WordCleanup, OverlapRepair) {
    struct Case {
        std::vector<Word> in;
        std::vector<Word> out;
    };
    // A word that starts too early is moved to the end of the one before, and its end is never
    // left before its start. Repaired times carry forward: in the last row b becomes 2 to 2, so c
    // starts at 2, although b's original end of 1 would have left c at 1.5.
    const std::vector<Case> cases = {
        {{}, {}},
        {{{"a", 0, 1}, {"b", 0.5f, 0.8f}}, {{"a", 0, 1}, {"b", 1, 1}}},
        {{{"a", 0, 1}, {"b", 0.5f, 1.5f}}, {{"a", 0, 1}, {"b", 1, 1.5f}}},
        {{{"a", 0, 1}, {"b", 2, 3}}, {{"a", 0, 1}, {"b", 2, 3}}},
        {{{"a", 0, 2}, {"b", 0.5f, 1}, {"c", 1.5f, 3}}, {{"a", 0, 2}, {"b", 2, 2}, {"c", 2, 3}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AudioTranscriber::resolveOverlaps(c.in), c.out);
    }
}

}  // namespace
}  // namespace vantrel
