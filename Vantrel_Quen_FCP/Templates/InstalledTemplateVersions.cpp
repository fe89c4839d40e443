/*
 * Holds a map from template id to integer version, mirrored in a JSON object file. Construction
 * decodes the file; setVersion has JSONFileStore::update repeat its one assignment on the file's
 * current map, then puts the result into the observable, so versions written by another process
 * arrive with it.
 */
#include "Vantrel_Quen_FCP/Templates/InstalledTemplateVersions.hpp"

#include "Vantrel_Quen_FCP/Templates/JSONFileStore.hpp"

namespace vantrel {

namespace {

using nlohmann::json;
using Versions = std::map<std::string, std::int64_t>;

Versions decodeVersions(const json& document, bool& damaged) {
    Versions versions;
    if (!document.is_object()) {
        damaged = true;
        return versions;
    }
    for (const auto& [id, value] : document.items()) {
        // A value such as 2.0 or "2" is not an integer in JSON terms: its id is left out and the
        // flag set, while the other entries stay.
        if (value.is_number_integer()) {
            versions.emplace(id, value.get<std::int64_t>());
        } else {
            damaged = true;
        }
    }
    return versions;
}

json encodeVersions(const Versions& versions) { return json(versions); }

}  // namespace

InstalledTemplateVersions& InstalledTemplateVersions::shared() {
    static InstalledTemplateVersions* store = new InstalledTemplateVersions();
    return *store;
}

InstalledTemplateVersions::InstalledTemplateVersions()
    : versions(JSONFileStore::load<Versions>(filename, {}, decodeVersions)) {}

void InstalledTemplateVersions::setVersion(std::int64_t version, const std::string& templateID) {
    versions = JSONFileStore::update<Versions>(filename, versions.get(), decodeVersions, encodeVersions,
                                               [&](Versions& stored) {
                                                   stored[templateID] = version;
                                                   // True even when the version was already the same,
                                                   // so no call skips the save step.
                                                   return true;
                                               });
}

}  // namespace vantrel
