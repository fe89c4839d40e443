#pragma once

#include "Vantrel_Quen_FCP/FCPXML/FCPXMLClipModel.hpp"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vantrel {

// The rules of the clip selection toolbar and the clip counter beside the clip timelines: which
// filter buttons it offers and what each button selects. Every button replaces the selection.
// Pure functions; any thread.
namespace ClipSelection {

using Indices = std::set<std::int64_t>;

// `allowed` when given (indices outside the list are skipped), else every index of the clips.
Indices allowedIndices(const std::vector<FCPXMLParser::AudioClip>& clips, const std::optional<Indices>& allowed);

// What the toolbar offers for the allowed clips.
struct Filters {
    bool hasMain = false;      // some allowed clip is not compound: the "Main" button
    bool hasCompound = false;  // some allowed clip is compound: the "Compound" button
    // The roles of the allowed clips in the order they first occur, each once (exact comparison);
    // empty unless role filters are shown.
    std::vector<std::string> roles;
};
Filters filters(const std::vector<FCPXMLParser::AudioClip>& clips, const std::optional<Indices>& allowed,
                bool showRoleFilters);

Indices mainClips(const std::vector<FCPXMLParser::AudioClip>& clips, const std::optional<Indices>& allowed);
Indices compoundClips(const std::vector<FCPXMLParser::AudioClip>& clips, const std::optional<Indices>& allowed);
// The allowed clips whose role is exactly `role`; a clip without a role never matches.
Indices roleClips(const std::vector<FCPXMLParser::AudioClip>& clips, const std::optional<Indices>& allowed,
                  const std::string& role);

// A role button's label: the role with its first character upper-cased.
std::string roleLabel(const std::string& role);

// The counter's texts: the count, the label and "<total> total" while there are clips, only the
// empty label without any.
struct CountTexts {
    std::optional<std::string> count;
    std::string label;
    std::optional<std::string> total;
};
CountTexts countTexts(std::size_t selectedCount, std::size_t totalCount, const std::string& emptyLabel,
                      const std::string& selectedLabel);

// The stripes of the "Overlaps" swatch on a surface of the given size: the x of each band's
// bottom-left corner. Each band is 2 wide along the bottom edge and rises at 45 degrees.
std::vector<double> overlapStripeStarts(double width, double height);

}  // namespace ClipSelection

}  // namespace vantrel
