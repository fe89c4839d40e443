/*
 * Links plug-ins to the audio analyses listed in a shared app-group folder. A manifest entry's id
 * is hashed into a numeric key, that key finds the entry again later, and a ticket copied from the
 * entry keeps its details for when it is no longer listed. A ticket can be written as a request
 * file named after its key, listed with the other pending ones, and removed by key. Nothing is
 * cached between calls, and a JSON file that is missing or malformed is treated as absent.
 */
#include "VantrelKit/QVPallix.hpp"

#include <cmath>
#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>
#include <system_error>

#include "Platform/Foundation/AtomicFile.hpp"
#include "Platform/Foundation/FileLocations.hpp"
#include "VantrelKit/QVLog.hpp"

namespace vantrel {
namespace {

constexpr const char* kGroup = "group.com.vantrel";

// The path comes back even when the folder could not be created, so a failure shows only once a
// file in it is opened or written.
std::optional<std::filesystem::path> pallixFolder(const char* name, bool create) {
    auto container = appGroupContainer(kGroup);
    if (!container) return std::nullopt;
    std::filesystem::path folder = *container / "Pallix" / name;
    std::error_code error;
    if (create) std::filesystem::create_directories(folder, error);
    return folder;
}

std::optional<nlohmann::json> readJSON(const std::filesystem::path& path) {
    std::ifstream stream(path, std::ios::binary);
    if (!stream) return std::nullopt;
    std::ostringstream text;
    text << stream.rdbuf();
    auto parsed = nlohmann::json::parse(text.str(), nullptr, false);
    if (parsed.is_discarded()) return std::nullopt;
    return parsed;
}

// Request files are named after the key, a whole number, so nothing from a ticket reaches a path.
std::optional<std::int64_t> wholeKey(double sourceKey) {
    // Rounding comes before the range check: 41.6 becomes 42, while 0.4 becomes 0 and is refused.
    // NaN and infinity are refused too, and the upper bound of 2^31 matches the 31-bit hash that
    // makes the keys.
    const double rounded = std::round(sourceKey);
    if (!std::isfinite(rounded) || rounded <= 0 || rounded >= 2147483648.0) return std::nullopt;
    return static_cast<std::int64_t>(rounded);
}

std::optional<std::filesystem::path> requestPath(double sourceKey, bool create) {
    const auto key = wholeKey(sourceKey);
    const auto folder = pallixFolder("Requests", create);
    if (!key || !folder) return std::nullopt;
    return *folder / (std::to_string(*key) + ".json");
}

std::string textMember(const nlohmann::json& object, const char* name) {
    if (!object.is_object()) return {};
    const auto found = object.find(name);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

}  // namespace

std::vector<nlohmann::json> QVSpectrogramPublishedSources() {
    std::vector<nlohmann::json> sources;
    const auto folder = pallixFolder("Sources", false);
    if (!folder) return sources;
    const auto manifest = readJSON(*folder / "manifest.json");
    if (!manifest || !manifest->is_array()) return sources;
    for (const auto& entry : *manifest) {
        if (!entry.is_object()) continue;
        const auto version = entry.find("identityVersion");
        // is_number_integer turns away a version written as 2.0 or "2", so the comparison is
        // between integers.
        if (version == entry.end() || !version->is_number_integer() ||
            version->get<std::int64_t>() != kQVPallixIdentityVersion) {
            continue;
        }
        sources.push_back(entry);
    }
    return sources;
}

double QVPallixSourceKeyForSource(const nlohmann::json& source) {
    const std::string id = textMember(source, "id");
    if (id.empty()) return 0.0;
    // FNV-1a over the id's bytes, cut to 31 bits so the key stays a small whole number that lanes
    // and JSON carry exactly; 0 is "no source", so it becomes 1.
    std::uint32_t hash = 2166136261u;
    // Reading the id as unsigned char keeps bytes of 0x80 and above from being sign-extended, so
    // the key is the same whether char is signed or not. The multiplication wraps modulo 2^32, as
    // the hash requires. Changing this step would give sources other keys than those in tickets
    // already filed.
    for (unsigned char byte : id) hash = (hash ^ byte) * 16777619u;
    hash &= 0x7fffffffu;
    return static_cast<double>(hash == 0 ? 1u : hash);
}

std::optional<nlohmann::json> QVPallixSourceForKey(const std::vector<nlohmann::json>& published, double sourceKey) {
    const auto key = wholeKey(sourceKey);
    if (!key) return std::nullopt;
    for (const auto& source : published) {
        // The key is recomputed from each entry's id; if two entries give the same key, the
        // earlier one in the list is returned.
        if (QVPallixSourceKeyForSource(source) == static_cast<double>(*key)) return source;
    }
    return std::nullopt;
}

std::optional<nlohmann::json> QVPallixTicketForSource(const nlohmann::json& source) {
    const double key = QVPallixSourceKeyForSource(source);
    // The key is also 0 for a source that is not a JSON object, so the find calls below run on an
    // object.
    if (key == 0.0) return std::nullopt;
    nlohmann::json ticket = {{"sourceKey", key},
                             {"sourceID", textMember(source, "id")},
                             {"sourceName", textMember(source, "name")}};
    if (const std::string project = textMember(source, "projectName"); !project.empty()) ticket["projectName"] = project;
    if (const auto keys = source.find("clipKeys"); keys != source.end() && keys->is_array()) ticket["clipKeys"] = *keys;
    return ticket;
}

double QVPallixTicketKey(const nlohmann::json& ticket) {
    if (!ticket.is_object()) return 0.0;
    const auto key = ticket.find("sourceKey");
    return key != ticket.end() && key->is_number() ? key->get<double>() : 0.0;
}

std::optional<std::string> QVPallixTicketProjectName(const nlohmann::json& ticket) {
    if (!ticket.is_object()) return std::nullopt;
    const auto name = ticket.find("projectName");
    if (name == ticket.end() || !name->is_string()) return std::nullopt;
    return name->get<std::string>();
}

std::optional<std::vector<std::string>> QVPallixTicketClipKeys(const nlohmann::json& ticket) {
    if (!ticket.is_object()) return std::nullopt;
    const auto keys = ticket.find("clipKeys");
    if (keys == ticket.end() || !keys->is_array()) return std::nullopt;
    std::vector<std::string> result;
    for (const auto& key : *keys) {
        if (key.is_string()) result.push_back(key.get<std::string>());
    }
    return result;
}

bool QVPallixWriteRepublishRequest(const nlohmann::json& ticket) {
    // The folder is created on demand here, whereas clearing and listing leave a missing one
    // missing.
    const auto path = requestPath(QVPallixTicketKey(ticket), true);
    if (!path) return false;
    try {
        // Invalid UTF-8 in a name is replaced instead of making dump throw, and a failed write
        // arrives as an exception that becomes a false result.
        writeFileAtomically(*path, ticket.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    } catch (const std::exception& error) {
        QVLog::shared().logFlagValue(1, __FILE__, __func__, __LINE__,
                                     std::string("Republish request not written: ") + error.what());
        return false;
    }
    return true;
}

void QVPallixClearRepublishRequest(double sourceKey) {
    if (const auto path = requestPath(sourceKey, false)) {
        std::error_code error;
        // The error_code overload makes removing a file that is not there a quiet no-op.
        std::filesystem::remove(*path, error);
    }
}

std::vector<nlohmann::json> QVPallixPendingRepublishRequests() {
    std::map<std::int64_t, nlohmann::json> byKey;
    const auto folder = pallixFolder("Requests", false);
    std::error_code error;
    if (!folder || !std::filesystem::is_directory(*folder, error)) return {};
    for (const auto& entry : std::filesystem::directory_iterator(*folder, error)) {
        if (entry.path().extension() != ".json") continue;
        auto ticket = readJSON(entry.path());
        if (!ticket || !ticket->is_object()) continue;
        // The key comes from the ticket's content, not from the file name, so files holding the
        // same key collapse into one entry, the last one read. The map also supplies the ascending
        // order, which directory iteration does not promise.
        if (const auto key = wholeKey(QVPallixTicketKey(*ticket))) byKey[*key] = std::move(*ticket);
    }
    std::vector<nlohmann::json> tickets;
    for (auto& [key, ticket] : byKey) tickets.push_back(std::move(ticket));
    return tickets;
}

}  // namespace vantrel
