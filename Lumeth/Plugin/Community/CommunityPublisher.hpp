#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "Lumeth/Plugin/Community/CommunityRepo.hpp"
#include "Platform/Net/HttpClient.hpp"

namespace vantrel {

// Submits one shader entry to the community repository for review: its files and "metadata.json"
// go into a commit on the entry's own branch "community/<id>", and a pull request asks to merge
// that branch into the catalogue's branch. The catalogue's branch and its index are never written.
//
// The requests carry the user's own publishing token, the one stored for the API's host
// (QVCommunityToken); without one nothing is sent. The entry
// branch only ever moves forward to a finished commit: a new branch is created at it, an existing
// one (an earlier submission, perhaps another author's) gets it as a child of its head, never by
// force, so a failed step leaves a pending submission as it was. When the entry's pull request is
// still open, the new commit on its branch is already part of it: the service refuses a second
// request for the branch, and the publication succeeds with the open one. Calls block; any thread.
class CommunityPublisher {
public:
    struct Payload {
        std::string id;  // a single plain name: names the entry branch and the id directory
        std::string name;
        std::string author;
        std::int64_t version = 1;                  // below 2: a first publication
        std::map<std::string, std::string> files;  // file name -> bytes, "metadata.json" left out
        std::string metadataJSON;
    };
    // The user's token, or nothing; read once at the start of each publication. By default the
    // token stored for the repository's API host.
    using TokenProvider = std::function<std::optional<std::string>()>;
    // The pull request that carries a publication.
    struct PullRequest {
        std::int64_t number = 0;  // 0 when the answer did not give a usable one
        std::string url;          // its web page; empty when the answer did not give one
        bool wasOpen = false;     // it was open already and now holds this publication too
    };

    explicit CommunityPublisher(CommunityRepo repo, TokenProvider token = {});

    // Returns the pull request once the repository holds it: a new one, or the entry's open one.
    // Throws CommunityError: noToken before anything is sent, invalidName for an id, folder or file
    // name that cannot be a plain path component, network for a transport failure, document for an
    // answer that is not JSON, gitHub ("GitHub: " and the server's message or the failing step's
    // text) for any refused step.
    PullRequest publish(const Payload& payload) const;

    // The name as a path component: "/", ":" and "\" become "-", NUL characters go.
    static std::string pathSafe(std::string_view name);

private:
    HttpRequest makeRequest(const std::string& path, const std::string& method, const nlohmann::json* body,
                            const std::string& token) const;
    HttpResponse exchange(const HttpRequest& request) const;
    static nlohmann::json answerOf(const HttpRequest& request, const HttpResponse& response, bool readAnswer);
    nlohmann::json sendRequest(const std::string& path, const std::string& method, const nlohmann::json* body,
                               const std::string& token, bool readAnswer) const;
    std::string refSHA(const std::string& branch, const std::string& token) const;
    std::optional<std::string> existingRefSHA(const std::string& branch, const std::string& token) const;
    std::string createBlob(const std::string& bytes, const std::string& token) const;
    std::string treeSHA(const std::string& commit, const std::string& token) const;
    std::string createTree(const std::string& baseTree, const nlohmann::json& entries, const std::string& token) const;
    std::string createCommit(const std::string& message, const std::string& tree, const std::string& parent,
                             const std::string& token) const;
    // The open pull request from the branch into the catalogue's branch, if there is one.
    std::optional<PullRequest> openPullRequest(const std::string& branch, const std::string& token) const;

    CommunityRepo repo_;
    TokenProvider token_;
    HttpClient client_;
};

}  // namespace vantrel
