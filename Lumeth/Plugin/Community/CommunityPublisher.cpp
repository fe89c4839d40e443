/*
 * Publishes an entry through GitHub's git data API, without a local clone. The publish method
 * checks the token and all names, reads the branch heads, uploads blobs, builds a tree and a
 * commit from them, and only then moves or creates the entry branch and asks for a pull request.
 * Each step needs the SHA returned by an earlier one, so the order is fixed. Requests pass through
 * makeRequest, exchange and answerOf, which turn transport failures and refused statuses into
 * CommunityError. The object holds no state between publications.
 */
#include "Lumeth/Plugin/Community/CommunityPublisher.hpp"

#include "Lumeth/Plugin/Community/CommunityError.hpp"
#include "Platform/Foundation/Base64.hpp"
#include "VantrelKit/QVCommunityToken.hpp"

namespace vantrel {

namespace {

// The limit applies to each request, not to a whole publication: three files already take at least
// ten requests (two branch reads, four blobs, tree, commit, branch write, pull request).
constexpr std::chrono::seconds kPublishRequestTimeout{60};

// Serves both for the server's own messages and for answers that lack an expected member. The kind
// set here is what publish looks for when it decides whether an open pull request may explain a
// refusal.
[[noreturn]] void gitHubError(const std::string& message, std::string detail = {}) {
    throw CommunityError(CommunityError::Kind::gitHub, "GitHub: " + message, std::move(detail));
}

// The string member `name` of an answer's object member `object` (or of the answer itself).
std::string stringMember(const nlohmann::json& answer, const char* object, const char* name,
                         const std::string& failure) {
    // With `object` null the member is read from the top level, as in {"sha": "ab"} for a new
    // blob; with "object" it is read from {"object": {"sha": "ab"}}. Presence is tested before
    // each operator[], because on a const json value a missing key is undefined behaviour.
    const nlohmann::json* holder = &answer;
    if (object) {
        if (!answer.is_object() || !answer.contains(object) || !answer[object].is_object()) gitHubError(failure);
        holder = &answer[object];
    }
    if (!holder->is_object() || !holder->contains(name) || !(*holder)[name].is_string()) gitHubError(failure);
    return (*holder)[name].get<std::string>();
}

// A pull request as the service describes it; a number that is not a positive whole number, or a
// page address that is not a string, is left out.
CommunityPublisher::PullRequest pullRequestOf(const nlohmann::json& answer) {
    CommunityPublisher::PullRequest pull;
    if (!answer.is_object()) return pull;
    // A positive whole number is read as unsigned; anything else leaves the number out.
    const auto number = answer.find("number");
    if (number != answer.end() && number->is_number_unsigned() && number->get<std::uint64_t>() > 0 &&
        number->get<std::uint64_t>() <= std::uint64_t(INT64_MAX)) {
        pull.number = std::int64_t(number->get<std::uint64_t>());
    }
    const auto url = answer.find("html_url");
    if (url != answer.end() && url->is_string()) pull.url = url->get<std::string>();
    return pull;
}

// The branch name on one side ("head" or "base") of a pull request. A missing or malformed side
// gives an empty string, which cannot equal an entry branch, so openPullRequest skips such an item
// instead of failing.
std::string refOf(const nlohmann::json& pull, const char* side) {
    if (!pull.is_object() || !pull.contains(side) || !pull[side].is_object()) return {};
    const auto& end = pull[side];
    return end.contains("ref") && end["ref"].is_string() ? end["ref"].get<std::string>() : std::string();
}

// `what` is worded for the user-facing message, while the bare name goes into the detail for the
// log.
void requirePlain(std::string_view name, const std::string& what) {
    if (!CommunityIsPlainName(name)) {
        throw CommunityError(CommunityError::Kind::invalidName,
                             "The " + what + " \"" + std::string(name) + "\" cannot name a folder of the community repository.",
                             std::string(name));
    }
}

}  // namespace

// The default provider reads repo_.apiBase rather than the parameter, which has been moved from by
// then. This relies on repo_ being declared before token_ in the class.
CommunityPublisher::CommunityPublisher(CommunityRepo repo, TokenProvider token)
    : repo_(std::move(repo)), token_(token ? std::move(token) : QVCommunityToken::provider(repo_.apiBase)) {}

// "Glow/Blur: 2" becomes "Glow-Blur- 2"; other bytes, including UTF-8 sequences, pass unchanged.
// An empty name stays empty, so publish still runs the result through requirePlain.
std::string CommunityPublisher::pathSafe(std::string_view name) {
    std::string out;
    for (const char c : name) {
        if (c == '/' || c == ':' || c == '\\') {
            out += '-';
        } else if (c != '\0') {
            out += c;
        }
    }
    return out;
}

// `path` may carry a query and must already be escaped by the caller. A null `body` sends neither
// a body nor a content type; otherwise the JSON is serialised here, so the pointer need not
// outlive the call.
HttpRequest CommunityPublisher::makeRequest(const std::string& path, const std::string& method,
                                            const nlohmann::json* body, const std::string& token) const {
    HttpRequest request;
    request.method = method;
    request.url = repo_.apiURL(path);
    request.timeout = kPublishRequestTimeout;
    // A redirect is no answer to a write, and following one would hand the token to another address.
    request.followRedirects = false;
    request.headers = {{"Authorization", "Bearer " + token},
                       {"Accept", "application/vnd.github+json"},
                       {"X-GitHub-Api-Version", "2022-11-28"}};
    if (body) {
        request.body = body->dump();
        request.headers.push_back({"Content-Type", "application/json"});
    }
    return request;
}

// Only transport failures throw here. A response with a refused status is returned as it is, which
// lets existingRefSHA look for 404 before answerOf judges the rest.
HttpResponse CommunityPublisher::exchange(const HttpRequest& request) const {
    try {
        return client_.send(request);
    } catch (const NetError& e) {
        throw CommunityError(CommunityError::Kind::network, e.what(), request.method + " " + request.url + ": " + e.detail());
    }
}

nlohmann::json CommunityPublisher::answerOf(const HttpRequest& request, const HttpResponse& response, bool readAnswer) {
    const std::string what = request.method + " " + request.url;
    if (!response.isSuccess()) {
        // Parsing without exceptions yields a discarded value for an HTML or empty error body;
        // that is not an object, so the status is reported instead. A 422 with {"message":
        // "Validation Failed"} gives "GitHub: Validation Failed", a 502 with an HTML page gives
        // "GitHub: HTTP 502".
        const nlohmann::json answer = nlohmann::json::parse(response.body, nullptr, false);
        if (answer.is_object() && answer.contains("message") && answer["message"].is_string()) {
            gitHubError(answer["message"].get<std::string>(), what);
        }
        gitHubError("HTTP " + std::to_string(response.statusCode), what);
    }
    // Callers that need no data from the answer pass false, so a completed write is not reported
    // as failed merely because its body is empty or unreadable.
    if (!readAnswer) return nullptr;
    nlohmann::json answer = nlohmann::json::parse(response.body, nullptr, false);
    if (answer.is_discarded()) {
        throw CommunityError(CommunityError::Kind::document, "The community repository's answer is not valid JSON.", what);
    }
    return answer;
}

// The short path for steps where every refused status is an error. Steps that must inspect the
// response themselves call makeRequest, exchange and answerOf separately.
nlohmann::json CommunityPublisher::sendRequest(const std::string& path, const std::string& method,
                                               const nlohmann::json* body, const std::string& token,
                                               bool readAnswer) const {
    const HttpRequest request = makeRequest(path, method, body, token);
    return answerOf(request, exchange(request), readAnswer);
}

// Gives the commit at the branch's head. `branch` is put into the address unchanged, so it must
// arrive escaped.
std::string CommunityPublisher::refSHA(const std::string& branch, const std::string& token) const {
    const auto answer = sendRequest("git/ref/heads/" + branch, "GET", nullptr, token, true);
    return stringMember(answer, "object", "sha", "Failed to get ref for " + branch);
}

std::optional<std::string> CommunityPublisher::existingRefSHA(const std::string& branch, const std::string& token) const {
    const HttpRequest request = makeRequest("git/ref/heads/" + branch, "GET", nullptr, token);
    const HttpResponse response = exchange(request);
    // Only 404 means that the branch does not exist. Any other refusal throws through answerOf;
    // taking it for an absent branch would make publish try to create one that may be there.
    if (response.statusCode == 404) return std::nullopt;
    return stringMember(answerOf(request, response, true), "object", "sha", "Failed to get ref for " + branch);
}

// Base64 lets image bytes and other non-UTF-8 content travel inside a JSON string. The blob
// belongs to no branch until a commit that reaches it is put on one.
std::string CommunityPublisher::createBlob(const std::string& bytes, const std::string& token) const {
    const nlohmann::json body = {{"content", Base64::encode(std::vector<std::uint8_t>(bytes.begin(), bytes.end()))},
                                 {"encoding", "base64"}};
    return stringMember(sendRequest("git/blobs", "POST", &body, token, true), nullptr, "sha", "Failed to create blob");
}

std::string CommunityPublisher::treeSHA(const std::string& commit, const std::string& token) const {
    const auto answer = sendRequest("git/commits/" + commit, "GET", nullptr, token, true);
    return stringMember(answer, "tree", "sha", "Failed to get tree SHA");
}

// The entries are laid over the base tree: paths they do not name keep what the base holds, which
// is how the rest of the repository stays in the new commit.
std::string CommunityPublisher::createTree(const std::string& baseTree, const nlohmann::json& entries,
                                           const std::string& token) const {
    const nlohmann::json body = {{"base_tree", baseTree}, {"tree", entries}};
    return stringMember(sendRequest("git/trees", "POST", &body, token, true), nullptr, "sha", "Failed to create tree");
}

// The commit is only an object in the repository at first; publish makes it visible by pointing
// the entry branch at it.
std::string CommunityPublisher::createCommit(const std::string& message, const std::string& tree,
                                             const std::string& parent, const std::string& token) const {
    const nlohmann::json body = {{"message", message}, {"tree", tree}, {"parents", {parent}}};
    return stringMember(sendRequest("git/commits", "POST", &body, token, true), nullptr, "sha",
                        "Failed to create commit");
}

// Takes the branch name unescaped, unlike refSHA, because it is both escaped into the query here
// and compared with the names in the answer. The head filter has the form "owner:branch", for
// example "someone:community/glow".
std::optional<CommunityPublisher::PullRequest> CommunityPublisher::openPullRequest(const std::string& branch,
                                                                                  const std::string& token) const {
    const std::string query = "pulls?state=open&head=" + CommunityPathSegment(repo_.owner + ":" + branch) +
                              "&base=" + CommunityPathSegment(repo_.branch);
    const nlohmann::json answer = sendRequest(query, "GET", nullptr, token, true);
    if (!answer.is_array()) return std::nullopt;
    for (const auto& pull : answer) {
        // The service filters by the query; the answer is checked all the same.
        const bool open = !pull.contains("state") || pull["state"] == "open";
        if (open && refOf(pull, "head") == branch && refOf(pull, "base") == repo_.branch) {
            PullRequest found = pullRequestOf(pull);
            found.wasOpen = true;
            return found;
        }
    }
    return std::nullopt;
}

CommunityPublisher::PullRequest CommunityPublisher::publish(const Payload& payload) const {
    const std::optional<std::string> token = token_();
    if (!token || token->empty()) {
        throw CommunityError(CommunityError::Kind::noToken, std::string(QVCommunityToken::kMissingTokenMessage));
    }
    // All name checks come before the first request, so an invalid name leaves the repository
    // untouched. The id is checked as given and never rewritten, since it identifies the entry's
    // branch and directory; entry and file names are made path-safe first.
    requirePlain(payload.id, "entry id");
    requirePlain(repo_.catalogFolder, "catalogue folder");
    const std::string folderName = pathSafe(payload.name);
    requirePlain(folderName, "entry name");
    for (const auto& [name, bytes] : payload.files) {
        requirePlain(pathSafe(name), "file name");
        // Compared after cleaning, since the cleaned name is the one that lands in the tree:
        // dropping a NUL character can turn a different name into "metadata.json".
        if (pathSafe(name) == "metadata.json") {
            throw CommunityError(CommunityError::Kind::invalidName,
                                 "The entry's own files cannot include metadata.json; it is written from the entry.");
        }
    }
    // These two are escaped for use in request paths. JSON bodies take the plain names instead, as
    // `branchName` and repo_.branch below.
    const std::string branch = "community/" + CommunityPathSegment(payload.id);
    const std::string base = CommunityPathSegment(repo_.branch);
    const std::string folder = repo_.catalogFolder + "/" + payload.id + "/" + folderName;
    // The version decides the wording and whether a pending tree may serve as the base; `pending`
    // decides the commit's parent and whether the branch is moved or created. The two are
    // independent: version 1 on an existing branch is still worded "Add" and builds on the
    // catalogue's content, but its commit follows the pending head.
    const bool update = payload.version >= 2;

    // Nothing moves until the new commit exists.
    const std::string head = refSHA(base, *token);
    const std::optional<std::string> pending = existingRefSHA(branch, *token);
    nlohmann::json entries = nlohmann::json::array();
    for (const auto& [name, bytes] : payload.files) {
        entries.push_back({{"path", folder + "/" + pathSafe(name)}, {"mode", "100644"}, {"type", "blob"},
                           {"sha", createBlob(bytes, *token)}});
    }
    entries.push_back({{"path", folder + "/metadata.json"}, {"mode", "100644"}, {"type", "blob"},
                       {"sha", createBlob(payload.metadataJSON, *token)}});
    // An update with a pending submission starts from that submission's tree, so its content
    // carries over except where the new files replace it.
    std::string baseTree = head;
    if (update && pending) {
        try {
            baseTree = treeSHA(*pending, *token);
        } catch (const CommunityError&) {
            baseTree = head;  // the update then builds on the catalogue's branch
        }
    }
    const std::string tree = createTree(baseTree, entries, *token);
    const std::string version = std::to_string(payload.version);
    const std::string message = update ? "Update " + repo_.catalogFolder + ": " + payload.name + " to v" + version
                                       : "Add " + repo_.catalogFolder + ": " + payload.name;
    // On an existing branch the commit follows its head, so the branch moves forward, not by force.
    const std::string commit = createCommit(message, tree, pending ? *pending : head, *token);
    if (pending) {
        // Without force the service accepts only a descendant of the current head. If someone else
        // moved the branch after `pending` was read, this step is refused and their commit stays.
        const nlohmann::json body = {{"sha", commit}, {"force", false}};
        sendRequest("git/refs/heads/" + branch, "PATCH", &body, *token, false);
    } else {
        // Creating a ref needs its full name, "refs/heads/" included. It is refused if the branch
        // has come into being since it was looked up.
        const nlohmann::json body = {{"ref", "refs/heads/community/" + payload.id}, {"sha", commit}};
        sendRequest("git/refs", "POST", &body, *token, false);
    }
    // From here on the branch already holds the commit, and nothing below undoes that. If the pull
    // request fails, a later publish finds the branch as `pending` and adds a child commit to it.
    std::string title = update ? "Update " + payload.name + " v" + version : "Add " + payload.name;
    std::string text = update ? "Updates **" + payload.name + "** to version " + version : "Adds **" + payload.name + "**";
    if (!payload.author.empty()) text += " by " + payload.author;
    text += "\n\nID: `" + payload.id + "`";
    const std::string branchName = "community/" + payload.id;
    const nlohmann::json pull = {{"title", title}, {"body", text}, {"head", branchName}, {"base", repo_.branch}};
    const HttpRequest request = makeRequest("pulls", "POST", &pull, *token);
    // Sent outside the try block, so a transport failure goes straight to the caller and is not
    // taken for a refusal that an open pull request could explain.
    const HttpResponse response = exchange(request);
    try {
        answerOf(request, response, false);
        // The new request's number and page, when its answer gives them; it is there either way.
        return pullRequestOf(nlohmann::json::parse(response.body, nullptr, false));
    } catch (const CommunityError& refused) {
        // A second request for a branch whose request is open is refused ("Validation Failed");
        // the open one already carries the commit just made.
        if (refused.kind() != CommunityError::Kind::gitHub || !pending) throw;
        std::optional<PullRequest> open;
        try {
            open = openPullRequest(branchName, *token);
        } catch (const CommunityError&) {
            // Names the first error explicitly, because a bare throw in this inner handler would
            // pass on the lookup's failure and hide why the pull request was refused.
            throw refused;
        }
        // The inner handler has ended by now, so the bare throw passes on the original refusal: no
        // open request was found to account for it.
        if (!open) throw;
        return *open;
    }
}

}  // namespace vantrel
