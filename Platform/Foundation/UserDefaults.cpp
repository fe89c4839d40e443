/*
 * Keeps settings in a JSON file and holds no copy in memory, so each read parses the file again.
 * The typed getters all go through value() and answer nothing on a type mismatch. Both set and
 * remove go through update, which reads, edits and rewrites the whole object under a lock.
 */
#include "Platform/Foundation/UserDefaults.hpp"

#include <algorithm>

#include "Platform/Foundation/AtomicFile.hpp"
#include "Platform/Foundation/FileLocations.hpp"
#include "Platform/Foundation/FileLock.hpp"
#include "Platform/Foundation/Logger.hpp"

#include <system_error>

namespace vantrel {

UserDefaults& UserDefaults::standard() {
    // Never deleted, so it stays usable while other static objects are destroyed at exit.
    static UserDefaults* defaults = new UserDefaults("com.vantrel");
    return *defaults;
}

UserDefaults::UserDefaults(std::string domain) : UserDefaults(domain, userConfigDirectory() / "vantrel") {}

UserDefaults::UserDefaults(std::string domain, std::filesystem::path folder)
    : path_(std::move(folder) / (domain + ".json")) {}

std::optional<nlohmann::json> UserDefaults::readStored() const {
    const auto contents = readFileContents(path_);
    if (!contents || contents->find_first_not_of(" \t\r\n") == std::string::npos) {
        return nlohmann::json::object();  // nothing stored yet, nothing to lose
    }
    auto parsed = nlohmann::json::parse(*contents, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) {
        return std::nullopt;
    }
    return parsed;
}

// Reads treat a damaged file as empty; update calls readStored itself because it must tell the two
// apart.
nlohmann::json UserDefaults::load() const { return readStored().value_or(nlohmann::json::object()); }

std::optional<nlohmann::json> UserDefaults::value(const std::string& key) const {
    std::lock_guard lock(mutex_);
    auto all = load();
    auto found = all.find(key);
    if (found == all.end()) {
        return std::nullopt;
    }
    // A stored JSON null comes back as a present value; the typed getters turn it into nothing.
    return *found;
}

std::optional<std::string> UserDefaults::string(const std::string& key) const {
    auto stored = value(key);
    if (!stored || !stored->is_string()) {
        return std::nullopt;
    }
    return stored->get<std::string>();
}

std::optional<std::vector<std::string>> UserDefaults::stringArray(const std::string& key) const {
    auto stored = value(key);
    if (!stored || !stored->is_array()) {
        return std::nullopt;
    }
    std::vector<std::string> result;
    for (const auto& element : *stored) {
        if (!element.is_string()) {
            // One element of another type rejects the whole array, while an empty array gives an
            // empty vector.
            return std::nullopt;
        }
        result.push_back(element.get<std::string>());
    }
    return result;
}

std::optional<bool> UserDefaults::boolean(const std::string& key) const {
    auto stored = value(key);
    if (!stored || !stored->is_boolean()) {
        return std::nullopt;
    }
    return stored->get<bool>();
}

std::optional<std::int64_t> UserDefaults::boundedInteger(const std::string& key, std::int64_t minimum,
                                                         std::int64_t maximum) const {
    auto stored = value(key);
    if (!stored || !stored->is_number()) {
        return std::nullopt;
    }
    // Compared as a double: a number past every integer type (1e300) must never be converted to one.
    const double number = stored->get<double>();
    // Written as a negation so that NaN, which fails every comparison, is refused too.
    if (!(number >= static_cast<double>(minimum))) {
        return std::nullopt;
    }
    // This must come before the cast: the largest int64 rounds up to 2^63 as a double, which no
    // int64 can hold. With bounds 0 and 100, 1e300 gives 100 and 7.9 gives 7.
    if (number >= static_cast<double>(maximum)) {
        return maximum;
    }
    // A large minimum may round down as a double and let a slightly smaller number through; max
    // restores the bound.
    return std::max(minimum, static_cast<std::int64_t>(number));
}

void UserDefaults::update(const std::function<void(nlohmann::json&)>& change) {
    std::lock_guard lock(mutex_);
    std::filesystem::create_directories(path_.parent_path());
    // The lock has a file of its own because each write replaces the settings file, and a lock on
    // the replaced one would not stop a newcomer.
    FileLock fileLock(path_.string() + ".lock");
    auto all = readStored();
    if (!all) {
        // Writing now would keep only this change; the other settings may still be recovered by
        // hand from the damaged file. Should it not move, nothing is written.
        const auto aside = moveDamagedFileAside(path_);
        Logger("com.vantrel", "defaults")
            .error("UserDefaults: " + path_.filename().string() + " could not be read; kept it as " +
                   aside.filename().string() + " and started empty");
        all = nlohmann::json::object();
    }
    // If the change throws, the write below is skipped and the settings file keeps its content.
    change(*all);
    writeFileAtomically(path_, all->dump(2));
}

void UserDefaults::set(const std::string& key, nlohmann::json value) {
    update([&](nlohmann::json& all) { all[key] = std::move(value); });
}

void UserDefaults::remove(const std::string& key) {
    // Erasing a missing key changes nothing, but the file is still rewritten.
    update([&](nlohmann::json& all) { all.erase(key); });
}

}  // namespace vantrel
