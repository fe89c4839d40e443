/*
 * Checks how a container is loaded from tiny weight files written into a temporary folder, and how
 * it turns a chat into a prompt. Each test writes its own files first, loads through
 * ModelContainer::load, and then compares either the loaded state or the kind of LMError thrown.
 * Loading and rendering can fail separately: a model whose chat template is absent or unknown
 * still loads, and only renderPrompt refuses it.
 */
#include "Platform/LM/ModelContainer.hpp"

#include "tests/Support/TemporaryFolder.hpp"
#include "tests/Support/TinyGGUFModel.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace vantrel {
namespace {

using testing::TemporaryFolder;
using testing::TinyGGUFModelOptions;
using testing::writeTinyGGUFModel;

// The user text carries two-byte UTF-8 characters, so a renderer that alters or splits bytes above
// 0x7F shows up in the exact prompt comparison.
const std::vector<ChatMessage> kConversation = {
    {ChatMessage::Role::system, "Be brief."},
    {ChatMessage::Role::user, "Hi \xC3\xA9t\xC3\xA9?"},
};

TEST(ModelContainer, LoadsFromAFileOrTheRightFileOfAFolder) {
    TemporaryFolder folder;
    writeTinyGGUFModel(folder / "small.gguf");
    TinyGGUFModelOptions bigger;
    bigger.contextLength = 4096;
    writeTinyGGUFModel(folder / "model-Q4_K_M.gguf", bigger);
    // A file that holds no weights sits beside the models, so the folder cases also show that the
    // choice passes over it.
    std::ofstream(folder / "config.json") << "{}";

    struct Case {
        const char* name;
        std::filesystem::path location;
        std::optional<std::string> fileName;
        std::string expectedFile;
    };
    // The tiny models differ only in context length, so the trained length tells which one loaded.
    const Case cases[] = {
        {"a file", folder / "small.gguf", std::nullopt, "small.gguf"},
        {"a folder and a name", folder.path(), "small.gguf", "small.gguf"},
        {"a folder alone takes the largest", folder.path(), std::nullopt, "model-Q4_K_M.gguf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto container = ModelContainer::load(c.location, c.fileName);
        EXPECT_EQ(container->file().filename(), c.expectedFile);
        // small.gguf was written with default options and is expected to report 8192, while the
        // other file was given 4096.
        EXPECT_EQ(container->trainedContextLength(), c.expectedFile == "small.gguf" ? 8192 : 4096);
    }
}

TEST(ModelContainer, MissingOrBrokenWeightsFailWithTheirKind) {
    TemporaryFolder folder;
    std::filesystem::create_directories(folder / "empty");
    std::ofstream(folder / "junk.gguf") << "<html>404 Not Found</html>";
    // With usable weights in the folder, the "other.gguf" case proves that a wrong name is an
    // error and does not fall back to a file that is there.
    writeTinyGGUFModel(folder / "good.gguf");

    struct Case {
        const char* name;
        std::filesystem::path location;
        std::optional<std::string> fileName;
        LMError::Kind kind;
    };
    const Case cases[] = {
        {"no such path", folder / "nowhere", std::nullopt, LMError::Kind::modelNotFound},
        {"folder without weights", folder / "empty", std::nullopt, LMError::Kind::modelNotFound},
        {"named file missing", folder.path(), "other.gguf", LMError::Kind::modelNotFound},
        {"an error page saved as weights", folder / "junk.gguf", std::nullopt, LMError::Kind::loadFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            ModelContainer::load(c.location, c.fileName);
            // FAIL returns from the test body, so a case that does not throw also ends the loop
            // and the later cases do not run.
            FAIL() << "must throw";
        } catch (const LMError& error) {
            EXPECT_EQ(error.kind(), c.kind);
            EXPECT_FALSE(std::string(error.what()).empty());
        }
    }
}

TEST(ModelContainer, RendersTheChatWithThinkingOff) {
    TemporaryFolder folder;
    const std::string expected =
        "<|im_start|>system\nBe brief.<|im_end|>\n<|im_start|>user\nHi \xC3\xA9t\xC3\xA9?<|im_end|>\n"
        "<|im_start|>assistant\n";

    writeTinyGGUFModel(folder / "plain.gguf");
    EXPECT_EQ(ModelContainer::load(folder / "plain.gguf")->renderPrompt(kConversation), expected);

    TinyGGUFModelOptions thinking;
    thinking.chatTemplate = TinyGGUFModelOptions::chatmlTemplate(true);
    writeTinyGGUFModel(folder / "thinking.gguf", thinking);
    // The thinking template must yield the same chat plus an already closed, empty think block
    // after the assistant header, so the model's answer starts past its reasoning.
    EXPECT_EQ(ModelContainer::load(folder / "thinking.gguf")->renderPrompt(kConversation),
              expected + "<think>\n\n</think>\n\n");
}

TEST(ModelContainer, TemplatesItCannotRenderFailWithTheirKind) {
    TemporaryFolder folder;
    struct Case {
        const char* name;
        std::optional<std::string> chatTemplate;
        LMError::Kind kind;
    };
    const Case cases[] = {
        {"no template", std::nullopt, LMError::Kind::missingChatTemplate},
        {"unknown template", std::string("{{ messages }} SPEAK:"), LMError::Kind::unsupportedChatTemplate},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TinyGGUFModelOptions options;
        options.chatTemplate = c.chatTemplate;
        const auto file = folder / (std::string(c.name) + ".gguf");
        writeTinyGGUFModel(file, options);
        const auto container = ModelContainer::load(file);
        // Loading has to succeed here and report the template as written, with nullopt staying
        // nullopt; the error is expected only from the render call below.
        EXPECT_EQ(container->chatTemplate(), c.chatTemplate);
        try {
            container->renderPrompt(kConversation);
            FAIL() << "must throw";
        } catch (const LMError& error) {
            EXPECT_EQ(error.kind(), c.kind);
        }
    }
}

}  // namespace
}  // namespace vantrel
