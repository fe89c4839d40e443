// Placeholders until the runtime and hub client land.
#include "Platform/LM/ChatSession.hpp"
#include "Platform/LM/LMRuntime.hpp"
#include "Platform/LM/ModelHubClient.hpp"

namespace vantrel {

// A different layout from the Impl in ModelContainerImpl.hpp, so the two definitions cannot meet
// in one source file.
struct ModelContainer::Impl {
    std::filesystem::path file;
};
ModelContainer::ModelContainer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
ModelContainer::~ModelContainer() = default;
// Throws without looking at its arguments, so no container comes from here and callers take their
// load failure path.
std::shared_ptr<ModelContainer> ModelContainer::load(const std::filesystem::path&, const std::optional<std::string>&) {
    throw LMError(LMError::Kind::loadFailed, "Not available yet.");
}
const std::filesystem::path& ModelContainer::file() const { return impl_->file; }
int ModelContainer::trainedContextLength() const { return 0; }
std::optional<std::string> ModelContainer::chatTemplate() const { return std::nullopt; }
std::string ModelContainer::renderPrompt(const std::vector<ChatMessage>&) const { return {}; }

struct ChatSession::Impl {};
// The container pointer is not stored, so a session made here does not keep its model alive.
ChatSession::ChatSession(std::shared_ptr<ModelContainer>, std::string, GenerateParameters)
    : impl_(std::make_unique<Impl>()) {}
ChatSession::~ChatSession() = default;
// Unlike load and snapshot, this reports no failure: the caller gets an empty answer.
std::string ChatSession::respond(const std::string&, std::stop_token) { return {}; }
// Returns without ever calling the callback.
void ChatSession::streamResponse(const std::string&, const std::function<void(std::string_view)>&, std::stop_token) {}
std::string ChatSession::renderedPrompt(const std::string&) const { return {}; }

namespace LMRuntime {
std::int64_t bufferCacheLimitBytes() { return 0; }
// The requested limit is dropped, so bufferCacheLimitBytes still gives 0 afterwards.
std::int64_t setBufferCacheLimitBytes(std::int64_t) { return 0; }
void clearBufferCache() {}
std::int64_t bufferCacheBytes() { return 0; }
}  // namespace LMRuntime

// ModelHubClient.cpp defines this type and the same members, so a program can link only one of the
// two.
struct ModelHubClient::Impl {
    Options options;
};
ModelHubClient::ModelHubClient(Options options) : impl_(std::make_unique<Impl>(Impl{std::move(options)})) {}
ModelHubClient::~ModelHubClient() = default;
// A fixed address: neither the environment, the user defaults nor Options::baseURL is consulted.
std::string ModelHubClient::configuredBaseURL() { return "https://huggingface.co"; }
// Refuses every id, well-formed ones included.
bool ModelHubClient::isValidRepositoryID(std::string_view) { return false; }
const std::filesystem::path& ModelHubClient::cacheFolder() const { return impl_->options.cacheFolder; }
std::filesystem::path ModelHubClient::repositoryFolder(std::string_view) const { return {}; }
// Fails before any progress call or file access.
std::filesystem::path ModelHubClient::snapshot(const SnapshotRequest&,
                                               const std::function<void(const HubSnapshotProgress&)>&,
                                               std::stop_token) const {
    throw LMError(LMError::Kind::hubResponse, "Not available yet.");
}

}  // namespace vantrel
