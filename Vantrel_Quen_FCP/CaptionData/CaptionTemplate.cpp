/*
 * Builds caption template records, turns their `uid` and path fields into files on disk, and
 * converts them to and from JSON. An imported title enters through fromCustomMotiURL, which takes
 * picture and author from the file's folder and has publishSettingsInfo scan the document for a
 * per-word parameter. The `uid` forms written there are the ones motiURL later resolves against
 * the same TemplateFolders. No state is shared between calls, and a file that is missing or
 * unreadable leads to an empty result or an unset field.
 */
#include "Vantrel_Quen_FCP/CaptionData/CaptionTemplate.hpp"

#include "Platform/Foundation/FileLocations.hpp"
#include "Platform/Text/RegularExpression.hpp"
#include "Platform/Text/UnicodeText.hpp"
#include "Vantrel_Quen_FCP/CaptionData/JSONFields.hpp"
#include "Vantrel_Quen_FCP/CaptionData/OzmlScanning.hpp"

#include <fstream>
#include <sstream>

namespace vantrel {

namespace {

using nlohmann::json;

// The error_code overload keeps a failed lookup, such as one in a folder without permission, from
// throwing; the path then counts as absent.
bool fileExists(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::exists(path, error);
}

// The path with "." and ".." removed and symbolic links resolved as far as the path exists.
std::filesystem::path resolved(const std::filesystem::path& path) {
    std::error_code error;
    auto result = std::filesystem::weakly_canonical(path, error);
    // When the file system cannot be asked, the path is only normalised as text: "a/../b" becomes
    // "b" without a look at links.
    return error ? path.lexically_normal() : result;
}

}  // namespace

CaptionTemplate CaptionTemplate::basicTitle() {
    CaptionTemplate entry;
    entry.id = "basic-title";
    entry.name = "Basic Title";
    // The ".../" start makes motiURL look below the host's title-template folder, so the rest has
    // to match the folder names there.
    entry.uid = ".../Titles.localized/Bumper:Opener.localized/Basic Title.localized/Basic Title.moti";
    entry.isBuiltIn = true;
    return entry;
}

CaptionTemplate CaptionTemplate::builtinSubtitle() {
    CaptionTemplate entry;
    entry.id = "builtin-subtitle";
    entry.name = "Subtitle";
    entry.uid = ".../Titles.localized/Subtitles.localized/Subtitle.localized/Subtitle.moti";
    entry.isBuiltIn = true;
    return entry;
}

std::optional<std::filesystem::path> CaptionTemplate::motiURL(const TemplateFolders& folders) const {
    // "~/" stands for the Motion Templates folder here, not for the home folder: "~/Titles/A.moti"
    // becomes that folder plus "Titles/A.moti".
    if (uid.starts_with("~/")) {
        // relative_path(): a rest that starts with "/" stays inside the folder.
        return folders.motionTemplates / std::filesystem::path(uid.substr(2)).relative_path();
    }
    if (uid.starts_with(".../")) {
        const auto titles = folders.hostTitleTemplates();
        if (!titles) {
            return std::nullopt;
        }
        // As above, relative_path() is needed because appending an absolute path with "/" would
        // replace the folder on the left.
        return *titles / std::filesystem::path(uid.substr(4)).relative_path();
    }
    return std::filesystem::path(uid);
}

std::optional<std::filesystem::path> CaptionTemplate::previewGifURL() const {
    // The flag decides before any stored path is looked at, so `previewGifPath` has no effect on a
    // built-in entry.
    if (isBuiltIn) {
        const auto bundle = resourceBundleDirectory("Vantrel_Quen_FCP.bundle");
        if (bundle && fileExists(*bundle / "BasicTitlePreview.gif")) {
            return *bundle / "BasicTitlePreview.gif";
        }
        return std::nullopt;
    }
    // The stored path may name a file that has since gone, so it is checked on each call.
    if (previewGifPath && fileExists(*previewGifPath)) {
        return std::filesystem::path(*previewGifPath);
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> CaptionTemplate::thumbnailURL(const TemplateFolders& folders) const {
    if (isBuiltIn) {
        // The host's own Basic Title picture, inside the host the folders found (wherever it is installed).
        if (!folders.hostApplication) {
            return std::nullopt;
        }
        const auto picture = *folders.hostApplication / kBuiltinThumbnailPath;
        return fileExists(picture) ? std::optional(picture) : std::nullopt;
    }
    if (thumbnailPath && fileExists(*thumbnailPath)) {
        return std::filesystem::path(*thumbnailPath);
    }
    return std::nullopt;
}

std::optional<CaptionTemplate> CaptionTemplate::fromCustomMotiURL(const std::filesystem::path& motiURL,
                                                                  const TemplateFolders& folders) {
    // A path such as "/a/b/" ends here. An unreadable file does not: it still gets a record named
    // after its stem, with the per-word fields left unset.
    if (!motiURL.has_filename()) {
        return std::nullopt;
    }
    const auto folder = motiURL.parent_path();
    CaptionTemplate entry;
    entry.name = motiURL.stem().string();
    entry.thumbnailPath = thumbnailPathIn(folder);
    entry.author = authorIn(folder);
    // The flag and both "wordsIn" fields are set together, so a record made here never claims
    // support without a key path.
    if (const auto perWord = publishSettingsInfo(motiURL)) {
        entry.supportsPerWordAnimation = true;
        entry.wordsInParamName = perWord->paramName;
        entry.wordsInKeyPath = perWord->keyPath;
    }
    const std::string file = resolved(motiURL).string();
    // Both paths are resolved the same way, so the prefix test also holds when the folder is
    // reached through a link. The added "/" keeps siblings out: with the folder "/U/M",
    // "/U/M/T/A.moti" gives "~/T/A.moti", while "/U/M2/A.moti" stays absolute.
    const std::string motionTemplates = resolved(folders.motionTemplates).string() + "/";
    entry.uid = file.starts_with(motionTemplates) ? "~/" + file.substr(motionTemplates.size()) : file;
    // The file's own path, so a file imported directly and through a link is one record.
    entry.id = "custom:" + file;
    entry.isCustom = true;
    return entry;
}

std::optional<std::string> CaptionTemplate::thumbnailPathIn(const std::filesystem::path& folder) {
    for (const char* name : {"large.png", "small.png"}) {
        if (fileExists(folder / name)) {
            return (folder / name).string();
        }
    }
    return std::nullopt;
}

std::optional<std::string> CaptionTemplate::authorIn(const std::filesystem::path& folder) {
    std::ifstream file(folder / "author.txt", std::ios::binary);
    if (!file) {
        return std::nullopt;
    }
    std::ostringstream text;
    text << file.rdbuf();
    // An empty file is not an error here; it leaves the text empty and is turned away by the check
    // after trimming.
    if (file.bad() || !isValidUTF8(text.str())) {
        return std::nullopt;
    }
    std::string trimmed = trimWhitespaceAndNewlines(text.str());
    if (trimmed.empty()) {
        return std::nullopt;
    }
    return trimmed;
}

std::optional<CaptionTemplate::PerWordInfo> CaptionTemplate::publishSettingsInfo(const std::filesystem::path& motiURL) {
    const auto text = OzmlScanning::readDocumentText(motiURL);
    if (!text) {
        return std::nullopt;
    }
    return publishSettingsInfo(std::u16string_view(*text));
}

// Finds the parameter inside the publish settings only, but hands the whole text on to find its
// scene node.
std::optional<CaptionTemplate::PerWordInfo> CaptionTemplate::publishSettingsInfo(std::u16string_view text) {
    const auto section = OzmlScanning::publishSettingsSection(text);
    if (!section) {
        return std::nullopt;
    }
    const std::u16string_view block = text.substr(section->first, section->second);
    // The order is a preference: "Animate On" wins even where "Words In" stands earlier in the
    // section.
    for (const char* name : {"Animate On", "Words In"}) {
        const std::u16string quotedName = u"name=\"" + utf16FromUTF8(name) + u"\"";
        if (block.find(quotedName) == std::u16string_view::npos) {
            continue;
        }
        // The three attributes must follow one another in this order with only white space between
        // them; otherwise the next name is tried.
        const RegularExpression target(u"object=\"(\\d+)\"\\s+channel=\"([^\"]+)\"\\s+name=\"" +
                                       RegularExpression::escapedPattern(utf16FromUTF8(name)) + u"\"");
        const auto match = target.firstMatch(block);
        if (!match) {
            continue;
        }
        const std::string objectID = utf8FromUTF16(match->group(1));
        std::string channel = utf8FromUTF16(match->group(2));
        if (channel.starts_with("./")) {
            channel.erase(0, 2);
        }
        // With no earlier scene node, the object's id fills both places. For object 70 with
        // channel "./201/203" and preceding node 60 the key path is "9999/60/100/70/201/203";
        // without the node it is "9999/70/100/70/201/203".
        const std::string nodeID = precedingScenenodeID(objectID, text).value_or(objectID);
        return PerWordInfo{name, "9999/" + nodeID + "/100/" + objectID + "/" + channel};
    }
    return std::nullopt;
}

std::optional<std::string> CaptionTemplate::precedingScenenodeID(std::string_view objectID, std::u16string_view text) {
    const RegularExpression own(u"<scenenode[^>]*\\sid=\"" + RegularExpression::escapedPattern(utf16FromUTF8(objectID)) +
                                u"\"");
    const auto match = own.firstMatch(text);
    if (!match) {
        return std::nullopt;
    }
    // The search ends where the object's own tag starts, so its own id cannot be returned.
    // Nearness is document order; closing tags are not considered.
    return OzmlScanning::lastSceneNodeIDBefore(match->range().location, text);
}

nlohmann::json CaptionTemplate::toJSON() const {
    json object = {
        {"id", id},
        {"name", name},
        {"uid", uid},
        {"supportsPerWordAnimation", supportsPerWordAnimation},
        {"isBuiltIn", isBuiltIn},
        {"isCustom", isCustom},
    };
    // An unset optional gets no key, and fromJSON reads a missing key as unset, so both directions
    // agree. The three flags above are written even when false, because fromJSON requires them.
    JSONFields::putOptional(object, "wordsInParamName", wordsInParamName);
    JSONFields::putOptional(object, "wordsInKeyPath", wordsInKeyPath);
    JSONFields::putOptional(object, "author", author);
    JSONFields::putOptional(object, "thumbnailPath", thumbnailPath);
    JSONFields::putOptional(object, "previewGifPath", previewGifPath);
    return object;
}

std::optional<CaptionTemplate> CaptionTemplate::fromJSON(const nlohmann::json& object) {
    using namespace JSONFields;
    if (!object.is_object()) {
        return std::nullopt;
    }
    // One bad member rejects the whole record, never just its field. A null counts as missing: it
    // fails a required key but leaves an optional one unset. Unknown keys are ignored.
    try {
        CaptionTemplate entry;
        entry.id = stringValue(required(object, "id"));
        entry.name = stringValue(required(object, "name"));
        entry.uid = stringValue(required(object, "uid"));
        entry.supportsPerWordAnimation = boolValue(required(object, "supportsPerWordAnimation"));
        entry.isBuiltIn = boolValue(required(object, "isBuiltIn"));
        entry.isCustom = boolValue(required(object, "isCustom"));
        entry.wordsInParamName = optionalValue<std::string>(object, "wordsInParamName", stringValue);
        entry.wordsInKeyPath = optionalValue<std::string>(object, "wordsInKeyPath", stringValue);
        entry.author = optionalValue<std::string>(object, "author", stringValue);
        entry.thumbnailPath = optionalValue<std::string>(object, "thumbnailPath", stringValue);
        entry.previewGifPath = optionalValue<std::string>(object, "previewGifPath", stringValue);
        return entry;
    } catch (const BadRecord&) {
        return std::nullopt;
    }
}

}  // namespace vantrel
