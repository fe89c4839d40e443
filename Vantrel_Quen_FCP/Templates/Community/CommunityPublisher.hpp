#pragma once

#include "Vantrel_Quen_FCP/Templates/Community/CommunityRepository.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vantrel {

class HttpClient;

// Publishes a user's caption title template to the community repository as a pull request, through
// the git-data requests of the repository's REST API: the template's files, its preview and a
// generated "metadata.json" become blobs, one tree on top of "main"'s tree, one commit whose only
// parent is "main"'s head, on the branch "community/<id>", and a pull request from it into "main".
//
// The access token is the user's own, kept in the keyring for the API's host (QVCommunityToken,
// given in the publish forms' "Publishing Token…" form); it travels only in the Authorization
// header and is never logged. Without a token nothing is sent. Every answer outside 200...299 is a
// failure (writes never follow redirects), with the API's own message where its error document has
// one. The branch moves once, to the finished commit: a failure before that leaves it, and the
// review open on it, as they were. A branch that exists already is moved only when it is one of
// ours (its head is main's head or a commit this publisher made); any other branch of that name is
// left alone and the publish fails before anything is sent.
//
// Stateless; every operation blocks the calling thread for its requests, one at a time.
namespace CommunityPublisher {

// The ways a publish fails that are the publisher's own; transport failures arrive as NetError.
class PublishError : public std::runtime_error {
public:
    enum class Kind { gitHub, network, motiNotFound, noToken };
    PublishError(Kind kind, const std::string& message, int status = 0);
    Kind kind() const { return kind_; }
    // The message without its "GitHub: " prefix (gitHub) or the underlying description (network).
    const std::string& message() const { return message_; }
    // The HTTP status of a refused request (gitHub); 0 otherwise.
    int status() const { return status_; }

private:
    Kind kind_;
    std::string message_;
    int status_ = 0;
};

struct TemplatePayload {
    std::string id;
    std::string name;
    std::string author;
    bool perWord = false;
    bool perWordStartsAtZero = false;
    std::vector<std::map<std::string, std::string>> params;  // "name" and "kind" of each exposed parameter
    std::int64_t version = 1;                                 // 2 or more: an update
    std::optional<std::filesystem::path> motiDirectoryURL;
    std::optional<std::filesystem::path> previewGifURL;
};

// Where and how requests go, and where the token comes from.
struct Connection {
    CommunityRepository repository;
    std::shared_ptr<const HttpClient> http;
    // The user's access token, or nothing when none is set.
    std::function<std::optional<std::string>()> token;

    // The settings' repository, a client naming this program, the token stored for its host.
    static Connection standard();
};

// The body of a 2xx answer. Throws PublishError(gitHub) for any other status: the API's "message"
// when the error document has a string one, else "HTTP <status>"; NetError for transport failures.
std::string sendRequest(const Connection& connection, const std::string& url, const std::string& method,
                        const std::optional<nlohmann::json>& body, const std::string& token);

std::string getRef(const Connection& connection, const std::string& branch, const std::string& token);
void createRef(const Connection& connection, const std::string& branch, const std::string& sha,
               const std::string& token);
std::string createBlob(const Connection& connection, const std::vector<std::uint8_t>& data, const std::string& token);
// The tree of the commit at the branch's head.
std::string getTreeSHA(const Connection& connection, const std::string& branch, const std::string& token);
// The tree of a commit, and the commit's message.
std::string getCommitTreeSHA(const Connection& connection, const std::string& commitSHA, const std::string& token);
std::string createTree(const Connection& connection, const std::string& baseTree,
                       const std::vector<std::map<std::string, std::string>>& entries, const std::string& token);
std::string createCommit(const Connection& connection, const std::string& message, const std::string& tree,
                         const std::string& parent, const std::string& token);

// The regular files below the folder, hidden files and folders left out, in a stable order.
// Throws PublishError(motiNotFound) when the folder cannot be listed.
std::vector<std::filesystem::path> collectFiles(const std::filesystem::path& folder);

// The template's folder name in the repository: ":" and "\" become "-", NUL is removed.
std::string folderName(const std::string& name);
// The "metadata.json" document of the payload, keys sorted, two-space indentation.
std::string metadataJSON(const TemplatePayload& payload);
// The pull request's title and body.
std::pair<std::string, std::string> pullRequestTexts(const TemplatePayload& payload);

// Publishes the payload; throws PublishError, NetError, or std::filesystem::filesystem_error for a
// file that cannot be read.
void publish(const Connection& connection, const TemplatePayload& payload);

}  // namespace CommunityPublisher

}  // namespace vantrel
