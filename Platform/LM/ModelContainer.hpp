#pragma once

#include "Platform/LM/LMError.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vantrel {

struct ChatMessage {
    enum class Role { system, user, assistant };
    Role role;
    std::string content;
};

// One loaded language model (GGUF weights, its vocabulary and chat template).
//
// Immutable once loaded and shared through std::shared_ptr: any number of chat sessions on any
// threads may generate with one container at the same time, and a session keeps its container
// alive, so replacing the caller's pointer never disturbs a running generation. The weights are
// memory-mapped; the memory goes when the last holder lets go. Idle generation buffers that the
// container keeps for reuse fall under the process's buffer-cache limit (LMRuntime.hpp).
class ModelContainer {
public:
    // Loads GGUF weights from `location`: a .gguf file, or a folder (a hub snapshot) in which the
    // file named `fileName` is taken, or, without a name, the largest .gguf file directly in it
    // (links are followed). Throws LMError::Kind::modelNotFound when there is no such file and
    // LMError::Kind::loadFailed when the runtime refuses it. Any thread; loads run in parallel.
    static std::shared_ptr<ModelContainer> load(const std::filesystem::path& location,
                                                const std::optional<std::string>& fileName = std::nullopt);

    ~ModelContainer();
    ModelContainer(const ModelContainer&) = delete;
    ModelContainer& operator=(const ModelContainer&) = delete;

    // The GGUF file that was loaded.
    const std::filesystem::path& file() const;
    // The context length the model was trained with, in tokens.
    int trainedContextLength() const;
    // The chat template text stored in the model, if any.
    std::optional<std::string> chatTemplate() const;

    // The prompt for a conversation, rendered with the model's template through the runtime's
    // built-in templates, ending with the opened assistant turn, thinking off: for a template that
    // knows a thinking switch, an empty thinking block follows the opened turn, as the template
    // does itself when thinking is disabled. Throws LMError missingChatTemplate or
    // unsupportedChatTemplate.
    std::string renderPrompt(const std::vector<ChatMessage>& messages) const;

    struct Impl;  // the runtime's objects; defined in the layer's .cpp files only

private:
    explicit ModelContainer(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
    friend class ChatSession;
};

}  // namespace vantrel
