/*
 * Publishes a template to the community repository through GitHub's REST API as one commit on a
 * branch of its own, with a pull request into main. The files are uploaded as blobs, gathered in a
 * tree built on main's tree and wrapped in a commit whose parent is main's head; only then is the
 * branch created or moved. A branch that already exists is touched only if its head shows that it
 * came from here. The calls are blocking and ordered, each needing the SHA that an earlier one
 * returned, and failures reach the caller as exceptions.
 */
#include "Vantrel_Quen_FCP/Templates/Community/CommunityPublisher.hpp"

#include "Platform/Foundation/Base64.hpp"
#include "Platform/Foundation/URLEncoding.hpp"
#include "Platform/Foundation/Logger.hpp"
#include "Platform/Foundation/UserDefaults.hpp"
#include "Platform/Net/HttpClient.hpp"
#include "Platform/Text/TextReplace.hpp"
#include "VantrelKit/QVCommunityToken.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace vantrel::CommunityPublisher {

namespace {

using Kind = PublishError::Kind;

// These prefixes begin the commit messages and are also how isOurHead() recognises its own
// commits. Changing one makes branches published earlier look foreign, and their updates are then
// refused.
constexpr const char* kAddPrefix = "Add community template: ";
constexpr const char* kUpdatePrefix = "Update community template: ";

Logger publishLog() { return Logger("com.vantrel", "community-publish"); }

// Builds the text that what() returns. The kinds for a missing template folder and a missing token
// have fixed texts and ignore the message.
std::string description(Kind kind, const std::string& message) {
    switch (kind) {
        case Kind::gitHub:
            return "GitHub: " + message;
        case Kind::network:
            return "Network: " + message;
        case Kind::motiNotFound:
            return "Template .moti directory not found";
        case Kind::noToken:
            return std::string(QVCommunityToken::kMissingTokenMessage);
    }
    return message;
}

// A status of 0 marks an error that came from no HTTP error status, such as a reply without its
// SHA, so branchHead() cannot take it for a 404.
PublishError gitHubError(const std::string& message, int status = 0) { return PublishError(Kind::gitHub, message, status); }

// The string at the end of the member path; nothing when any step is missing or of another type.
std::optional<std::string> replyString(const std::string& body, std::initializer_list<const char*> path) {
    nlohmann::json value = nlohmann::json::parse(body);  // a reply that is not JSON throws as it is
    for (const char* key : path) {
        if (!value.is_object() || !value.contains(key)) {
            return std::nullopt;
        }
        // The json assignment takes its argument by value, so the child is copied before the
        // parent that holds it is replaced.
        value = value[key];
    }
    return value.is_string() ? std::optional(value.get<std::string>()) : std::nullopt;
}

// For replies whose value the next step cannot do without. A missing member becomes a
// PublishError, but a body that is not JSON escapes as the parser's own exception.
std::string required(const std::string& body, std::initializer_list<const char*> path, const std::string& failure) {
    auto value = replyString(body, path);
    if (!value) {
        throw gitHubError(failure);
    }
    return *value;
}

// Branch names and SHAs go into request paths as they are; only plain identifiers may.
void requirePathSafe(const std::string& text, const std::string& what) {
    // The slash is allowed because branches look like "community/<id>", while ".." is refused so
    // that a name cannot climb to another API path. The test for empty text is needed since all_of
    // is true for an empty range.
    const bool safe = !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
               c == '.' || c == '/';
    }) && text.find("..") == std::string::npos;
    if (!safe) {
        throw gitHubError("Invalid " + what + " \"" + text + "\"");
    }
}

// Reads in binary mode, so the bytes are uploaded unchanged; an empty file gives an empty vector,
// not an error.
std::vector<std::uint8_t> readWholeFile(const std::filesystem::path& file) {
    std::ifstream stream(file, std::ios::binary);
    if (!stream) {
        throw std::filesystem::filesystem_error("cannot read the file", file,
                                                std::make_error_code(std::errc::no_such_file_or_directory));
    }
    std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
    if (stream.bad()) {
        throw std::filesystem::filesystem_error("cannot read the file", file, std::make_error_code(std::errc::io_error));
    }
    return bytes;
}

// Resolves symbolic links as far as the path exists. publish() passes both the template folder and
// each file through here, since comparing a linked path with a resolved one would fail to find the
// common prefix.
std::filesystem::path resolved(const std::filesystem::path& path) {
    std::error_code error;
    auto canonical = std::filesystem::weakly_canonical(path, error);
    return error ? path.lexically_normal() : canonical;
}

// Version 1 is a first publication; 2 and above select the update wording in the commit and the
// pull request.
bool isUpdate(const TemplatePayload& payload) { return payload.version >= 2; }

// Pretty-printed JSON with sorted keys, two spaces per level and " : " between key and value.
void writePretty(const nlohmann::json& value, int depth, std::string& out) {
    // Members sit one level deeper than their closing bracket: at depth 0 they get two spaces and
    // the bracket none, at depth 1 four and two. Empty objects and arrays go to dump() and print
    // as {} and [].
    const std::string indent(static_cast<std::size_t>(depth + 1) * 2, ' ');
    const std::string closing(static_cast<std::size_t>(depth) * 2, ' ');
    if (value.is_object() && !value.empty()) {
        out += "{\n";
        bool first = true;
        for (const auto& [key, member] : value.items()) {
            out += first ? "" : ",\n";
            first = false;
            out += indent + nlohmann::json(key).dump() + " : ";
            writePretty(member, depth + 1, out);
        }
        out += "\n" + closing + "}";
    } else if (value.is_array() && !value.empty()) {
        out += "[\n";
        for (std::size_t i = 0; i < value.size(); ++i) {
            out += (i > 0 ? ",\n" : "") + indent;
            writePretty(value[i], depth + 1, out);
        }
        out += "\n" + closing + "]";
    } else {
        out += value.dump();
    }
}

// True when the branch may be moved: its head is main's head, or a commit this publisher made.
bool isOurHead(const Connection& connection, const std::string& head, const std::string& mainSHA,
               const std::string& token) {
    // A branch at main's head has no commit of its own, so moving it loses nothing and the extra
    // request is spared.
    if (head == mainSHA) {
        return true;
    }
    requirePathSafe(head, "commit");
    const std::string commit =
        sendRequest(connection, connection.repository.apiURL("/git/commits/" + head), "GET", std::nullopt, token);
    const auto message = replyString(commit, {"message"});
    // A commit without a readable message counts as foreign, so in doubt the branch is not moved.
    return message && (message->starts_with(kAddPrefix) || message->starts_with(kUpdatePrefix));
}

// The commit at the branch's head; nothing when the branch does not exist.
std::optional<std::string> branchHead(const Connection& connection, const std::string& branch,
                                      const std::string& token) {
    requirePathSafe(branch, "branch");
    try {
        return getRef(connection, branch, token);
    } catch (const PublishError& error) {
        // Only a 404 means that the branch is absent. Any other failure, such as a 403, is passed
        // on, because taking it for absence would lead publish() to create a branch that may
        // exist.
        if (error.kind() == Kind::gitHub && error.status() == 404) {
            return std::nullopt;
        }
        throw;
    }
}

PublishError foreignBranch(const std::string& branch) {
    return gitHubError("The branch " + branch + " exists and was not made by this publisher; it was left alone");
}

// The number of the open pull request from the branch into "main" (0 when its answer gives none
// that is usable); nothing when there is none.
std::optional<std::int64_t> openPullRequest(const Connection& connection, const std::string& branch,
                                            const std::string& token) {
    const auto& repository = connection.repository;
    // GitHub's head filter expects the owner and the branch joined by a colon.
    const std::string url = repository.apiURL("/pulls?state=open&head=" + percentEncode(repository.owner + ":" + branch, "") +
                                              "&base=main");
    const auto listed = nlohmann::json::parse(sendRequest(connection, url, "GET", std::nullopt, token));
    if (!listed.is_array()) {
        return std::nullopt;
    }
    // Gives an empty result when the side or its ref is missing or of another type. An empty
    // optional differs from every string, so such an entry is skipped by the comparison below.
    const auto refOf = [](const nlohmann::json& pull, const char* side) -> std::optional<std::string> {
        const auto end = pull.find(side);
        if (end == pull.end() || !end->is_object() || !end->contains("ref") || !(*end)["ref"].is_string()) {
            return std::nullopt;
        }
        return (*end)["ref"].get<std::string>();
    };
    for (const auto& pull : listed) {
        // The service filters by the query; the answer is checked all the same.
        if (!pull.is_object() || refOf(pull, "head") != branch || refOf(pull, "base") != "main" ||
            (pull.contains("state") && pull["state"] != "open")) {
            continue;
        }
        const auto number = pull.find("number");
        if (number != pull.end() && number->is_number_unsigned()) {
            // Read as unsigned first so that a number above the signed 64-bit range is noticed and
            // becomes 0 instead of wrapping to a negative value.
            const auto value = number->get<std::uint64_t>();
            return value <= std::uint64_t(INT64_MAX) ? std::int64_t(value) : 0;
        }
        return 0;  // a request without a usable number is still the open one
    }
    return std::nullopt;
}

// Force is needed because each publication's commit has main's head as its parent, not the
// branch's previous head, so the move is usually no fast-forward. It discards what the branch
// held, so callers must have checked isOurHead() first.
void forceMove(const Connection& connection, const std::string& branch, const std::string& sha,
               const std::string& token) {
    sendRequest(connection, connection.repository.apiURL("/git/refs/heads/" + branch), "PATCH",
                nlohmann::json{{"sha", sha}, {"force", true}}, token);
}

}  // namespace

// what() gives the worded description, while message_ keeps the text without its prefix.
PublishError::PublishError(Kind kind, const std::string& message, int status)
    : std::runtime_error(description(kind, message)), kind_(kind), message_(message), status_(status) {}

// The repository is set first because the token provider is made for its API address.
Connection Connection::standard() {
    Connection connection;
    connection.repository = CommunityRepository::fromSettings(UserDefaults::standard());
    HttpClient::Options options;
    options.userAgent = "Vantrel-Quen";
    connection.http = std::make_shared<HttpClient>(options);
    connection.token = QVCommunityToken::provider(connection.repository.apiBaseURL);
    return connection;
}

// All API calls pass through here. A successful reply returns its raw body; any other status
// throws, with GitHub's own "message" where the reply has one and otherwise a text such as "HTTP
// 502". The status travels with the error, as branchHead() depends on it.
std::string sendRequest(const Connection& connection, const std::string& url, const std::string& method,
                        const std::optional<nlohmann::json>& body, const std::string& token) {
    HttpRequest request;
    request.method = method;
    request.url = url;
    request.timeout = std::chrono::seconds(60);
    request.headers = {{"Authorization", "Bearer " + token},
                       {"Accept", "application/vnd.github+json"},
                       {"X-GitHub-Api-Version", "2022-11-28"}};
    // A redirected write would be repeated elsewhere or turned into a read; its answer is no success.
    request.followRedirects = method == "GET";
    if (body) {
        request.body = body->dump();
        request.headers.push_back({"Content-Type", "application/json"});
    }
    const HttpResponse response = connection.http->send(request);
    if (response.isSuccess()) {
        return response.body;
    }
    // Parsing without exceptions yields a discarded value for a body that is not JSON, such as a
    // proxy's HTML page; it fails the object test and the plain status text is used.
    const auto document = nlohmann::json::parse(response.body, nullptr, false);
    if (document.is_object() && document.contains("message") && document["message"].is_string()) {
        throw gitHubError(document["message"].get<std::string>(), response.statusCode);
    }
    throw gitHubError("HTTP " + std::to_string(response.statusCode), response.statusCode);
}

// Reading one branch uses the singular "/git/ref/", while creating and moving use the plural
// "/git/refs"; GitHub's API has both spellings.
std::string getRef(const Connection& connection, const std::string& branch, const std::string& token) {
    requirePathSafe(branch, "branch");
    const std::string body =
        sendRequest(connection, connection.repository.apiURL("/git/ref/heads/" + branch), "GET", std::nullopt, token);
    return required(body, {"object", "sha"}, "Failed to get ref for " + branch);
}

// The body needs the full name with "refs/heads/", unlike the request paths, which start at
// "heads/". GitHub refuses a name that already exists, and publish() relies on that refusal to
// notice a branch made in the meantime.
void createRef(const Connection& connection, const std::string& branch, const std::string& sha,
               const std::string& token) {
    sendRequest(connection, connection.repository.apiURL("/git/refs"), "POST",
                nlohmann::json{{"ref", "refs/heads/" + branch}, {"sha", sha}}, token);
}

// Base64 lets arbitrary bytes travel inside JSON. The blob belongs to no branch until a tree and a
// commit refer to it.
std::string createBlob(const Connection& connection, const std::vector<std::uint8_t>& data, const std::string& token) {
    const std::string body = sendRequest(connection, connection.repository.apiURL("/git/blobs"), "POST",
                                         nlohmann::json{{"content", Base64::encode(data)}, {"encoding", "base64"}}, token);
    return required(body, {"sha"}, "Failed to create blob");
}

std::string getCommitTreeSHA(const Connection& connection, const std::string& commitSHA, const std::string& token) {
    requirePathSafe(commitSHA, "commit");
    const std::string body = sendRequest(connection, connection.repository.apiURL("/git/commits/" + commitSHA), "GET",
                                         std::nullopt, token);
    return required(body, {"tree", "sha"}, "Failed to get tree SHA");
}

// Looks up the branch head anew. publish() instead passes the main SHA it already holds to
// getCommitTreeSHA(), so base tree and parent come from the same commit even if main moves during
// the uploads.
std::string getTreeSHA(const Connection& connection, const std::string& branch, const std::string& token) {
    return getCommitTreeSHA(connection, getRef(connection, branch, token), token);
}

// The entries are laid over the base tree. Without it the new tree would hold only the listed
// files, and the commit would appear to delete the rest of the repository.
std::string createTree(const Connection& connection, const std::string& baseTree,
                       const std::vector<std::map<std::string, std::string>>& entries, const std::string& token) {
    const std::string body = sendRequest(connection, connection.repository.apiURL("/git/trees"), "POST",
                                         nlohmann::json{{"base_tree", baseTree}, {"tree", entries}}, token);
    return required(body, {"sha"}, "Failed to create tree");
}

// Creates a commit with exactly one parent, sent as an array because the API takes a list. No
// branch shows it until a ref points to it.
std::string createCommit(const Connection& connection, const std::string& message, const std::string& tree,
                         const std::string& parent, const std::string& token) {
    const std::string body =
        sendRequest(connection, connection.repository.apiURL("/git/commits"), "POST",
                    nlohmann::json{{"message", message}, {"tree", tree}, {"parents", nlohmann::json::array({parent})}},
                    token);
    return required(body, {"sha"}, "Failed to create commit");
}

std::vector<std::filesystem::path> collectFiles(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::recursive_directory_iterator walk(folder, error);
    // A folder that is missing or cannot be opened is reported as a missing template, not as a
    // file system error.
    if (error || !std::filesystem::is_directory(folder, error)) {
        throw PublishError(Kind::motiNotFound, "");
    }
    std::vector<std::filesystem::path> files;
    for (auto it = std::filesystem::begin(walk); it != std::filesystem::end(walk); it.increment(error)) {
        if (error) {
            throw std::filesystem::filesystem_error("cannot list the template folder", folder, error);
        }
        const auto name = it->path().filename().string();
        // Hidden entries such as .DS_Store are left out.
        if (!name.empty() && name.front() == '.') {
            if (it->is_directory(error)) {
                // Skipping the entry alone would still let the walk enter a hidden folder and
                // collect the files in it.
                it.disable_recursion_pending();
            }
            continue;
        }
        // Links are neither followed nor uploaded.
        if (it->is_regular_file(error) && !it->is_symlink(error)) {
            files.push_back(it->path());
        }
    }
    // Directory order is unspecified; sorting makes the upload order repeatable.
    std::sort(files.begin(), files.end());
    return files;
}

// Forward slashes are kept, because publish() also passes relative paths: "Media/a:b.png" becomes
// "Media/a-b.png" and stays in its subfolder.
std::string folderName(const std::string& name) {
    std::string result = replacedAll(replacedAll(name, ":", "-"), "\\", "-");
    std::erase(result, '\0');
    return result;
}

std::string metadataJSON(const TemplatePayload& payload) {
    nlohmann::json params = nlohmann::json::array();
    for (const auto& description : payload.params) {
        params.push_back(description);
    }
    nlohmann::json document{{"id", payload.id},         {"name", payload.name},        {"author", payload.author},
                            {"perWord", payload.perWord}, {"params", std::move(params)}, {"version", payload.version}};
    // The key is written only for templates that animate per word; its absence does not mean
    // false.
    if (payload.perWord) {
        document["perWordStartsAtZero"] = payload.perWordStartsAtZero;
    }
    std::string text;
    writePretty(document, 0, text);
    return text;
}

// For a template "Glow" at version 3 the title is "Update template: Glow v3"; at version 1 it is
// "Add template: Glow", without a number.
std::pair<std::string, std::string> pullRequestTexts(const TemplatePayload& payload) {
    const std::string version = std::to_string(payload.version);
    std::string title = isUpdate(payload) ? "Update template: " + payload.name + " v" + version
                                          : "Add template: " + payload.name;
    std::string body = isUpdate(payload)
                           ? "Updates community template **" + payload.name + "** to version " + version
                           : "Adds community template **" + payload.name + "**";
    if (!payload.author.empty()) {
        body += " by " + payload.author;
    }
    body += "\n\nID: `" + payload.id + "`";
    if (payload.perWord) {
        body += "\nSupports per-word animation";
    }
    if (!payload.params.empty()) {
        body += "\nParameters: ";
        for (std::size_t i = 0; i < payload.params.size(); ++i) {
            const auto name = payload.params[i].find("name");
            // A parameter without a name adds an empty string but keeps its separator.
            body += (i > 0 ? ", " : "") + (name != payload.params[i].end() ? name->second : std::string());
        }
    }
    return {std::move(title), std::move(body)};
}

// Runs the whole publication: token, branch ownership, uploads, tree, commit, branch, pull
// request. The token is fetched once and used for every request. A failure before the branch step
// leaves at most unreferenced objects in the repository; a failure after it leaves the branch
// already carrying the new commit.
void publish(const Connection& connection, const TemplatePayload& payload) {
    const auto token = connection.token ? connection.token() : std::nullopt;
    if (!token || token->empty()) {
        throw PublishError(Kind::noToken, "");
    }
    const std::string branch = "community/" + payload.id;
    // The id becomes part of the branch name and of the folder in the repository, so it is checked
    // before the first request.
    requirePathSafe(payload.id, "template id");
    const auto& repository = connection.repository;

    // Nothing moves until the new commit exists: a failure on the way leaves the branch, and the
    // review open on it, as they were.
    const std::string mainSHA = getRef(connection, "main", *token);
    const std::optional<std::string> existing = branchHead(connection, branch, *token);
    // Checked before anything is uploaded, so a foreign branch ends the publication early.
    if (existing && !isOurHead(connection, *existing, mainSHA, *token)) {
        throw foreignBranch(branch);
    }

    const std::string templateFolder = "Captions/" + payload.id + "/" + folderName(payload.name);
    std::vector<std::map<std::string, std::string>> entries;
    // Creates the blob first, since the tree entry needs its SHA. Mode 100644 is Git's mode for an
    // ordinary, non-executable file.
    auto upload = [&](const std::vector<std::uint8_t>& bytes, const std::string& path) {
        const std::string sha = createBlob(connection, bytes, *token);
        entries.push_back({{"path", path}, {"mode", "100644"}, {"type", "blob"}, {"sha", sha}});
    };
    if (payload.motiDirectoryURL) {
        const auto files = collectFiles(*payload.motiDirectoryURL);
        const std::string base = resolved(*payload.motiDirectoryURL).string();
        for (const auto& file : files) {
            const std::string path = resolved(file).string();
            // With the base "/t/Glow" the file "/t/Glow/Media/a.png" gives "Media/a.png", as the
            // cut at 8 also drops the slash. A file that does not resolve to a place below the
            // base falls back to its bare name.
            const std::string relative =
                path.starts_with(base + "/") ? path.substr(base.size() + 1) : file.filename().string();
            // A file ending in ".moti" takes the template's name and goes directly into the
            // template folder; other files keep their relative path.
            const std::string repositoryName =
                relative.ends_with(".moti") ? folderName(payload.name) + ".moti" : folderName(relative);
            upload(readWholeFile(file), templateFolder + "/" + repositoryName);
        }
    }
    if (payload.previewGifURL) {
        upload(readWholeFile(*payload.previewGifURL), templateFolder + "/preview.gif");
    }
    const std::string metadata = metadataJSON(payload);
    upload(std::vector<std::uint8_t>(metadata.begin(), metadata.end()), templateFolder + "/metadata.json");

    // The new tree builds on main's tree (a tree, as the API wants, not main's commit), and the
    // commit on main's head: the branch holds exactly this publication.
    const std::string baseTree = getCommitTreeSHA(connection, mainSHA, *token);
    const std::string tree = createTree(connection, baseTree, entries, *token);
    // The message must start with one of the two prefixes, or the next publication will not
    // recognise this commit as its own.
    const std::string message = isUpdate(payload) ? kUpdatePrefix + payload.name + " to v" + std::to_string(payload.version)
                                                  : kAddPrefix + payload.name;
    const std::string commit = createCommit(connection, message, tree, mainSHA, *token);
    requirePathSafe(commit, "commit");
    if (existing) {
        forceMove(connection, branch, commit, *token);
    } else {
        try {
            createRef(connection, branch, commit, *token);
        } catch (const PublishError& refused) {
            // Made meanwhile (another publication of this template): moved only when it is ours.
            const auto head = branchHead(connection, branch, *token);
            // Still no branch means that the creation failed for another reason, so the first
            // refusal is what the caller gets.
            if (!head) {
                throw refused;
            }
            // The ownership test is repeated because the earlier one found no branch to look at.
            if (!isOurHead(connection, *head, mainSHA, *token)) {
                throw foreignBranch(branch);
            }
            forceMove(connection, branch, commit, *token);
        }
    }
    // These texts reach only a newly created pull request; one that is already open keeps its
    // title and body.
    const auto [title, body] = pullRequestTexts(payload);
    try {
        sendRequest(connection, repository.apiURL("/pulls"), "POST",
                    nlohmann::json{{"title", title}, {"body", body}, {"head", branch}, {"base", "main"}}, *token);
    } catch (const PublishError& refused) {
        // The service refuses a second request for a branch whose request is open ("Validation
        // Failed"); the branch, and so the open request, already carries the new commit.
        if (refused.kind() != Kind::gitHub) {
            throw;
        }
        // Stays empty both when no open request is found and when the list cannot be read; the
        // lookup's own error is only logged, so it cannot replace the refusal that led here.
        std::optional<std::int64_t> open;
        try {
            open = openPullRequest(connection, branch, *token);
        } catch (const std::exception& e) {
            publishLog().error(std::string("open pull requests could not be read: ") + e.what());
        }
        // Tests for presence, not for the number: an open request without a usable number is held
        // as 0 and still counts as success. The inner handler has ended by now, so the rethrow
        // passes on GitHub's original refusal.
        if (!open) {
            throw;
        }
        publishLog().info("the open pull request #" + std::to_string(*open) + " of " + branch + " carries the update");
    }
}

}  // namespace vantrel::CommunityPublisher
