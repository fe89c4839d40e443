/*
 * Turns a clip list and an optional set of permitted indices into the selections behind the
 * toolbar's buttons, and prepares the texts and stripes shown beside them. The filters and the
 * three button functions all go through allowedIndices, which does the bounds check, so they
 * subscript the clips without checking again. An index is a position in the list passed to that
 * call and means nothing for another list.
 */
#include "Vantrel_Quen_FCP/Model/ClipSelection.hpp"

#include "Platform/Text/UnicodeCharacters.hpp"

#include <algorithm>
#include <functional>

namespace vantrel::ClipSelection {

namespace {

Indices allowedWhere(const std::vector<FCPXMLParser::AudioClip>& clips, const std::optional<Indices>& allowed,
                     const std::function<bool(const FCPXMLParser::AudioClip&)>& keep) {
    Indices chosen;
    for (const auto index : allowedIndices(clips, allowed)) {
        if (keep(clips[static_cast<std::size_t>(index)])) {
            chosen.insert(index);
        }
    }
    return chosen;
}

}  // namespace

Indices allowedIndices(const std::vector<FCPXMLParser::AudioClip>& clips, const std::optional<Indices>& allowed) {
    Indices indices;
    // A given but empty set permits no clip, while no set permits them all. With 3 clips, {-1, 1,
    // 3} gives {1}.
    if (allowed) {
        for (const auto index : *allowed) {
            if (index >= 0 && static_cast<std::size_t>(index) < clips.size()) {
                indices.insert(index);
            }
        }
        return indices;
    }
    for (std::size_t i = 0; i < clips.size(); ++i) {
        indices.insert(static_cast<std::int64_t>(i));
    }
    return indices;
}

Filters filters(const std::vector<FCPXMLParser::AudioClip>& clips, const std::optional<Indices>& allowed,
                bool showRoleFilters) {
    Filters result;
    for (const auto index : allowedIndices(clips, allowed)) {
        const auto& clip = clips[static_cast<std::size_t>(index)];
        (clip.isCompound ? result.hasCompound : result.hasMain) = true;
        // The indices come in ascending order, and the linear search keeps that first-seen order:
        // clips with roles music, dialogue, music give music, dialogue.
        if (showRoleFilters && clip.role &&
            std::find(result.roles.begin(), result.roles.end(), *clip.role) == result.roles.end()) {
            result.roles.push_back(*clip.role);
        }
    }
    return result;
}

Indices mainClips(const std::vector<FCPXMLParser::AudioClip>& clips, const std::optional<Indices>& allowed) {
    return allowedWhere(clips, allowed, [](const auto& clip) { return !clip.isCompound; });
}

Indices compoundClips(const std::vector<FCPXMLParser::AudioClip>& clips, const std::optional<Indices>& allowed) {
    return allowedWhere(clips, allowed, [](const auto& clip) { return clip.isCompound; });
}

Indices roleClips(const std::vector<FCPXMLParser::AudioClip>& clips, const std::optional<Indices>& allowed,
                  const std::string& role) {
    // An optional without a value equals no string, so a clip without a role stays out even when
    // `role` is empty.
    return allowedWhere(clips, allowed, [&role](const auto& clip) { return clip.role == role; });
}

std::string roleLabel(const std::string& role) { return uppercasedFirstCharacter(role); }

CountTexts countTexts(std::size_t selectedCount, std::size_t totalCount, const std::string& emptyLabel,
                      const std::string& selectedLabel) {
    // Only the total decides: 0 selected of 5 still gives "0", the selected label and "5 total".
    if (totalCount == 0) {
        return {std::nullopt, emptyLabel, std::nullopt};
    }
    return {std::to_string(selectedCount), selectedLabel, std::to_string(totalCount) + " total"};
}

std::vector<double> overlapStripeStarts(double width, double height) {
    std::vector<double> starts;
    // A 45-degree band shifts sideways by the full height on its way up, so the range extends one
    // height past both sides to cover the corners. A width of 10 and height of 4 give -4, -0.5, 3,
    // 6.5, 10 and 13.5.
    for (double x = -height; x < width + height; x += 3.5) {
        starts.push_back(x);
    }
    return starts;
}

}  // namespace vantrel::ClipSelection
