/*
 * Checks the editor for custom terms: setInput() stores capped text, validationMessage() and
 * canAdd() judge its trimmed form, and addTerm() moves it into the manager's list. The editor
 * shares its manager with the test, so the tests set up a situation by assigning manager fields
 * and then question the editor. Three limits interact: 35 characters in the field, 30 in a term
 * and 15 terms in the list.
 */
#include "Vantrel_Quen_FCP/SpeechModels/AudioTermsEditor.hpp"

#include "tests/Vantrel_Quen_FCP/SpeechModelSandbox.hpp"

#include <gtest/gtest.h>

using namespace vantrel;
using Family = AudioModelManager::ProcessorFamily;
using Terms = std::vector<std::string>;

namespace {

// Members are built in declaration order, and each later one needs an earlier one: the manager
// takes the settings and the editor takes the manager. GoogleTest creates a new fixture for each
// test, so no terms carry over.
class AudioTermsEditorTest : public ::testing::Test {
protected:
    vantrel::testing::SpeechModelSandbox sandbox;
    AudioSetupSettings settings;
    std::shared_ptr<AudioModelManager> manager = vantrel::testing::startManager(Family::appleSilicon, settings);
    AudioTermsEditor editor{manager};
};

// Yields distinct terms, term0, term1 and so on, to fill the list to a given size without going
// through the editor.
Terms numbered(std::size_t count) {
    Terms terms;
    for (std::size_t i = 0; i < count; ++i) {
        terms.push_back("term" + std::to_string(i));
    }
    return terms;
}

}  // namespace

TEST_F(AudioTermsEditorTest, ValidatesTheTrimmedInput) {
    manager->terms = Terms{"Kubernetes"};
    struct Case {
        const char* name;
        std::string input;
        std::optional<std::string> message;
        bool canAdd;
    };
    // Blank input gives no message yet still cannot be added, so a missing message does not mean
    // the term is acceptable. The padded case is 33 characters long, below the field's cap, so
    // only trimming brings it to 30. The accented letters take two bytes each: 60 bytes count as
    // 30 characters.
    const Case cases[] = {
        {"empty", "", std::nullopt, false},
        {"spaces and tabs only", "  \t ", std::nullopt, false},
        {"exactly 30", std::string(30, 'a'), std::nullopt, true},
        {"30 inside spaces", "  " + std::string(30, 'a') + "\t", std::nullopt, true},
        {"31", std::string(31, 'a'), "Max 30 characters", false},
        {"30 accented letters", [] { std::string s; for (int i = 0; i < 30; ++i) s += "\xC3\xA9"; return s; }(),
         std::nullopt, true},
        {"same term in other case", "kUBERNETES", "Already added", false},
        {"same term with spaces", " Kubernetes ", "Already added", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        editor.setInput(c.input);
        EXPECT_EQ(editor.validationMessage(), c.message);
        EXPECT_EQ(editor.canAdd(), c.canAdd);
    }
}

TEST_F(AudioTermsEditorTest, InputIsCappedAt35Characters) {
    EXPECT_EQ(editor.setInput(std::string(40, 'x')), std::string(35, 'x'));
    // Characters, not bytes: a family emoji is one character of several code points.
    const std::string family = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";
    std::string many;
    for (int i = 0; i < 36; ++i) {
        many += family;
    }
    // One copy is 18 bytes long, so 648 bytes must shrink to 630. A cap counted in bytes or code
    // points would keep far fewer copies.
    EXPECT_EQ(editor.setInput(many).size(), 35 * family.size());
    // 33 lies between the two limits: the text stays in the field whole and the user is told it is
    // too long, instead of losing characters silently.
    editor.setInput(std::string(33, 'y'));
    EXPECT_EQ(editor.validationMessage(), "Max 30 characters");
}

TEST_F(AudioTermsEditorTest, AddsTrimmedTermsUpToFifteen) {
    editor.setInput("  Dictral\t");
    editor.addTerm();
    EXPECT_EQ(manager->terms.get(), Terms{"Dictral"});
    // A successful add empties the field, unlike the refused one further down.
    EXPECT_EQ(editor.input(), "");
    editor.setInput("   ");
    editor.addTerm();
    EXPECT_EQ(manager->terms.get().size(), 1u);

    manager->terms = numbered(15);
    editor.setInput("one more");
    // A full list gives no message, so canAdd() is the only one of the two that reports it.
    EXPECT_FALSE(editor.validationMessage());
    EXPECT_FALSE(editor.canAdd());
    editor.addTerm();
    EXPECT_EQ(manager->terms.get().size(), 15u);
    EXPECT_EQ(editor.input(), "one more");  // left in the field
    // The list was assigned to the manager, not added through the editor, and still reached the
    // stored settings.
    EXPECT_EQ(sandbox.storedSettings()["hotWords"].size(), 15u);
}

TEST_F(AudioTermsEditorTest, CounterTurnsWarningThenError) {
    struct Case {
        std::size_t count;
        AudioTermsEditor::Tone tone;
    };
    // The counts sit on both sides of each change: 11 is the last dim one, 12 to 14 warn, and 15,
    // the full list, is an error.
    const Case cases[] = {{0, AudioTermsEditor::Tone::dim},
                          {11, AudioTermsEditor::Tone::dim},
                          {12, AudioTermsEditor::Tone::warning},
                          {14, AudioTermsEditor::Tone::warning},
                          {15, AudioTermsEditor::Tone::error}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        manager->terms = numbered(c.count);
        EXPECT_EQ(editor.counterTone(), c.tone);
        EXPECT_EQ(editor.counterText(), std::to_string(c.count) + "/15");
    }
}

TEST_F(AudioTermsEditorTest, RemovesExactMatchesOnly) {
    // Removal respects case, although the duplicate check ignores it, and it takes out both equal
    // entries.
    manager->terms = Terms{"Vantrel", "vantrel", "Quen", "Vantrel"};
    editor.removeTerm("Vantrel");
    EXPECT_EQ(manager->terms.get(), (Terms{"vantrel", "Quen"}));
}

TEST_F(AudioTermsEditorTest, LocksForParakeetWithoutTheTermsEngine) {
    // Both models are installed, so the changes below come from the selection and the engine flag
    // alone.
    manager->downloadedModels = {"openai_whisper-base", "parakeet-tdt-0.6b-v3"};
    EXPECT_FALSE(editor.isLocked());  // nothing selected
    manager->selectedModel = std::string("openai_whisper-base");
    EXPECT_FALSE(editor.isLocked());
    manager->selectedModel = std::string("parakeet-tdt-0.6b-v3");
    EXPECT_TRUE(editor.isLocked());
    manager->hasCtcModel = true;
    EXPECT_FALSE(editor.isLocked());
    // An id outside the catalogue has no engine and no lock.
    manager->hasCtcModel = false;
    manager->selectedModel = std::string("ggml-base-q5_1");
    EXPECT_FALSE(editor.isLocked());
}
