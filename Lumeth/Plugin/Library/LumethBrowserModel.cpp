/*
 * Merges built-in shaders, the local library and a community listing into filtered, ordered cards,
 * and computes where each card sits. buildSections reads the library through a cache keyed by a
 * fingerprint, pairs listing items with their installed folders and passes every candidate through
 * matches. LumethLayoutBrowser then places the result; its cards hold indexes into those sections,
 * so a layout belongs to the sections it was made from. contentSignature condenses the same inputs
 * into text that can be compared to detect a change. The colour-surface answers are cached
 * alongside the library listing and dropped when it is read again.
 */
#include "Lumeth/Plugin/Library/LumethBrowserModel.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "Lumeth/Plugin/Community/CommunityCatalog.hpp"
#include "Lumeth/Plugin/Community/CommunityEntry.hpp"
#include "Lumeth/Plugin/Community/CommunityError.hpp"
#include "Lumeth/Plugin/Library/LumethLocalCatalog.hpp"
#include "Lumeth/Plugin/ShaderModel/LumethShaderSections.hpp"
#include "Platform/Foundation/TextBoolValue.hpp"
#include "Platform/Media/MediaError.hpp"
#include "Platform/Text/UnicodeText.hpp"
#include "VantrelKit/QVLog.hpp"
#include "Platform/Text/CaseFolding.hpp"
#include "Platform/Text/RegularExpression.hpp"

namespace vantrel {

namespace {

constexpr double kInset = 10;
constexpr double kGap = 10;
constexpr double kTitleHeight = 18;
constexpr double kTitleAdvance = 22;
constexpr double kLoadingRowAdvance = 24;
constexpr std::size_t kColumns = 2;

// printf into a std::string; the browser's signature lines are short.
template <typename... Args>
std::string formatted(const char* format, Args... args) {
    // The first call only measures, and a negative error result becomes an empty text. The second
    // call's extra byte is the terminator, which lands on the string's own closing null. Arguments
    // go through C varargs, so strings must be passed as c_str().
    const int length = std::snprintf(nullptr, 0, format, args...);
    std::string text(std::size_t(std::max(length, 0)), '\0');
    std::snprintf(text.data(), text.size() + 1, format, args...);
    return text;
}

}  // namespace

std::string LumethNormalizedCategory(std::string_view category) {
    // The match is exact and case-sensitive: "filter" stays, while "Filter" becomes "generator".
    for (const auto& known : LumethShaderCategories()) {
        if (category == known) return known;
    }
    return "generator";
}

LumethBrowserItem LumethBrowserItemForCommunity(std::shared_ptr<const QVCommunityEntry> entry) {
    LumethBrowserItem item;
    item.kind = LumethBrowserItemKind::community;
    if (!entry) return item;
    item.entryID = entry->entryID();
    item.name = entry->name();
    item.author = entry->author();
    item.communityVersion = entry->version();
    const auto& metadata = entry->metadata();
    const auto category = metadata.find("category");
    item.category = LumethNormalizedCategory(category == metadata.end() ? "" : category->second);
    const auto grading = metadata.find("grading");
    item.grading = grading != metadata.end() && textBoolValue(grading->second);
    // The pointer is moved last because the lines above still read through it.
    item.communityEntry = std::move(entry);
    return item;
}

bool LumethSourceDeclaresColorSurface(std::string_view imageSource) {
    // This plain search spares most sources the UTF-16 conversion and the regular expression.
    if (imageSource.find("#color-surface") == std::string_view::npos) return false;
    // The lookahead rejects longer words: "// #color-surface tint" matches, "// #color-surface-x"
    // and "// #color-surface: x" do not. Code in front of the slashes also prevents a match.
    static const RegularExpression directive(R"((?m)^[ \t]*//[ \t]*#color-surface(?![-\w:])([^\n]*)$)");
    return directive.firstMatch(utf16FromUTF8(imageSource)).has_value();
}

LumethBrowserGrid LumethBrowserGridForWidth(double width) {
    LumethBrowserGrid grid;
    // The 30 is two insets and one gap, so it must follow kInset and kGap. A width of 350 gives
    // cards 160 wide and 90 + 3 + 16 = 109 high.
    grid.cardWidth = std::floor((width - 30) / 2);
    grid.cardHeight = std::round(grid.cardWidth * 9 / 16) + 3 + 16;
    return grid;
}

LumethBrowserLayout LumethLayoutBrowser(const LumethBrowserSections& sections, double width, bool fetching) {
    LumethBrowserLayout layout;
    layout.grid = LumethBrowserGridForWidth(width);
    // Takes the y where the section starts and returns the y where the next thing goes. An empty
    // section returns y unchanged and so leaves neither a title nor a gap.
    const auto addSection = [&](const char* title, const std::vector<LumethBrowserItem>& items, bool custom, double y) {
        if (items.empty()) return y;
        layout.titles.push_back({title, {kInset, y, width - 2 * kInset, kTitleHeight}});
        y += kTitleAdvance;
        for (std::size_t i = 0; i < items.size(); ++i) {
            // The division is done on integers before the cast: item 3 lands in row 1, column 1,
            // which at a width of 350 is x = 10 + 170 = 180.
            const double row = double(i / kColumns);
            const double column = double(i % kColumns);
            layout.cards.push_back({custom, i,
                                    {kInset + column * (layout.grid.cardWidth + kGap),
                                     y + row * (layout.grid.cardHeight + kGap), layout.grid.cardWidth,
                                     layout.grid.cardHeight}});
        }
        // Rounds up, so three items take two rows. The returned y leaves two gaps, 20 points,
        // below the last card.
        const double rows = double((items.size() + kColumns - 1) / kColumns);
        return y + rows * (layout.grid.cardHeight + kGap) + kGap;
    };
    double y = addSection("Vantrel", sections.vantrel, false, kInset);
    if (fetching) {
        layout.loadingRowY = y;
        y += kLoadingRowAdvance;
    }
    layout.contentHeight = addSection("Custom", sections.custom, true, y);
    return layout;
}

LumethCommunityDownload LumethCommunityDownloadFromFiles(const QVCommunityEntry& entry,
                                                         const std::map<std::string, std::string>& files) {
    const auto named = entry.metadata().find("preview");
    const std::string previewName = named != entry.metadata().end() ? named->second : "preview.jpg";
    LumethCommunityDownload download;
    for (const auto& [name, data] : files) {
        // Tested before the section lookup, so the preview file does not become a section even if
        // its name would map to one.
        if (name == previewName) {
            download.previewJPEG = data;
            continue;
        }
        const auto section = LumethSectionNameForFile(name);
        // The map iterates in name order, so if two file names give the same section, the later
        // name wins.
        if (section && isValidUTF8(data)) download.sections[*section] = data;
    }
    return download;
}

LumethThumbnail LumethReadCommunityPreview(const std::string& url) {
    // A failed read and a failed decode are logged apart and both end in null; exceptions of other
    // types pass to the caller.
    try {
        const std::string bytes = CommunityCatalog(CommunityRepo{}).readImage(url);
        return std::make_shared<const DecodedImage>(decodeImageData(bytes, LumethPreviewDecodeOptions(), url));
    } catch (const CommunityError& error) {
        QVLog::shared().logFlagValue(2, __FILE__, __func__, __LINE__,
                                     std::string("[Browser] Cannot read a community preview: ") + error.what());
    } catch (const MediaError& error) {
        QVLog::shared().logFlagValue(2, __FILE__, __func__, __LINE__,
                                     std::string("[Browser] Cannot show a community preview: ") + error.what());
    }
    return nullptr;
}

LumethBrowserModel::LumethBrowserModel(LumethLocalCatalog& catalog) : catalog_(catalog) {}

void LumethBrowserModel::setCategoryPill(std::size_t index, bool on) {
    const auto& categories = LumethShaderCategories();
    // The index follows the order of LumethShaderCategories. The filter stores names in a set, so
    // repeating a call changes nothing.
    if (index >= categories.size()) return;
    if (on) {
        categoryFilter_.insert(categories[index]);
    } else {
        categoryFilter_.erase(categories[index]);
    }
}

bool LumethBrowserModel::matches(const LumethBrowserItem& item) const {
    if (favoritesOnly_ && !catalog_.isFavorite(item.entryID)) return false;
    // An empty filter lets every category through. A "filter" entry that is a grading tool passes
    // with only "color-transform" on, and an unknown category is treated as "generator".
    if (!categoryFilter_.empty() && !categoryFilter_.contains(LumethNormalizedCategory(item.category)) &&
        !(item.grading && categoryFilter_.contains("color-transform"))) {
        return false;
    }
    return query_.empty() || caseInsensitiveContains(item.name, query_);
}

bool LumethBrowserModel::isGradingTool(const LumethCatalogEntry& entry) {
    // The category is tested first, so a "color-transform" entry skips the source test and adds
    // nothing to the cache.
    return entry.category == "color-transform" || declaresColorSurface(entry);
}

bool LumethBrowserModel::declaresColorSurface(const LumethCatalogEntry& entry) {
    // Folders, not IDs: a copy of an entry carries its ID but may hold other code.
    const std::string key = entry.folderPath.empty() ? entry.entryID : entry.folderPath;
    if (!key.empty()) {
        const auto cached = colorSurfaceByFolder_.find(key);
        if (cached != colorSurfaceByFolder_.end()) return cached->second;
    }
    const auto image = entry.sections.find("Image");
    const bool declares = image != entry.sections.end() && LumethSourceDeclaresColorSurface(image->second);
    // Negative answers are kept too. An edited source in the same folder goes unnoticed until
    // catalogEntriesForFingerprint reads the library again and clears this map.
    if (!key.empty()) colorSurfaceByFolder_[key] = declares;
    return declares;
}

void LumethBrowserModel::forgetLocalEntries() {
    // An empty listing alone forces the next read, even for an unchanged fingerprint; that read
    // also clears the colour-surface answers.
    localEntries_.reset();
    localFingerprint_.reset();
}

const std::vector<LumethCatalogEntry>& LumethBrowserModel::catalogEntriesForFingerprint(const std::string& fingerprint) {
    // The returned reference points into the cache, so it must not be kept across a call that
    // reads the library again or forgets it.
    if (!localEntries_ || localFingerprint_ != fingerprint) {
        localFingerprint_ = fingerprint;
        localEntries_ = catalog_.entries();
        colorSurfaceByFolder_.clear();
    }
    return *localEntries_;
}

std::string LumethBrowserModel::contentSignature(double documentWidth, const std::string& fingerprint) const {
    // The width is rounded to whole points, so going from 350.2 to 350.4 leaves the signature
    // unchanged.
    std::string signature = formatted("w=%.0f q=%s fav=%d fetch=%d\n", documentWidth, query_.c_str(),
                                      favoritesOnly_ ? 1 : 0, fetching_ ? 1 : 0);
    std::string categories;
    // The set iterates in sorted order, so the order in which pills were switched on does not
    // matter.
    for (const auto& category : categoryFilter_) categories += (categories.empty() ? "" : ",") + category;
    signature += "cats=" + categories + "\n";
    signature += "stars=" + catalog_.favoritesFingerprint() + "\n";
    signature += "local=" + fingerprint + "\n";
    for (const auto& item : community_) {
        signature += "c=" + item.entryID + "|" + std::to_string(item.communityVersion) + "|" + item.name + "|" +
                     item.author + "|" + item.category + "|" + (item.grading ? "1" : "0") + "\n";
    }
    return signature;
}

LumethBrowserItem LumethBrowserModel::itemForEntry(const LumethCatalogEntry& entry, LumethBrowserItemKind kind) {
    LumethBrowserItem item;
    item.kind = kind;
    item.entryID = entry.entryID;
    item.name = entry.name;
    item.author = entry.author;
    item.category = entry.category;
    item.thumbnail = entry.thumbnail;
    // May fill the colour-surface cache, which is why building items is not const.
    item.grading = isGradingTool(entry);
    item.localEntry = entry;
    return item;
}

LumethBrowserSections LumethBrowserModel::buildSections(const std::string& fingerprint) {
    // A copy, so that sorting leaves the cached listing in its own order. The pointer lists below
    // point into it, so it must not be resized or re-sorted once they are filled.
    std::vector<LumethCatalogEntry> local = catalogEntriesForFingerprint(fingerprint);
    std::stable_sort(local.begin(), local.end(), [](const auto& a, const auto& b) {
        return localizedCaseInsensitiveCompare(a.name, b.name) < 0;
    });
    // Installed community entries in name order, so those the listing lacks keep a stable order.
    std::vector<const LumethCatalogEntry*> installed;
    std::vector<const LumethCatalogEntry*> custom;
    for (const auto& entry : local) (entry.community ? installed : custom).push_back(&entry);
    // A listing item merges with the folder its install wrote, the one named by its ID; a copy of
    // that folder carries the same ID but is a card of its own.
    const auto installedWithID = [&](const std::string& id) -> const LumethCatalogEntry* {
        const LumethCatalogEntry* found = nullptr;
        for (const auto* entry : installed) {
            if (entry->entryID != id) continue;
            if (std::filesystem::path(entry->folderPath).filename() == id) return entry;
            if (!found) found = entry;
        }
        return found;
    };

    LumethBrowserSections sections;
    const auto add = [&](std::vector<LumethBrowserItem>& to, LumethBrowserItem item) {
        if (matches(item)) to.push_back(std::move(item));
    };
    for (const auto& builtin : catalog_.builtinEntries()) {
        add(sections.vantrel, itemForEntry(builtin, LumethBrowserItemKind::builtin));
    }
    std::set<std::string> listed;  // folders shown with their listing item
    for (const auto& listing : community_) {
        const auto* entry = installedWithID(listing.entryID);
        if (!entry) {
            LumethBrowserItem item = listing;
            // Kind and local entry are reset here, so a card with no installed folder does not
            // depend on what the listing item carried.
            item.kind = LumethBrowserItemKind::community;
            item.localEntry.reset();
            add(sections.vantrel, std::move(item));
            continue;
        }
        // Recorded before filtering, so an entry whose merged card is filtered out is not offered
        // again by the loop over installed entries.
        listed.insert(entry->folderPath);
        LumethBrowserItem item = itemForEntry(*entry, LumethBrowserItemKind::installed);
        // The installed entry's own texts win and the listing only fills blanks. This happens
        // before the filter runs, so a search also finds a name taken from the listing.
        if (item.name.empty()) item.name = listing.name;
        if (item.author.empty()) item.author = listing.author;
        item.communityEntry = listing.communityEntry;
        item.communityVersion = listing.communityVersion;
        // Strictly newer: listing version 3 over installed 2 offers an update, equal or older
        // versions do not.
        item.updateAvailable = listing.communityVersion > entry->version;
        add(sections.vantrel, std::move(item));
    }
    for (const auto* entry : installed) {
        if (!listed.contains(entry->folderPath)) {
            add(sections.vantrel, itemForEntry(*entry, LumethBrowserItemKind::installed));
        }
    }
    for (const auto* entry : custom) add(sections.custom, itemForEntry(*entry, LumethBrowserItemKind::custom));
    return sections;
}

std::optional<std::string> LumethBrowserModel::emptyText(const LumethBrowserSections& sections) const {
    // During a fetch the text stays hidden, since the listing may still bring cards.
    if (fetching_ || !sections.vantrel.empty() || !sections.custom.empty()) return std::nullopt;
    return anyFilterOn() ? "No matching shaders" : "No shaders yet.";
}

}  // namespace vantrel
