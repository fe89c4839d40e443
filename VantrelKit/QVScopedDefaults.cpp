/*
 * Stores settings per scope as one JSON object in the user defaults. A read loads the scope's
 * object and looks up the key; a write loads it, changes the copy and stores the whole object
 * again. The active scope's name is separate process-wide state behind a mutex, and the value
 * functions here work on the scope they are passed without consulting it.
 */
#include "VantrelKit/QVScopedDefaults.hpp"

#include <filesystem>
#include <mutex>

#include "VantrelKit/QVLog.hpp"

namespace vantrel {
namespace {

std::mutex activeScopeMutex;
std::string activeScope;

std::string storageKey(const std::string& scope) { return "QVScopedDefaults/" + scope; }

nlohmann::json scopeValues(const std::string& scope, UserDefaults& defaults) {
    auto stored = defaults.value(storageKey(scope));
    // A stored value that is no object counts as an empty scope, because setting a string key on
    // an array or number would throw in nlohmann::json. The next write replaces it.
    return stored && stored->is_object() ? std::move(*stored) : nlohmann::json::object();
}

bool storeScopeValues(const std::string& scope, nlohmann::json values, UserDefaults& defaults) {
    // Only filesystem errors become false; other exceptions pass to the caller.
    try {
        defaults.set(storageKey(scope), std::move(values));
        return true;
    } catch (const std::filesystem::filesystem_error& error) {
        QVLog::shared().logFlagValue(1, __FILE__, __func__, __LINE__, "[Defaults] could not store scope %s: %s",
                                     scope.c_str(), error.what());
        return false;
    }
}

}  // namespace

std::string QVDefaultsActiveScope() {
    const std::lock_guard lock(activeScopeMutex);
    return activeScope;
}

void QVDefaultsSetActiveScope(std::string scope) {
    const std::lock_guard lock(activeScopeMutex);
    activeScope = std::move(scope);
}

std::optional<nlohmann::json> QVScopedDefaultsValue(const std::string& scope, const std::string& key,
                                                    UserDefaults& defaults) {
    const nlohmann::json values = scopeValues(scope, defaults);
    const auto found = values.find(key);
    // Only an absent key gives nothing; a stored JSON null is returned as a value.
    if (found == values.end()) return std::nullopt;
    return *found;
}

bool QVScopedDefaultsSetValue(const std::string& scope, const std::string& key, nlohmann::json value,
                              UserDefaults& defaults) {
    nlohmann::json values = scopeValues(scope, defaults);
    values[key] = std::move(value);
    return storeScopeValues(scope, std::move(values), defaults);
}

bool QVScopedDefaultsCopyScope(const std::string& from, const std::string& to, UserDefaults& defaults) {
    if (from == to) return true;
    const nlohmann::json source = scopeValues(from, defaults);
    if (source.empty()) return true;
    nlohmann::json target = scopeValues(to, defaults);
    for (const auto& [key, value] : source.items()) target[key] = value;
    return storeScopeValues(to, std::move(target), defaults);
}

}  // namespace vantrel
