#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

namespace vantrel {

// The plug-ins' side of the published audio analyses. The workflow extension publishes analysis
// sources into the app-group container, folder "Pallix/Sources", listed in "manifest.json" (a JSON
// array of source objects with "id", "name", "projectName", "clipKeys"...). A plug-in refers to a
// source by its source key, a whole number made from the source's id, so a source that is published
// again under the same id keeps its key. While a source is published the plug-in keeps a ticket of
// it; when it is gone, the plug-in files the ticket as a republish request in "Pallix/Requests",
// which the extension reads and clears through the functions below. Files are replaced atomically;
// every call reads the disk afresh. Any thread.

// The identity version of the sources this release publishes. Entries of another version (an older
// or newer release of the extension) made their ids and clip keys another way, so the plug-ins
// neither offer them nor answer their keys; the extension may keep them in the manifest.
constexpr std::int64_t kQVPallixIdentityVersion = 2;

// The published sources of the current identity version, in manifest order; empty when the
// manifest is missing or unreadable.
std::vector<nlohmann::json> QVSpectrogramPublishedSources();

// The source's key: a positive whole number (below 2^31) made from its "id"; 0 without an id.
double QVPallixSourceKeyForSource(const nlohmann::json& source);
// The first published source whose key equals the key rounded to a whole number, or nothing.
std::optional<nlohmann::json> QVPallixSourceForKey(const std::vector<nlohmann::json>& published, double sourceKey);

// The ticket of a published source: {"sourceKey", "sourceID", "sourceName", and "projectName" and
// "clipKeys" when the source has them}. Nothing for a source without an id.
std::optional<nlohmann::json> QVPallixTicketForSource(const nlohmann::json& source);
double QVPallixTicketKey(const nlohmann::json& ticket);  // 0 when the ticket has none
std::optional<std::string> QVPallixTicketProjectName(const nlohmann::json& ticket);
std::optional<std::vector<std::string>> QVPallixTicketClipKeys(const nlohmann::json& ticket);

// Files the ticket as a pending republish request (replacing one with the same key); false when the
// ticket has no key or the request could not be written.
bool QVPallixWriteRepublishRequest(const nlohmann::json& ticket);
// Withdraws the pending request of the key, if any.
void QVPallixClearRepublishRequest(double sourceKey);
// The pending requests' tickets, ordered by key.
std::vector<nlohmann::json> QVPallixPendingRepublishRequests();

}  // namespace vantrel
