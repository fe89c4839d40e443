#pragma once

#include "Vantrel_Quen_FCP/CaptionData/TemplateFolders.hpp"

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace vantrel {

// One caption title template: a built-in title of the editing host, a template in the maker's
// folder, or a ".moti" the user imported.
//
// `id` is its identity (the key of the selection, the favourites and the parameter settings):
// "basic-title" and "builtin-subtitle" for the built-in entries, the uid for a maker template, and
// "custom:" + the file's resolved path (links followed) for an imported one. `uid` locates the title file in one of
// three forms: "~/" + a path inside the Motion Templates folder, ".../" + a path inside the host's
// title-template folder, or an absolute path. The two "wordsIn" fields name the published
// parameter that animates words in, where the template has one. A plain value; any thread.
struct CaptionTemplate {
    // The per-word parameter of a template: its name and the host's key path of it.
    struct PerWordInfo {
        std::string paramName;
        std::string keyPath;
        bool operator==(const PerWordInfo&) const = default;
    };

    std::string id;
    std::string name;
    std::string uid;
    bool supportsPerWordAnimation = false;
    std::optional<std::string> wordsInParamName;
    std::optional<std::string> wordsInKeyPath;
    bool isBuiltIn = false;
    bool isCustom = false;
    std::optional<std::string> author;
    std::optional<std::string> thumbnailPath;
    std::optional<std::string> previewGifPath;

    bool operator==(const CaptionTemplate&) const = default;

    // The host's "Basic Title", which every catalogue offers, and its "Subtitle".
    static CaptionTemplate basicTitle();
    static CaptionTemplate builtinSubtitle();

    // The title file `uid` names (whether or not it exists); nothing for a built-in uid when the
    // host's application is unknown.
    std::optional<std::filesystem::path> motiURL(const TemplateFolders& folders) const;
    // The animated preview: the extension's own "BasicTitlePreview.gif" for a built-in entry,
    // else `previewGifPath` when that file exists; nothing otherwise.
    std::optional<std::filesystem::path> previewGifURL() const;

    // The picture of a card that plays no preview: for a built-in entry the host's Basic Title picture
    // in the host's application, else `thumbnailPath`; nothing when that file does not exist.
    std::optional<std::filesystem::path> thumbnailURL(const TemplateFolders& folders) const;
    static constexpr const char* kBuiltinThumbnailPath =
        "Contents/PlugIns/MediaProviders/MotionEffect.fxp/Contents/Resources/PETemplates.localized/Titles.localized/"
        "Bumper:Opener.localized/Basic Title.localized/large.png";

    // The record of a title file the user imports (see `id` and `uid` above); name, thumbnail,
    // author and per-word fields come from the file and its folder. Nothing only for a path without
    // a file name.
    static std::optional<CaptionTemplate> fromCustomMotiURL(const std::filesystem::path& motiURL,
                                                            const TemplateFolders& folders);
    // The folder's "large.png", else its "small.png", when the file exists.
    static std::optional<std::string> thumbnailPathIn(const std::filesystem::path& folder);
    // The folder's "author.txt" read as UTF-8 and trimmed; nothing when missing or blank.
    static std::optional<std::string> authorIn(const std::filesystem::path& folder);

    // The per-word parameter ("Animate On", else "Words In") that the template's publish settings
    // name, with its key path "9999/<node>/100/<object>/<channel path>".
    static std::optional<PerWordInfo> publishSettingsInfo(const std::filesystem::path& motiURL);
    static std::optional<PerWordInfo> publishSettingsInfo(std::u16string_view documentText);
    // The id of the scene node opened nearest before the object's own scene node tag.
    static std::optional<std::string> precedingScenenodeID(std::string_view objectID, std::u16string_view documentText);

    // The JSON object with the field names as keys, unset optionals left out.
    nlohmann::json toJSON() const;
    // Nothing when a required key is missing or a key holds a value of the wrong type.
    static std::optional<CaptionTemplate> fromJSON(const nlohmann::json& json);
};

}  // namespace vantrel
