/*
 * Holds a set of template ids, mirrored in a JSON array file. A toggle picks its direction from
 * the set in memory, then JSONFileStore::update applies that direction to the set in the file, and
 * the result becomes the new observable value.
 */
#include "Vantrel_Quen_FCP/Templates/TemplateFavorites.hpp"

#include "Vantrel_Quen_FCP/Templates/JSONFileStore.hpp"

namespace vantrel {

namespace {

using nlohmann::json;
using IDs = std::set<std::string>;

IDs decodeIDs(const json& document, bool& damaged) {
    IDs ids;
    if (!document.is_array()) {
        damaged = true;
        return ids;
    }
    for (const json& value : document) {
        if (value.is_string()) {
            ids.insert(value.get<std::string>());
        } else {
            damaged = true;
        }
    }
    return ids;
}

// The set is sorted, so the array is written in id order and without duplicates.
json encodeIDs(const IDs& ids) { return json(ids); }

}  // namespace

TemplateFavorites& TemplateFavorites::shared() {
    static TemplateFavorites* favorites = new TemplateFavorites();
    return *favorites;
}

TemplateFavorites::TemplateFavorites() { ids = JSONFileStore::load<IDs>(filename, {}, decodeIDs); }

void TemplateFavorites::toggle(const std::string& id) {
    // The direction is the one the user saw here; it is applied to the file's current set.
    const bool adding = !ids.get().contains(id);
    ids = JSONFileStore::update<IDs>(filename, ids.get(), decodeIDs, encodeIDs, [&](IDs& stored) {
        // If another process already added the id and this one still shows it unmarked, the insert
        // changes nothing and the id stays a favourite; flipping the stored state would have
        // removed it.
        if (adding) {
            stored.insert(id);
        } else {
            stored.erase(id);
        }
        return true;
    });
}

}  // namespace vantrel
