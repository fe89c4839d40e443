#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Lumeth/Plugin/Community/CommunityEntry.hpp"
#include "Platform/Net/HttpClient.hpp"

namespace vantrel {

// How much the reader accepts from the community repository before it stops reading: a shader
// source is compiled by the plug-in, so a download that large is refused rather than delivered.
struct CommunityLimits {
    std::size_t listingBytes = 16 * 1024 * 1024;  // the catalogue index or the git tree listing
    std::size_t metadataBytes = 256 * 1024;       // one entry's "metadata.json"
    std::size_t sourceBytes = 1024 * 1024;        // one downloaded shader source (any file but images)
    std::size_t imageBytes = 16 * 1024 * 1024;    // one downloaded image (".jpg", ".jpeg", ".png")
    std::size_t entryBytes = 32 * 1024 * 1024;    // all the files of one download
    std::size_t parallelRequests = 8;             // entries' "metadata.json" read at once
};

// Reads one catalogue of the community repository without credentials: lists its entries (from
// the catalogue index, else from the git tree listing and each entry's "metadata.json"), sorted by
// name, and downloads one entry's files. Every answer must come with a 2xx status: an error page
// is never taken for a document or delivered as a file. Calls block; run them off the main thread.
// Any thread; a catalogue holds no state between calls.
class CommunityCatalog {
public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    explicit CommunityCatalog(CommunityRepo repo, CommunityLimits limits = {}, Clock clock = {});

    const CommunityRepo& repo() const { return repo_; }

    // The entries, sorted by name ignoring case (ties keep the source's order). With `bustCache`
    // the index request carries "t=<seconds>". Throws CommunityError when the index gives nothing
    // and the tree listing cannot be read.
    std::vector<CommunityEntry> fetchEntries(bool bustCache) const;
    // The entry's files (all but "metadata.json") by name, fetched one after another, each address
    // with "t=<milliseconds>" appended. Throws CommunityError at the first file that fails, is too
    // large or is named other than plainly; nothing is delivered then.
    std::map<std::string, std::string> downloadFiles(const CommunityEntry& entry) const;
    // The bytes at an image's address (an entry's preview), no more than `imageBytes`. Throws
    // CommunityError like the other reads.
    std::string readImage(const std::string& url) const;

private:
    std::vector<CommunityEntry> fetchFromIndex(bool bustCache) const;
    std::vector<CommunityEntry> fetchFromTree() const;
    std::optional<CommunityEntry> entryFromTree(const std::string& key, const std::vector<std::string>& paths) const;
    std::string getData(const std::string& url, std::size_t maxBytes) const;

    CommunityRepo repo_;
    CommunityLimits limits_;
    Clock clock_;
    HttpClient client_;
};

// The last listing of each catalogue, given back for 900 s, under a key the caller makes (the
// client bridge names the host, repository, branch and folder in it). One store for the process;
// any thread.
class CommunityCache {
public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    static CommunityCache& shared();
    explicit CommunityCache(Clock clock = {});

    // The entries stored under the key less than 900 s ago (a store "in the future", after the
    // clock went back, counts as fresh); nothing otherwise. An expired listing stays stored.
    std::optional<std::vector<CommunityEntry>> entries(const std::string& key) const;
    void setEntries(std::vector<CommunityEntry> entries, const std::string& key);

    static constexpr std::chrono::seconds kFreshFor{900};

private:
    struct Stored {
        std::chrono::system_clock::time_point fetched;
        std::vector<CommunityEntry> entries;
    };
    Clock clock_;
    mutable std::mutex mutex_;
    std::map<std::string, Stored> store_;
};

// Sorts entries by name under a case-insensitive comparison, keeping the order of equal names.
void CommunitySortEntries(std::vector<CommunityEntry>& entries);

}  // namespace vantrel
