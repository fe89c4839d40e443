#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Lumeth/Plugin/Community/CommunityCatalog.hpp"
#include "Lumeth/Plugin/Community/CommunityEntry.hpp"
#include "Lumeth/Plugin/Community/CommunityPublisher.hpp"

namespace vantrel {

// The plug-in's one door into the shader community. Each call returns at once, does its work on a
// background queue and calls its completion exactly once, later, on the main queue: with a result
// and no error text, or with no result and the error's text. A client exists only as a shared
// object, and each call keeps it alive until its completion has run, so a caller may drop it at
// once. Listings are cached process-wide for 900 s per catalogue: its folder in one branch of one
// repository on one host (CommunityCache::shared), so a listing never outlives a change of the
// repository settings.
class QVCommunityClient : public std::enable_shared_from_this<QVCommunityClient> {
public:
    using Entries = std::vector<std::shared_ptr<const QVCommunityEntry>>;
    using ListingCompletion = std::function<void(std::optional<Entries>, std::optional<std::string> error)>;
    using DownloadCompletion =
        std::function<void(std::optional<std::map<std::string, std::string>>, std::optional<std::string> error)>;
    // The pull request that carries the publication (a new one, or the entry's open one), or the
    // error's text.
    using PublishCompletion =
        std::function<void(std::optional<CommunityPublisher::PullRequest>, std::optional<std::string> error)>;

    // A client of the catalogue folder on branch "main" of the configured community repository
    // (CommunityEndpoints::configured), publishing with the user's token from the keychain.
    static std::shared_ptr<QVCommunityClient> make(std::string catalogFolder);
    // The same with everything given (tests).
    static std::shared_ptr<QVCommunityClient> make(CommunityRepo repo, CommunityPublisher::TokenProvider token,
                                                   CommunityLimits limits = {});

    const std::string& catalogFolder() const { return catalogFolder_; }

    // The listing, from the cache unless `forceRefresh` or it is stale; a fetched listing (an empty
    // one included) replaces the cached one. A catalogue folder that is not a plain name fails
    // without a request.
    void fetchEntries(bool forceRefresh, ListingCompletion completion);
    // The entry's files by name (as CommunityCatalog::downloadFiles gives them).
    void downloadFiles(std::shared_ptr<const QVCommunityEntry> entry, DownloadCompletion completion);
    void publish(std::string entryID, std::string name, std::string author, std::int64_t version,
                 std::map<std::string, std::string> files, std::string metadataJSON, PublishCompletion completion);

private:
    QVCommunityClient(CommunityRepo repo, CommunityPublisher::TokenProvider token, CommunityLimits limits);

    CommunityCatalog catalog_;
    CommunityPublisher publisher_;
    std::string catalogFolder_;
    std::string cacheKey_;
};

}  // namespace vantrel
