/*
 * Finds a GGUF file, loads it with llama.cpp and renders chat messages into the prompt text the
 * model expects. Loading resolves the path, starts the runtime, opens the model and records the
 * figures that later size contexts and estimate their memory. A model without a chat template
 * still loads; the error comes only when a prompt is rendered. The container's Impl owns the model
 * and, on destruction, removes its cached contexts before freeing it.
 */
#include "Platform/LM/ModelContainer.hpp"

#include "Platform/LM/ModelContainerImpl.hpp"

#include <llama.h>

#include <system_error>
#include <utility>

namespace vantrel {

namespace {

namespace fs = std::filesystem;

// The extension match is case-sensitive, and the error_code overload makes an unreadable path
// count as no match instead of throwing.
bool isGGUF(const fs::path& path) {
    std::error_code error;
    return path.extension() == ".gguf" && fs::is_regular_file(path, error);
}

// The file to load from a file or folder; nothing when there is none.
std::optional<fs::path> resolveModelFile(const fs::path& location, const std::optional<std::string>& fileName) {
    std::error_code error;
    // A path straight to a file is accepted whatever its extension; only the folder scan below
    // filters on .gguf.
    if (fs::is_regular_file(location, error)) {
        return location;
    }
    if (!fs::is_directory(location, error)) {
        return std::nullopt;
    }
    if (fileName) {
        const fs::path named = location / *fileName;
        if (fs::is_regular_file(named, error)) {
            return named;
        }
        // A requested name that is missing gives no result, so a different model in the folder is
        // not loaded in its place.
        return std::nullopt;
    }
    std::optional<fs::path> largest;
    std::uintmax_t largestSize = 0;
    // Looks at the folder's direct entries only. Of a 4 GB and an 800 MB file, the 4 GB one is
    // chosen; files whose size cannot be read are passed over.
    for (const auto& entry : fs::directory_iterator(location, error)) {
        if (!isGGUF(entry.path())) {
            continue;
        }
        const auto size = fs::file_size(entry.path(), error);
        if (!error && (!largest || size > largestSize)) {
            largest = entry.path();
            largestSize = size;
        }
    }
    return largest;
}

// Thinking models' templates open an empty thinking block when thinking is off; the runtime's
// built-in templates know no thinking switch, so the block is added here for those templates.
bool hasThinkingSwitch(const std::string& chatTemplate) {
    // A plain text search: a template that mentions this variable anywhere counts as having the
    // switch.
    return chatTemplate.find("enable_thinking") != std::string::npos;
}

// The returned literals live for the whole program, so the chat array in renderPrompt can hold the
// bare pointers.
const char* roleName(ChatMessage::Role role) {
    switch (role) {
        case ChatMessage::Role::system:
            return "system";
        case ChatMessage::Role::user:
            return "user";
        case ChatMessage::Role::assistant:
            return "assistant";
    }
    return "user";
}

}  // namespace

ModelContainer::Impl::~Impl() {
    // Each cached context refers to the model, so they have to be freed first.
    lm::dropCachedContexts(*this);
    if (model != nullptr) {
        llama_model_free(model);
    }
}

ModelContainer::ModelContainer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
ModelContainer::~ModelContainer() = default;

std::shared_ptr<ModelContainer> ModelContainer::load(const std::filesystem::path& location,
                                                     const std::optional<std::string>& fileName) {
    const auto file = resolveModelFile(location, fileName);
    if (!file) {
        throw LMError(LMError::Kind::modelNotFound, "The model's files were not found. Download the model again.",
                      location.string() + (fileName ? " (" + *fileName + ")" : ""));
    }
    // Runs before the first model call, so load errors reach the log callback.
    lm::initialiseRuntimeOnce();
    llama_model_params params = llama_model_default_params();
    // No layers are offloaded, so the model's layers run on the CPU; mmap maps the weights from
    // the file instead of reading them all into a separate buffer.
    params.n_gpu_layers = 0;
    params.use_mmap = true;
    llama_model* model = llama_model_load_from_file(file->c_str(), params);
    if (model == nullptr) {
        throw LMError(LMError::Kind::loadFailed, "The model could not be loaded. Its file may be damaged; download it again.",
                      file->string());
    }
    auto impl = std::make_unique<Impl>();
    impl->file = *file;
    impl->model = model;
    // Null means the file carries no template, and the optional then stays empty.
    if (const char* text = llama_model_chat_template(model, nullptr)) {
        impl->chatTemplate = std::string(text);
    }
    impl->trainedContextLength = llama_model_n_ctx_train(model);
    const std::int64_t layers = llama_model_n_layer(model);
    // At least 1, because the embedding size is divided by it below.
    const std::int64_t heads = std::max(llama_model_n_head(model), 1);
    const std::int64_t headsKV = llama_model_n_head_kv(model);
    const std::int64_t embed = llama_model_n_embd(model);
    // Keys and values, 2 bytes each, for every layer's key-value heads.
    impl->kvBytesPerToken = 2 * 2 * layers * (embed / heads) * headsKV;
    impl->headDimension = static_cast<int>(embed / heads);
    return std::shared_ptr<ModelContainer>(new ModelContainer(std::move(impl)));
}

const std::filesystem::path& ModelContainer::file() const { return impl_->file; }

int ModelContainer::trainedContextLength() const { return impl_->trainedContextLength; }

std::optional<std::string> ModelContainer::chatTemplate() const { return impl_->chatTemplate; }

std::string ModelContainer::renderPrompt(const std::vector<ChatMessage>& messages) const {
    if (!impl_->chatTemplate) {
        throw LMError(LMError::Kind::missingChatTemplate, "This model has no chat template and cannot be used for chat.",
                      impl_->file.string());
    }
    std::vector<llama_chat_message> chat;
    chat.reserve(messages.size());
    for (const auto& message : messages) {
        // These entries point into the caller's messages, which must stay unchanged until the
        // template has been applied.
        chat.push_back({roleName(message.role), message.content.c_str()});
    }
    const char* chatTemplate = impl_->chatTemplate->c_str();
    std::size_t contentBytes = 0;
    for (const auto& message : messages) {
        contentBytes += message.content.size();
    }
    // A first guess at the rendered size: 500 bytes of content give a buffer of 2024.
    std::vector<char> buffer(contentBytes * 2 + 1024);
    int length = llama_chat_apply_template(chatTemplate, chat.data(), chat.size(), true, buffer.data(),
                                           static_cast<std::int32_t>(buffer.size()));
    // The call reports the full length even when the buffer is too small, so one resize to that
    // length and a second call are enough.
    if (length > static_cast<int>(buffer.size())) {
        buffer.resize(static_cast<std::size_t>(length));
        length = llama_chat_apply_template(chatTemplate, chat.data(), chat.size(), true, buffer.data(),
                                           static_cast<std::int32_t>(buffer.size()));
    }
    // A negative result means the runtime does not recognise the template. It must be ruled out
    // before the length is cast to an unsigned size.
    if (length < 0) {
        throw LMError(LMError::Kind::unsupportedChatTemplate, "This model's chat format is not supported.",
                      impl_->file.string());
    }
    // Built from the length, as the buffer is not relied on to end in a null byte.
    std::string prompt(buffer.data(), static_cast<std::size_t>(length));
    if (hasThinkingSwitch(*impl_->chatTemplate)) {
        // The prompt already ends with the opening of the assistant's turn, so the closed block
        // reads as finished thinking and the model continues with the answer.
        prompt += "<think>\n\n</think>\n\n";
    }
    return prompt;
}

}  // namespace vantrel
