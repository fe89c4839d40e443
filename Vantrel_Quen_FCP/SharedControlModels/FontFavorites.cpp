/*
 * Keeps the starred names in an observable set, loaded from JSON at construction and written back
 * on each toggle. Separately, it reads the installed families on a background queue and passes the
 * result to the main queue, which stores it in the shared cache.
 */
#include "Vantrel_Quen_FCP/SharedControlModels/FontFavorites.hpp"

#include "Platform/Foundation/DispatchQueue.hpp"
#include "Vantrel_Quen_FCP/Media/ApplicationSupport.hpp"
#include "Vantrel_Quen_FCP/SharedControlModels/FontFamily.hpp"
#include "Vantrel_Quen_FCP/Templates/JSONFileStore.hpp"

#include <nlohmann/json.hpp>

#include <fstream>
#include <iterator>

namespace vantrel {

namespace {

std::set<std::string> readFavorites() {
    const auto path = applicationSupportURL(FontFavorites::kFileName);
    if (!path) {
        return {};
    }
    std::ifstream file(*path, std::ios::binary);
    if (!file) {
        return {};
    }
    const std::string data((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // With exceptions turned off, malformed text yields a discarded value, which then fails the
    // array test.
    const auto json = nlohmann::json::parse(data, nullptr, false);
    if (!json.is_array()) {
        return {};
    }
    std::set<std::string> names;
    for (const auto& element : json) {
        if (!element.is_string()) {
            // One element of another type drops the names already gathered.
            return {};
        }
        names.insert(element.get<std::string>());
    }
    return names;
}

DispatchQueue& fontCacheQueue() {
    // Never destroyed: a read may still be running while the program's statics are torn down.
    static DispatchQueue* queue = new DispatchQueue("font-cache");
    return *queue;
}

}  // namespace

FontFavorites::FontFavorites() : familyNames_(readFavorites()) {}

FontFavorites& FontFavorites::shared() {
    static FontFavorites* favorites = new FontFavorites();
    return *favorites;
}

void FontFavorites::toggle(const std::string& familyName) {
    std::set<std::string> names = familyNames_.get();
    // erase returns how many names it removed, so 0 means the name was absent.
    if (!names.erase(familyName)) {
        names.insert(familyName);
    }
    familyNames_.set(names);
    JSONFileStore::save(nlohmann::json(names), kFileName);
}

void FontFavorites::preloadFontFamilies() {
    fontCacheQueue().async([] {
        auto families = FontFamily::loadInstalled();
        // The cache has no lock, so the worker never touches it; the assignment must run on the
        // main queue.
        DispatchQueue::main().async(
            [families = std::move(families)]() mutable { FontFamily::installedCache() = std::move(families); });
    });
}

}  // namespace vantrel
