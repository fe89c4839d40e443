#pragma once

#include "Platform/Foundation/Observable.hpp"

#include <set>
#include <string>

namespace vantrel {

// The font families the user starred, kept across launches in "font_favorites.json" (one JSON
// array of family names) in the extension's Application Support folder. Names compare exactly,
// case included; a favourite whose family is no longer installed stays.
//
// The program uses one instance, shared(); tests make their own. Main thread.
class FontFavorites {
public:
    static constexpr const char* kFileName = "font_favorites.json";

    // Reads the file once. A missing, unreadable or malformed file (anything but an array of
    // strings) starts an empty set, silently; the file stays as it is until the next toggle.
    FontFavorites();
    FontFavorites(const FontFavorites&) = delete;
    FontFavorites& operator=(const FontFavorites&) = delete;

    static FontFavorites& shared();

    // Views observe it to redraw stars and favourites lists.
    const Observable<std::set<std::string>>& familyNames() const { return familyNames_; }
    Observable<std::set<std::string>>& familyNames() { return familyNames_; }
    bool contains(const std::string& familyName) const { return familyNames_.get().count(familyName) > 0; }

    // Adds the name when absent, removes it when present, then writes the whole set. A failed
    // write is ignored: the set keeps the change for this run.
    void toggle(const std::string& familyName);

    // Starts one read of the installed families on the "font-cache" queue; its result replaces
    // FontFamily::installedCache() on the main queue. Every call reads again, and reads finish in
    // the order they were asked for. Returns at once; any thread.
    static void preloadFontFamilies();

private:
    Observable<std::set<std::string>> familyNames_;
};

}  // namespace vantrel
