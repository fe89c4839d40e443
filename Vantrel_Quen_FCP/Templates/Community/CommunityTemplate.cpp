/*
 * Turns a catalogue entry's untrusted JSON into a template value, and later reconciles the
 * parameter kinds its author published with those detected in the downloaded title file. Reading
 * is lenient: apart from the name and the id, a bad member falls back to a default instead of
 * dropping the template. The published kinds are kept as plain text at first and are judged when
 * an install has the detected parameters to hold them against.
 */
#include "Vantrel_Quen_FCP/Templates/Community/CommunityTemplate.hpp"

#include "Platform/Foundation/Logger.hpp"
#include "Vantrel_Quen_FCP/Templates/Community/CommunityRepository.hpp"
#include "Vantrel_Quen_FCP/Templates/TemplateParameterRules.hpp"

#include <type_traits>

namespace vantrel {

namespace {

// All or nothing: one element that is no object, or one member that is not a string, rejects the
// whole list, so no partly read description gets through.
std::optional<std::vector<CommunityTemplate::ParameterDescription>> parameterList(const nlohmann::json& value) {
    if (!value.is_array()) {
        return std::nullopt;
    }
    std::vector<CommunityTemplate::ParameterDescription> list;
    for (const auto& element : value) {
        if (!element.is_object()) {
            return std::nullopt;
        }
        CommunityTemplate::ParameterDescription description;
        for (const auto& [key, member] : element.items()) {
            if (!member.is_string()) {
                return std::nullopt;
            }
            description.emplace(key, member.get<std::string>());
        }
        list.push_back(std::move(description));
    }
    return list;
}

// The type T selects the JSON type that is accepted, without conversion: for an integer, 2 is
// taken but 2.0 and "2" give the fallback.
template <class T>
T member(const nlohmann::json& object, const char* key, T fallback) {
    const auto found = object.find(key);
    if (found == object.end()) {
        return fallback;
    }
    if constexpr (std::is_same_v<T, bool>) {
        return found->is_boolean() ? found->get<bool>() : fallback;
    } else if constexpr (std::is_same_v<T, std::int64_t>) {
        return found->is_number_integer() ? found->get<std::int64_t>() : fallback;
    } else {
        return found->is_string() ? found->get<std::string>() : fallback;
    }
}

}  // namespace

std::optional<CommunityTemplate> CommunityTemplate::fromMetadata(const nlohmann::json& metadata,
                                                                 const std::string& folder,
                                                                 const std::string& folderName,
                                                                 const std::string& previewGifURL) {
    if (!metadata.is_object()) {
        return std::nullopt;
    }
    const auto name = metadata.find("name");
    if (name == metadata.end() || !name->is_string()) {
        return std::nullopt;
    }
    CommunityTemplate result;
    // The name is taken unchecked here; the store tests it with isPlainName before using it as a
    // folder name.
    result.name = name->get<std::string>();
    result.id = member<std::string>(metadata, "id", folder);
    // The id becomes a path in the repository and a key on disk; one that could step elsewhere is
    // not a template this store can install.
    if (!isPlainName(result.id)) {
        return std::nullopt;
    }
    result.author = member<std::string>(metadata, "author", "");
    result.perWord = member<bool>(metadata, "perWord", false);
    result.perWordStartsAtZero = member<bool>(metadata, "perWordStartsAtZero", false);
    if (const auto params = metadata.find("params"); params != metadata.end()) {
        // An unreadable list becomes an empty one and the template stays listed; its install then
        // stores parameters only when the title file has per-word animation.
        result.params = parameterList(*params).value_or(std::vector<ParameterDescription>{});
    }
    result.previewGifURL = previewGifURL;
    result.folderName = folderName;
    // The store's update pass installs a listed version only when it is above the recorded one, so
    // an entry without a version, read as 1, leaves a recorded 1 alone.
    result.version = member<std::int64_t>(metadata, "version", 1);
    return result;
}

std::vector<PublishedParameter> CommunityTemplate::withPublishedKinds(std::vector<PublishedParameter> detected) const {
    // Indexed by name first, so the order of the published list need not match that of the
    // detected parameters; descriptions lacking a name or a kind are passed over.
    std::map<std::string, std::string> published;
    for (const auto& description : params) {
        const auto name = description.find("name");
        const auto kind = description.find("kind");
        if (name != description.end() && kind != description.end()) {
            published[name->second] = kind->second;
        }
    }
    for (auto& param : detected) {
        if (const auto found = published.find(param.name); found != published.end()) {
            const auto kind = paramKindFromText(found->second);
            // Only a kind the publish forms could have given this parameter replaces the detected
            // one: a catalogue entry written elsewhere may name any.
            if (rawText(kind) != found->second || !TemplateParameterRules::formsOffer(param, kind)) {
                Logger("com.vantrel", "community")
                    .info("template " + id + ": the published kind \"" + found->second + "\" of \"" + param.name +
                          "\" is not one it can have; its own kind is kept");
                continue;
            }
            param.kind = kind;
        }
    }
    return detected;
}

}  // namespace vantrel
