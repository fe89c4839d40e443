#pragma once

#include "Platform/Foundation/Observable.hpp"

#include <set>
#include <string>

namespace vantrel {

// The ids of the templates the user marked as favourites, kept in "template_favorites.json" as an
// array (duplicates merge on reading). Read once at creation; a toggle re-reads the file and
// applies itself to what is there (see JSONFileStore). Main thread only.
class TemplateFavorites {
public:
    static constexpr const char* filename = "template_favorites.json";

    static TemplateFavorites& shared();
    TemplateFavorites();

    Observable<std::set<std::string>> ids;

    // Removes the id when it is a favourite here, else adds it; saves.
    void toggle(const std::string& id);
};

}  // namespace vantrel
