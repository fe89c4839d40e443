/*
 * Keeps a list of caption templates in memory in step with a JSON array on disk. The constructor
 * fills the list through JSONFileStore::load. The add and remove methods hand a small change to
 * JSONFileStore::update, which runs it on the freshly decoded file and returns the list that
 * replaces the one in memory. The decoder must accept what the encoder writes, since the next
 * change starts from that file.
 */
#include "Vantrel_Quen_FCP/Templates/CustomTemplateStore.hpp"

#include "Vantrel_Quen_FCP/Templates/JSONFileStore.hpp"

#include <algorithm>

namespace vantrel {

namespace {

using nlohmann::json;
using Templates = std::vector<CaptionTemplate>;

Templates decodeTemplates(const json& document, bool& damaged) {
    Templates templates;
    // Another shape yields an empty list with the flag set, so update copies the file aside before
    // overwriting it.
    if (!document.is_array()) {
        damaged = true;
        return templates;
    }
    for (const json& value : document) {
        if (auto entry = CaptionTemplate::fromJSON(value)) {
            templates.push_back(std::move(*entry));
        } else {
            // One bad entry does not end the loop: of three entries with an unreadable second, the
            // first and third are kept in order.
            damaged = true;
        }
    }
    return templates;
}

json encodeTemplates(const Templates& templates) {
    json array = json::array();
    for (const auto& entry : templates) {
        array.push_back(entry.toJSON());
    }
    return array;
}

bool holds(const Templates& templates, const std::string& id) {
    return std::any_of(templates.begin(), templates.end(), [&](const CaptionTemplate& entry) { return entry.id == id; });
}

}  // namespace

CustomTemplateStore& CustomTemplateStore::shared() {
    // Allocated once and never deleted, so the reference stays valid even for code running during
    // exit.
    static CustomTemplateStore* store = new CustomTemplateStore();
    return *store;
}

CustomTemplateStore::CustomTemplateStore() : templates(JSONFileStore::load<Templates>(filename, {}, decodeTemplates)) {}

void CustomTemplateStore::add(const CaptionTemplate& entry) {
    // This spares the lock and the file read, but memory can lag behind the file, so the change
    // below tests the id again on the stored list.
    if (holds(templates, entry.id)) {
        return;
    }
    templates = JSONFileStore::update<Templates>(filename, templates, decodeTemplates, encodeTemplates,
                                                 [&](Templates& stored) {
                                                     if (holds(stored, entry.id)) {
                                                         // False makes update skip the write, yet the list it
                                                         // returns still brings in what another process
                                                         // added.
                                                         return false;
                                                     }
                                                     stored.push_back(entry);
                                                     return true;
                                                 });
}

void CustomTemplateStore::remove(const std::string& id) {
    templates = JSONFileStore::update<Templates>(filename, templates, decodeTemplates, encodeTemplates,
                                                 [&](Templates& stored) {
                                                     const auto removed = std::erase_if(
                                                         stored, [&](const CaptionTemplate& entry) { return entry.id == id; });
                                                     return removed > 0;
                                                 });
}

}  // namespace vantrel
