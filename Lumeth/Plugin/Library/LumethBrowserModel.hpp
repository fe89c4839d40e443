#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Lumeth/Plugin/Library/LumethCatalogEntry.hpp"

namespace vantrel {

class LumethLocalCatalog;
class QVCommunityEntry;

// What a card of the shader browser stands for.
enum class LumethBrowserItemKind : std::int64_t {
    builtin = 0,    // one of the built-in entries
    custom = 1,     // the user's own library entry
    installed = 2,  // a community entry installed in the library
    community = 3,  // a catalogue entry that is not installed
};

// One card's record: built-in, own and community entries made uniform.
struct LumethBrowserItem {
    LumethBrowserItemKind kind = LumethBrowserItemKind::builtin;
    std::string entryID;
    std::string name;
    std::string author;
    std::string category;  // as the entry gives it; see LumethNormalizedCategory
    bool grading = false;  // counts as a grading tool for the "color-transform" filter
    LumethThumbnail thumbnail;
    bool updateAvailable = false;
    std::optional<LumethCatalogEntry> localEntry;
    std::shared_ptr<const QVCommunityEntry> communityEntry;
    std::int64_t communityVersion = 0;  // the listing's version, for a catalogue item
};

// The category as the pills compare it: one of the five, and "generator" for anything else.
std::string LumethNormalizedCategory(std::string_view category);

// A catalogue entry's listing item: its id, name, author and version, the normalised "category"
// and the "grading" flag of its metadata (a text read as a boolean: "1", "true", "YES" are true).
LumethBrowserItem LumethBrowserItemForCommunity(std::shared_ptr<const QVCommunityEntry> entry);

// What a downloaded community entry installs: the file named by its metadata "preview"
// ("preview.jpg" when missing) is the preview; every other file that names a section
// (LumethSectionNameForFile) and holds UTF-8 text becomes that section; anything else is left out.
struct LumethCommunityDownload {
    std::map<std::string, std::string> sections;
    std::optional<std::string> previewJPEG;
};
LumethCommunityDownload LumethCommunityDownloadFromFiles(const QVCommunityEntry& entry,
                                                         const std::map<std::string, std::string>& files);

// A community entry's preview for a card, read from its address and decoded within the library's
// preview bounds; the read stops at 16 MiB or after 60 s. Nothing on any failure (logged). Blocks;
// any thread.
LumethThumbnail LumethReadCommunityPreview(const std::string& url);

// Whether an Image section holds a line comment whose first word is the "#color-surface" directive.
bool LumethSourceDeclaresColorSurface(std::string_view imageSource);

// The two titled sections of the browser's document.
struct LumethBrowserSections {
    std::vector<LumethBrowserItem> vantrel;  // built-ins, then the community listing, then installs it lacks
    std::vector<LumethBrowserItem> custom;   // the user's own entries by name
};

// The card grid of a document `width` points wide: two columns, 10-point insets and gaps.
struct LumethBrowserGrid {
    double cardWidth = 0;
    double cardHeight = 0;  // the 16:9 picture, 3 points of gap and a 16-point name row
};
LumethBrowserGrid LumethBrowserGridForWidth(double width);

struct LumethBrowserRect {
    double x = 0, y = 0, width = 0, height = 0;
    bool operator==(const LumethBrowserRect&) const = default;
};

// Where everything of the document goes, y growing downwards.
struct LumethBrowserLayout {
    struct Title {
        std::string text;
        LumethBrowserRect frame;
    };
    struct Card {
        bool customSection = false;
        std::size_t index = 0;  // into the section's items
        LumethBrowserRect frame;
    };
    LumethBrowserGrid grid;
    std::vector<Title> titles;
    std::vector<Card> cards;
    std::optional<double> loadingRowY;  // while a community fetch is under way
    double contentHeight = 0;
};
LumethBrowserLayout LumethLayoutBrowser(const LumethBrowserSections& sections, double width, bool fetching);

// The browser's state without its views: filters, the cached library listing, the community
// listing, and how they become the sections. Main thread.
class LumethBrowserModel {
public:
    explicit LumethBrowserModel(LumethLocalCatalog& catalog);

    // --- filters ---
    const std::string& query() const { return query_; }
    void setQuery(std::string query) { query_ = std::move(query); }
    bool favoritesOnly() const { return favoritesOnly_; }
    void setFavoritesOnly(bool on) { favoritesOnly_ = on; }
    const std::set<std::string>& categoryFilter() const { return categoryFilter_; }
    // Turns the pill of one of the five categories on or off; other indexes change nothing.
    void setCategoryPill(std::size_t index, bool on);
    bool anyFilterOn() const { return !query_.empty() || favoritesOnly_ || !categoryFilter_.empty(); }
    // Favourites only, then category (a grading tool also passes "color-transform"), then a
    // case-insensitive substring of the name.
    bool matches(const LumethBrowserItem& item) const;

    // --- grading tools ---
    bool isGradingTool(const LumethCatalogEntry& entry);
    // Cached per entry folder (per ID for built-ins) until the library listing is read again; an
    // entry with neither is tested every time.
    bool declaresColorSurface(const LumethCatalogEntry& entry);

    // --- sources ---
    const std::vector<LumethBrowserItem>& community() const { return community_; }
    void setCommunity(std::vector<LumethBrowserItem> listing) { community_ = std::move(listing); }
    bool fetching() const { return fetching_; }
    void setFetching(bool fetching) { fetching_ = fetching; }
    // Forgets the cached library listing (after the library changed elsewhere).
    void forgetLocalEntries();
    // The library's entries, read again only when `fingerprint` differs from the last one.
    const std::vector<LumethCatalogEntry>& catalogEntriesForFingerprint(const std::string& fingerprint);

    // A text that changes whenever what the document shows may change (thumbnails aside).
    std::string contentSignature(double documentWidth, const std::string& fingerprint) const;
    // The filtered items of both sections for the library listing of `fingerprint`.
    LumethBrowserSections buildSections(const std::string& fingerprint);
    // The empty-state text, or nothing when it stays hidden.
    std::optional<std::string> emptyText(const LumethBrowserSections& sections) const;

private:
    LumethBrowserItem itemForEntry(const LumethCatalogEntry& entry, LumethBrowserItemKind kind);

    LumethLocalCatalog& catalog_;
    std::string query_;
    bool favoritesOnly_ = false;
    std::set<std::string> categoryFilter_;
    std::vector<LumethBrowserItem> community_;
    bool fetching_ = false;
    std::optional<std::vector<LumethCatalogEntry>> localEntries_;
    std::optional<std::string> localFingerprint_;
    std::map<std::string, bool> colorSurfaceByFolder_;
};

}  // namespace vantrel
