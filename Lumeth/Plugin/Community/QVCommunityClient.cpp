/*
 * Moves listing, download and publish work off the calling thread and brings the outcome back to
 * the main queue. Each call packs its arguments and a shared reference to the client into a
 * closure, and one helper turns a returned value or a thrown exception into a pair of optionals,
 * exactly one of them filled. Listings also pass through the process-wide cache, keyed by
 * everything that identifies a catalogue; downloads and publications go straight to the catalogue
 * and publisher objects.
 */
#include "Lumeth/Plugin/Community/QVCommunityClient.hpp"

#include "Lumeth/Plugin/Community/CommunityError.hpp"
#include "Platform/Foundation/DispatchQueue.hpp"

namespace vantrel {

namespace {

// Runs `work` on a background queue and hands its outcome, or the text of the error that ended
// it, to `deliver` on the main queue.
template <typename Result>
void runThenDeliver(std::function<Result()> work, std::function<void(std::optional<Result>, std::optional<std::string>)> deliver) {
    DispatchQueue::global().async([work = std::move(work), deliver = std::move(deliver)] {
        std::optional<Result> result;
        std::optional<std::string> error;
        try {
            // Work signals failure by throwing; the exception's what() text is all that the
            // completion learns of it.
            result = work();
        } catch (const std::exception& e) {
            error = e.what();
        }
        // The lambda is mutable so that the result can be moved into the completion; captures of a
        // const lambda would be copied instead.
        DispatchQueue::main().async([deliver, result = std::move(result), error = std::move(error)]() mutable {
            deliver(std::move(result), std::move(error));
        });
    });
}

// The cache holds plain entries, so each listing gets its own shared, read-only wrappers, in the
// same order.
QVCommunityClient::Entries bridged(const std::vector<CommunityEntry>& entries) {
    QVCommunityClient::Entries out;
    out.reserve(entries.size());
    for (const auto& entry : entries) out.push_back(std::make_shared<const QVCommunityEntry>(entry));
    return out;
}

}  // namespace

// The repository is read again by the later initializers, so it is copied here and not moved; only
// the publisher needs the token provider, which can be moved.
QVCommunityClient::QVCommunityClient(CommunityRepo repo, CommunityPublisher::TokenProvider token, CommunityLimits limits)
    : catalog_(repo, limits),
      publisher_(repo, std::move(token)),
      catalogFolder_(repo.catalogFolder),
      // Line feeds cannot be part of an address or a name, so no two catalogues share a key.
      cacheKey_(repo.apiBase + "\n" + repo.rawBase + "\n" + repo.owner + "\n" + repo.repo + "\n" + repo.branch + "\n" +
                repo.catalogFolder) {}

std::shared_ptr<QVCommunityClient> QVCommunityClient::make(std::string catalogFolder) {
    const CommunityEndpoints endpoints = CommunityEndpoints::configured();
    return make({endpoints.owner, endpoints.repo, "main", std::move(catalogFolder), endpoints.apiBase, endpoints.rawBase},
                {});
}

std::shared_ptr<QVCommunityClient> QVCommunityClient::make(CommunityRepo repo, CommunityPublisher::TokenProvider token,
                                                           CommunityLimits limits) {
    // The constructor is private, which rules out std::make_shared. Ownership by a shared_ptr from
    // the start is what makes shared_from_this valid in the calls below.
    return std::shared_ptr<QVCommunityClient>(new QVCommunityClient(std::move(repo), std::move(token), limits));
}

void QVCommunityClient::fetchEntries(bool forceRefresh, ListingCompletion completion) {
    runThenDeliver<Entries>(
        [self = shared_from_this(), forceRefresh]() -> Entries {
            // Checked inside the work, so a bad folder name reaches the caller through the
            // completion like any other error, and before the cache is consulted.
            if (!CommunityIsPlainName(self->catalogFolder_)) {
                throw CommunityError(CommunityError::Kind::invalidName,
                                     "The community catalogue folder must be a single plain name.", self->catalogFolder_);
            }
            if (!forceRefresh) {
                if (auto cached = CommunityCache::shared().entries(self->cacheKey_)) return bridged(*cached);
            }
            auto entries = self->catalog_.fetchEntries(forceRefresh);
            // Reached only after a successful fetch: if the fetch throws, the listing cached
            // before stays in place, even on a forced refresh.
            CommunityCache::shared().setEntries(entries, self->cacheKey_);
            return bridged(entries);
        },
        std::move(completion));
}

void QVCommunityClient::downloadFiles(std::shared_ptr<const QVCommunityEntry> entry, DownloadCompletion completion) {
    runThenDeliver<std::map<std::string, std::string>>(
        [self = shared_from_this(), entry = std::move(entry)] { return self->catalog_.downloadFiles(entry->entry()); },
        std::move(completion));
}

void QVCommunityClient::publish(std::string entryID, std::string name, std::string author, std::int64_t version,
                                std::map<std::string, std::string> files, std::string metadataJSON,
                                PublishCompletion completion) {
    // The closure owns the whole payload, so nothing refers to the caller's arguments once this
    // call has returned.
    CommunityPublisher::Payload payload{std::move(entryID), std::move(name),  std::move(author),
                                        version,            std::move(files), std::move(metadataJSON)};
    runThenDeliver<CommunityPublisher::PullRequest>(
        [self = shared_from_this(), payload = std::move(payload)] { return self->publisher_.publish(payload); },
        std::move(completion));
}

}  // namespace vantrel
