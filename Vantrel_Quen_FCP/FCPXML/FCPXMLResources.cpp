/*
 * Turns the resources of an FCPXML document into lookup tables, and answers the timeline walk's
 * questions about time texts, clip elements, nested audio and URLs. The element found by
 * resourcesElement is what assetIndex, frameRateIndex and mediaMaps scan; an entry lacking a
 * needed part is skipped, not reported. Times go through parseTime, so a bad number becomes a
 * finite default. The audio lookups query nested audio at any depth, then climb its ancestors to
 * drop what belongs to an inner clip. No state is kept between calls.
 */
#include "Vantrel_Quen_FCP/FCPXML/FCPXMLResources.hpp"

#include "Platform/Text/UnicodeText.hpp"
#include "Platform/Foundation/Base64.hpp"
#include "Vantrel_Quen_FCP/FCPXML/FCPXMLNumbers.hpp"

#include <cmath>

namespace vantrel::FCPXMLParser {

namespace {

bool isAlpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHexDigit(char c) { return isDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

// "%" is missing here because it is valid only with two hex digits after it, which
// isValidURLString checks before calling this.
bool isURLCharacter(char c) {
    if (isAlpha(c) || isDigit(c)) {
        return true;
    }
    switch (c) {
    case '-': case '.': case '_': case '~':                                          // unreserved
    case ':': case '/': case '?': case '#': case '[': case ']': case '@':            // gen-delims
    case '!': case '$': case '&': case '\'': case '(': case ')': case '*': case '+':  // sub-delims
    case ',': case ';': case '=': return true;
    default: return false;
    }
}

}  // namespace

namespace {

// A number that is not finite ("nan", "inf", or too large for a double) is no time: it counts as
// unreadable, so no clip, duration or sum downstream can become infinite or NaN.
double finiteNumber(std::string_view text, double unreadable) {
    const auto value = FCPXMLNumbers::parseDouble(text);
    return value && std::isfinite(*value) ? *value : unreadable;
}

}  // namespace

double parseTime(std::string_view text) {
    if (!text.empty() && text.back() == 's') {
        text.remove_suffix(1);
    }
    const auto slash = text.find('/');
    if (slash == std::string_view::npos) {
        return finiteNumber(text, 0.0);
    }
    const double numerator = finiteNumber(text.substr(0, slash), 0.0);
    const double denominator = finiteNumber(text.substr(slash + 1), 1.0);
    const double seconds = numerator / denominator;
    // Two finite numbers can still divide to infinity, as in "1e308/1e-10s", so the quotient needs
    // its own test.
    return std::isfinite(seconds) ? seconds : 0.0;
}

// The fallback covers a missing attribute only; one that is present but unreadable gives 0.
double parseTimeAttribute(const XMLNode& element, std::string_view name, std::string_view fallback) {
    return parseTime(element.attributeView(name).value_or(fallback));
}

std::optional<XMLNode> resourcesElement(const XMLDocument& document) {
    const auto root = document.rootElement();
    if (!root) {
        return std::nullopt;
    }
    return root->firstChildElement("resources");
}

FrameRateIndex frameRateIndex(const std::optional<XMLNode>& resources) {
    FrameRateIndex index;
    if (!resources) {
        return index;
    }
    for (const XMLNode format : resources->elements("format")) {
        const auto id = format.attribute("id");
        const double frame = parseTimeAttribute(format, "frameDuration");
        // A "frameDuration" of "1001/30000s" is about 0.033367 s and gives about 29.97 frames per
        // second. The second test is needed because the inverse of a tiny positive duration, such
        // as 1e-309, overflows to infinity.
        if (id && frame > 0 && std::isfinite(1 / frame)) {
            index.insert_or_assign(*id, 1 / frame);
        }
    }
    return index;
}

AssetIndex assetIndex(const std::optional<XMLNode>& resources) {
    AssetIndex index;
    if (!resources) {
        return index;
    }
    for (const XMLNode asset : resources->elements("asset")) {
        const auto id = asset.attribute("id");
        if (!id) {
            continue;
        }
        const auto mediaRep = asset.firstChildElement("media-rep");
        if (!mediaRep) {
            continue;
        }
        auto src = mediaRep->attribute("src");
        // Skipping happens before the insert, so an unusable asset never displaces an earlier
        // usable one with the same id.
        if (!src || !isValidURLString(*src)) {
            continue;
        }
        AssetResource resource;
        resource.url = std::move(*src);
        if (const auto bookmark = mediaRep->firstChildElement("bookmark")) {
            resource.bookmark = Base64::decodeIgnoringUnknownCharacters(trimWhitespaceAndNewlines(bookmark->stringValue()));
        }
        resource.mediaStart = parseTimeAttribute(asset, "start");
        // Either attribute is enough: hasAudio="0" with audioSources="2" still counts as having
        // audio. A missing or unreadable count means none.
        if (asset.attributeView("hasAudio") == "1") {
            resource.hasAudio = true;
        } else {
            const auto sources = FCPXMLNumbers::parseInt64(asset.attributeView("audioSources").value_or("0"));
            resource.hasAudio = sources && *sources > 0;
        }
        index.insert_or_assign(*id, std::move(resource));
    }
    return index;
}

MediaMaps mediaMaps(const std::optional<XMLNode>& resources) {
    MediaMaps maps;
    if (!resources) {
        return maps;
    }
    for (const XMLNode media : resources->elements("media")) {
        const auto id = media.attribute("id");
        if (!id) {
            continue;
        }
        // The two maps fill independently: a later media with a repeated id replaces only the kind
        // of element it holds itself.
        if (const auto sequence = media.firstChildElement("sequence")) {
            maps.mediaSequences.insert_or_assign(*id, *sequence);
        }
        if (const auto multicam = media.firstChildElement("multicam")) {
            maps.mediaMulticams.insert_or_assign(*id, *multicam);
        }
    }
    return maps;
}

ClipKind clipKind(const XMLNode& node) {
    const std::string_view name = node.localName();
    ClipKind kind = ClipKind::none;
    if (name == "asset-clip") {
        kind = ClipKind::assetClip;
    } else if (name == "ref-clip") {
        kind = ClipKind::refClip;
    } else if (name == "mc-clip") {
        kind = ClipKind::mcClip;
    } else if (name == "clip") {
        kind = ClipKind::clip;
    }
    // The local name matches a prefixed element too; the whole name must be the bare one.
    return kind != ClipKind::none && node.hasName(name) ? kind : ClipKind::none;
}

bool belongsToClip(const XMLNode& audio, const XMLNode& clip) {
    for (auto ancestor = audio.parentElement(); ancestor; ancestor = ancestor->parentElement()) {
        // This test must come before the clipKind test, since the clip is normally a clip element
        // itself and would otherwise end the climb with false. For audio in clip B inside clip A,
        // the climb meets B first: true for B, false for A.
        if (*ancestor == clip) {
            return true;
        }
        if (clipKind(*ancestor) != ClipKind::none) {
            return false;
        }
    }
    return true;
}

bool isDialogueAudio(const XMLNode& audio, const XMLNode& clip) {
    // The prefix match is case-sensitive and lets subroles through: "dialogue.dialogue-1" passes,
    // "Dialogue" does not. The role is tested first, so ancestors are climbed only for matching
    // audio.
    return audio.attributeView("role").value_or("").starts_with("dialogue") && belongsToClip(audio, clip);
}

std::optional<XMLNode> nestedAudio(const XMLNode& clip) {
    for (const XMLNode& node : nodesOrNone(clip, ".//audio")) {
        if (node.isElement() && belongsToClip(node, clip)) {
            return node;
        }
    }
    return std::nullopt;
}

std::optional<std::string> dialogueAudioRef(const XMLNode& clip) {
    for (const XMLNode& node : nodesOrNone(clip, ".//audio")) {
        if (node.isElement() && isDialogueAudio(node, clip)) {
            // The search ends at the first dialogue audio even when it has no "ref"; later ones
            // are not tried.
            return node.attribute("ref");
        }
    }
    return std::nullopt;
}

bool isValidURLString(std::string_view text) {
    if (text.empty()) {
        return false;
    }
    bool seenFragment = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%') {
            // The bounds test comes first so that both digits exist before they are read: in
            // "a%2", i is 1 and i + 2 equals the size 3, so the text is refused.
            if (i + 2 >= text.size() || !isHexDigit(text[i + 1]) || !isHexDigit(text[i + 2])) {
                return false;
            }
            i += 2;
            continue;
        }
        if (c == '#') {
            if (seenFragment) {
                return false;
            }
            seenFragment = true;
            continue;
        }
        if (!isURLCharacter(c)) {
            return false;
        }
    }
    // A colon before any "/", "?" or "#" ends a scheme, which must be a letter and then letters,
    // digits, "+", "-" or ".".
    const auto schemeEnd = text.find_first_of(":/?#");
    if (schemeEnd != std::string_view::npos && text[schemeEnd] == ':') {
        if (schemeEnd == 0 || !isAlpha(text[0])) {
            return false;
        }
        for (std::size_t i = 1; i < schemeEnd; ++i) {
            const char c = text[i];
            if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.') {
                return false;
            }
        }
    }
    return true;
}

std::vector<XMLNode> nodesOrNone(const XMLNode& context, std::string_view expression) {
    try {
        return context.nodesForXPath(expression);
    } catch (const XMLError&) {
        return {};
    }
}

}  // namespace vantrel::FCPXMLParser
