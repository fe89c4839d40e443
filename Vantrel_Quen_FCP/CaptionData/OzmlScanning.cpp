/*
 * Pulls ids, key paths and default values out of a title document by searching its UTF-16 text
 * with patterns, without building an XML tree. Most default readers take one route:
 * locateParameter walks from an object's id along a channel path to a position, and the opening
 * tag, the element or a fixed window from there is searched for the value. Positions count UTF-16
 * units from the start of the text they were found in, so they must not be used on a slice that
 * starts elsewhere. Key paths start with "9999/" and take their middle part from ancestorIDs. The
 * only lasting state is a set of patterns, tables and a locale, built on first use.
 */
#include "Vantrel_Quen_FCP/CaptionData/OzmlScanning.hpp"

#include "Platform/Foundation/AtomicFile.hpp"
#include "Platform/Text/RegularExpression.hpp"
#include "Platform/Text/UnicodeText.hpp"

#include <cerrno>
#include <charconv>
#include <clocale>
#include <cstdlib>
#include <limits>
#include <locale.h>
#include <map>

namespace vantrel::OzmlScanning {

namespace {

using Text = std::u16string_view;
constexpr std::size_t npos = std::u16string_view::npos;

// These limits count UTF-16 units from the parameter's position, for defaultFont and defaultPoint.
// A value further on is not found; near the end of the text substr simply gives a shorter window.
constexpr std::size_t kFontWindowLength = 500;
constexpr std::size_t kPointWindowLength = 600;

std::u16string wide(std::string_view text) { return utf16FromUTF8(text); }
std::string narrow(Text text) { return utf8FromUTF16(text); }
std::u16string escaped(std::string_view text) { return RegularExpression::escapedPattern(wide(text)); }

// Turns npos into an empty optional, so a failed search cannot slip into offset arithmetic.
std::optional<std::size_t> find(Text text, Text needle, std::size_t from = 0) {
    if (from > text.size()) {
        return std::nullopt;
    }
    const std::size_t at = text.find(needle, from);
    return at == npos ? std::nullopt : std::optional(at);
}

// The first match at or after `from`, searching to the end of the text.
std::optional<RegularExpressionMatch> matchFrom(const RegularExpression& pattern, Text text, std::size_t from) {
    // Without this check the unsigned length `text.size() - from` would wrap around to a huge
    // value.
    if (from > text.size()) {
        return std::nullopt;
    }
    return pattern.firstMatch(text, TextRange{from, text.size() - from});
}

// The opening tag at a position: up to and including the first ">" at or after it.
std::optional<Text> openingTag(Text text, std::size_t position) {
    // The position may lie inside the tag: locateParameter gives the place of the word
    // "parameter", so the result then lacks the leading "<". Attribute values are expected to hold
    // no raw ">".
    const auto end = find(text, u">", position);
    if (!end) {
        return std::nullopt;
    }
    return text.substr(position, *end + 1 - position);
}

bool endsWith(Text text, Text suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

Text trimmedBlanks(Text text) {
    const std::size_t first = text.find_first_not_of(u" \t");
    if (first == npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(u" \t") + 1 - first);
}

// Decimal digits with an optional sign; nothing for blanks, other characters or overflow.
std::optional<std::int64_t> parseInteger(Text text) {
    std::string ascii;
    for (const char16_t c : text) {
        // The cast to char would drop the high byte, and a character such as U+0131 would turn
        // into the digit "1".
        if (c >= 0x80) {
            return std::nullopt;
        }
        ascii += static_cast<char>(c);
    }
    std::string_view digits = ascii;
    // from_chars reads a minus sign but no plus sign, so the plus is taken off first. "+-5" is
    // refused here, since the rest would otherwise be read as -5.
    if (!digits.empty() && digits.front() == '+') {
        digits.remove_prefix(1);
        if (!digits.empty() && digits.front() == '-') {
            return std::nullopt;
        }
    }
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // The end check refuses text that is only partly a number, such as "12px".
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) {
        return std::nullopt;
    }
    return value;
}

// The whole text as a floating-point literal in the C locale; nothing for leading blanks or
// characters left over.
std::optional<double> parseReal(Text text) {
    const std::string ascii = narrow(text);
    // strtod skips leading white space by itself, so such text has to be turned away beforehand.
    if (ascii.empty() || std::isspace(static_cast<unsigned char>(ascii.front()))) {
        return std::nullopt;
    }
    // The fixed locale makes "0.5" read the same whatever decimal separator the user's locale has.
    // It is created once and kept for the life of the process.
    static const locale_t cLocale = ::newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(nullptr));
    char* end = nullptr;
    const double value = ::strtod_l(ascii.c_str(), &end, cLocale);
    if (end != ascii.c_str() + ascii.size()) {
        return std::nullopt;
    }
    return value;
}

// The characters after the first `<prefix>` in the text up to the next double quote.
std::optional<Text> quotedAfter(Text text, Text prefix) {
    const auto at = find(text, prefix);
    if (!at) {
        return std::nullopt;
    }
    // The prefix includes the opening quote, so `id="` on id="42" gives 42. Empty quotes give an
    // empty view, which differs from nothing.
    const std::size_t start = *at + prefix.size();
    const auto quote = find(text, u"\"", start);
    if (!quote) {
        return std::nullopt;
    }
    return text.substr(start, *quote - start);
}

// The last match of `pattern` that lies wholly before `end`. Every match of the patterns used here
// begins with `literalStart` and contains no ">", so each candidate is tried inside its own tag,
// from the end backwards: the cost is that of the candidates tried, not of the whole prefix.
std::optional<RegularExpressionMatch> lastMatchBefore(const RegularExpression& pattern, Text literalStart, Text text,
                                                      std::size_t end) {
    const Text prefix = text.substr(0, std::min(end, text.size()));
    std::size_t candidate = prefix.rfind(literalStart);
    while (candidate != npos) {
        const std::size_t tagEnd = prefix.find(u'>', candidate);
        // The ">" itself is left out. A tag cut off by `end` is tried up to the cut, so it matches
        // only if its id is complete before that point.
        const std::size_t limit = tagEnd == npos ? prefix.size() : tagEnd;
        if (auto match = pattern.firstMatch(prefix, TextRange{candidate, limit - candidate});
            match && match->range().location == candidate) {
            return match;
        }
        // At 0 the subtraction below would wrap to npos, and rfind would start again from the end
        // without ever finishing.
        if (candidate == 0) {
            break;
        }
        candidate = prefix.rfind(literalStart, candidate - 1);
    }
    return std::nullopt;
}

// Empty parts are dropped, so "201//203/" gives "201" and "203", and an empty path gives no parts.
std::vector<std::string> components(std::string_view channelPath) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= channelPath.size()) {
        const std::size_t slash = channelPath.find('/', start);
        const std::size_t end = slash == std::string_view::npos ? channelPath.size() : slash;
        if (end > start) {
            parts.emplace_back(channelPath.substr(start, end - start));
        }
        start = end + 1;
    }
    return parts;
}

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        out += (i == 0 ? "" : std::string(separator)) + parts[i];
    }
    return out;
}

// The opening tag of the parameter a target names, with its position.
struct LocatedTag {
    std::size_t position;
    Text tag;
};
std::optional<LocatedTag> locatedTag(std::string_view objectID, std::string_view channelPath, Text text) {
    const auto position = locateParameter(objectID, channelPath, text);
    if (!position) {
        return std::nullopt;
    }
    const auto tag = openingTag(text, *position);
    if (!tag) {
        return std::nullopt;
    }
    return LocatedTag{*position, *tag};
}

// The id may stand anywhere among the attributes, but only one made of digits matches; `[^>]*`
// keeps the match inside a single tag.
const RegularExpression& sceneNodeIDPattern() {
    static const RegularExpression pattern(R"re(<scenenode[^>]*\sid="(\d+)")re");
    return pattern;
}

const RegularExpression& layerIDPattern() {
    static const RegularExpression pattern(R"re(<layer[^>]*\sid="(\d+)")re");
    return pattern;
}

// The labels are in tag order, counted from 0. `defaultTag` is unset where dropdownOptions should
// take the default from the file.
struct KnownList {
    std::vector<std::string> labels;
    std::optional<std::int64_t> defaultTag;
};

// Keys are compared as whole channel paths. The transparent std::less<> allows lookup by
// string_view without building a string. For "2/373/2" the default tag 1 is "Center".
const std::map<std::string, KnownList, std::less<>>& knownDropdownsByChannel() {
    static const std::map<std::string, KnownList, std::less<>> table = {
        {"2/373/2", {{"Top", "Center", "Bottom"}, 1}},
        {"201/202", {{"To", "From", "Through", "Through Inverted", "From Keyframes"}, std::nullopt}},
        {"201/203", {{"Character", "Character (no spaces)", "Word", "Line", "All", "Custom"}, std::nullopt}},
        {"201/205", {{"Forwards", "Backwards", "Center to Ends", "Ends to Center", "Random"}, std::nullopt}},
        {"201/208",
         {{"Constant", "Ease In", "Ease Out", "Ease Both", "Accelerate", "Decelerate", "Custom"}, std::nullopt}},
        {"201/211", {{"Once Per Loop", "Over Entire Duration", "Per Object"}, std::nullopt}},
    };
    return table;
}

// Consulted by knownDropdown only when the channel path is not in the table above.
const std::map<std::string, KnownList, std::less<>>& knownDropdownsByName() {
    static const std::map<std::string, KnownList, std::less<>> table = {
        {"Alignment",
         {{"Left", "Center", "Right", "Left Justified", "Center Justified", "Right Justified", "Justified"},
          std::nullopt}},
    };
    return table;
}

}  // namespace

// An unreadable file and one that is not valid UTF-8 give the same result, nothing.
std::optional<std::u16string> readDocumentText(const std::filesystem::path& file) {
    const auto text = readFileContents(file);
    if (!text || !isValidUTF8(*text)) {
        return std::nullopt;
    }
    return utf16FromUTF8(*text);
}

std::optional<std::pair<std::size_t, std::size_t>> publishSettingsSection(std::u16string_view text) {
    const auto open = find(text, u"<publishSettings>");
    const auto close = find(text, u"</publishSettings>");
    if (!open || !close) {
        return std::nullopt;
    }
    // The section includes both of its tags, and the pair is start and length, ready for substr,
    // not start and end.
    const std::size_t end = *close + std::u16string_view(u"</publishSettings>").size();
    // A closing tag that stands before the opening one gives nothing; the subtraction below would
    // otherwise wrap around.
    if (end < *open) {
        return std::nullopt;
    }
    return std::pair{*open, end - *open};
}

// The match must end before `position`, so passing the start of a tag leaves that tag out.
std::optional<std::string> lastSceneNodeIDBefore(std::size_t position, std::u16string_view text) {
    const auto match = lastMatchBefore(sceneNodeIDPattern(), u"<scenenode", text, position);
    if (!match) {
        return std::nullopt;
    }
    return narrow(match->group(1));
}

// Replays the layer and scene node tags that come before the element and keeps those still open,
// outermost first. For layer 1 holding a self-closed node 2 and an open node 3 with the element in
// it, the result is "1", "3". The id is looked up by its first occurrence in the text.
std::vector<std::string> ancestorIDs(std::string_view id, std::u16string_view text) {
    const auto occurrence = find(text, u"id=\"" + wide(id) + u"\"");
    if (!occurrence) {
        return {};
    }
    const std::size_t openAngle = text.rfind(u'<', *occurrence);
    // Cutting at the "<" of the element's own tag keeps the element from being listed as its own
    // ancestor.
    const Text prefix = text.substr(0, openAngle == npos ? *occurrence : openAngle);
    static const RegularExpression tags(R"re(<(layer|scenenode)\b([^>]*)>|</(layer|scenenode)>)re");
    static const RegularExpression idAttribute(R"re(\sid="(\d+)")re");
    std::vector<std::string> stack;
    for (const auto& tag : tags.matches(prefix)) {
        // Group 3 is set only for closing tags. One without an open partner is ignored.
        if (tag.hasGroup(3)) {
            if (!stack.empty()) {
                stack.pop_back();
            }
            continue;
        }
        const Text attributes = tag.group(2);
        // A self-closed tag has no closing tag to pop it, so pushing it would leave a false
        // ancestor on the stack.
        if (endsWith(trimmedBlanks(attributes), u"/")) {
            continue;
        }
        const auto attribute = idAttribute.firstMatch(attributes);
        // The "?" holds the place of a tag without a numeric id, so that its closing tag does not
        // pop an outer entry.
        stack.push_back(attribute ? narrow(attribute->group(1)) : "?");
    }
    return stack;
}

std::optional<std::string> enclosingLayerID(std::string_view id, std::u16string_view text) {
    const auto occurrence = find(text, u"id=\"" + wide(id) + u"\"");
    if (!occurrence) {
        return std::nullopt;
    }
    // Takes the nearest layer tag in document order and, unlike ancestorIDs, does not count
    // closing tags. A layer is not its own result, because its id is not complete before
    // `occurrence`.
    const auto layer = lastMatchBefore(layerIDPattern(), u"<layer", text, *occurrence);
    if (!layer) {
        return std::nullopt;
    }
    return narrow(layer->group(1));
}

std::optional<std::string> behaviorSceneNodeID(std::string_view behaviorID, std::u16string_view text) {
    const RegularExpression behavior(u"<behavior[^>]*\\sid=\"" + escaped(behaviorID) + u"\"");
    const auto match = behavior.firstMatch(text);
    if (!match) {
        return std::nullopt;
    }
    // Searching from the behaviour's own tag backwards gives the last scene node opened before it.
    return lastSceneNodeIDBefore(match->range().location, text);
}

std::optional<std::string> styleParameterKey(std::string_view styleID, std::string_view channel,
                                             std::u16string_view text) {
    const RegularExpression style(u"<style\\b[^>]*\\sid=\"" + escaped(styleID) + u"\"");
    // ancestorIDs accepts any element with this id, so this makes sure that a style carries it.
    if (!style.firstMatch(text)) {
        return std::nullopt;
    }
    const auto ancestors = ancestorIDs(styleID, text);
    // With no ancestors the key would have an empty part in its middle, so there is no key at all.
    if (ancestors.empty()) {
        return std::nullopt;
    }
    // Style 55 in node 20 of layer 10 with channel "3" gives "9999/10/20/5/55/3".
    return "9999/" + joined(ancestors, "/") + "/5/" + std::string(styleID) + "/" + std::string(channel);
}

// Finds the object's id first, then each part of the channel path at or after the previous find.
// For "201/203" that is the first parameter 201 after the object, then the first parameter 203
// from there on. The searches run towards the end of the text and do not stop where the object
// closes.
std::optional<std::size_t> locateParameter(std::string_view objectID, std::string_view channelPath,
                                            std::u16string_view text) {
    const auto parts = components(channelPath);
    // An empty path would otherwise return the position of the object's id, which is no parameter.
    if (parts.empty()) {
        return std::nullopt;
    }
    const RegularExpression object(u"\\bid=\"" + escaped(objectID) + u"\"");
    const auto objectMatch = object.firstMatch(text);
    if (!objectMatch) {
        return std::nullopt;
    }
    std::size_t position = objectMatch->range().location;
    for (const std::string& component : parts) {
        const RegularExpression parameter(u"parameter[^>]*\\sid=\"" + escaped(component) + u"\"");
        const auto match = matchFrom(parameter, text, position);
        if (!match) {
            return std::nullopt;
        }
        position = match->range().location;
    }
    return position;
}

// Returns the parameter with everything nested in it, from `position` to its matching closing tag.
// Text that ends before the tags balance gives nothing.
std::optional<std::u16string_view> parameterElement(std::size_t position, std::u16string_view text) {
    const auto tag = openingTag(text, position);
    if (!tag) {
        return std::nullopt;
    }
    if (endsWith(*tag, u"/>")) {
        return *tag;
    }
    constexpr Text kOpen = u"<parameter";
    constexpr Text kClose = u"</parameter>";
    // The parameter's own tag is already counted, so the closing tag that brings this to 0 is its
    // own.
    int depth = 1;
    std::size_t cursor = position + tag->size();
    while (true) {
        if (cursor >= text.size()) {
            return std::nullopt;
        }
        const auto close = find(text, kClose, cursor);
        if (!close) {
            return std::nullopt;
        }
        const auto open = find(text, kOpen, cursor);
        if (open && *open < *close) {
            const auto nested = openingTag(text, *open);
            if (!nested) {
                return std::nullopt;
            }
            cursor = *open + nested->size();
            // A self-closed nested parameter has no closing tag and must not raise the depth. With
            // one such child, depth stays 1 and the next closing tag ends the element.
            if (!endsWith(*nested, u"/>")) {
                ++depth;
            }
            continue;
        }
        cursor = *close + kClose.size();
        if (--depth == 0) {
            return text.substr(position, cursor - position);
        }
    }
}

// A missing attribute and one that is no whole number look the same to the caller.
std::optional<std::int64_t> intAttribute(std::string_view name, std::u16string_view tag) {
    const auto value = quotedAfter(tag, wide(name) + u"=\"");
    if (!value) {
        return std::nullopt;
    }
    return parseInteger(*value);
}

std::optional<double> namedValue(std::string_view name, std::u16string_view text) {
    // `[^>]*` ties the value to the tag that has the name, with the name standing first. An empty
    // value does not match.
    const RegularExpression pattern(u"name=\"" + escaped(name) + u"\"[^>]*value=\"([^\"]+)\"");
    const auto match = pattern.firstMatch(text);
    if (!match) {
        return std::nullopt;
    }
    return parseReal(match->group(1));
}

std::optional<double> defaultNumber(std::string_view objectID, std::string_view channelPath, std::u16string_view text) {
    const auto located = locatedTag(objectID, channelPath, text);
    if (!located) {
        return std::nullopt;
    }
    // Only the parameter's opening tag is searched, so the value of a nested parameter is not
    // mistaken for its own.
    const auto value = quotedAfter(located->tag, u"value=\"");
    if (!value) {
        return std::nullopt;
    }
    return parseReal(*value);
}

std::optional<std::string> defaultFont(std::string_view objectID, std::string_view channelPath,
                                       std::u16string_view text) {
    const auto position = locateParameter(objectID, channelPath, text);
    if (!position) {
        return std::nullopt;
    }
    static const RegularExpression font("<font>([^<]+)</font>");
    // The window is not tied to the parameter's element; the first non-empty font within it is
    // taken.
    const auto match = font.firstMatch(text.substr(*position, kFontWindowLength));
    if (!match) {
        return std::nullopt;
    }
    return narrow(match->group(1));
}

std::optional<ColorDefault> defaultColor(std::string_view objectID, std::string_view channelPath,
                                         std::u16string_view text) {
    const auto position = locateParameter(objectID, channelPath, text);
    if (!position) {
        return std::nullopt;
    }
    // Confining the search to the element keeps the channels of a later colour out.
    const auto element = parameterElement(*position, text);
    if (!element) {
        return std::nullopt;
    }
    // One channel name is enough to count as a colour. Channels without a readable value stay
    // unset in the result, so the caller has to expect gaps.
    if (!find(*element, u"name=\"Red\"") && !find(*element, u"name=\"Green\"") && !find(*element, u"name=\"Blue\"")) {
        return std::nullopt;
    }
    return ColorDefault{namedValue("Red", *element), namedValue("Green", *element), namedValue("Blue", *element)};
}

std::optional<PointDefault> defaultPoint(std::string_view objectID, std::string_view channelPath,
                                         std::u16string_view text) {
    const auto position = locateParameter(objectID, channelPath, text);
    if (!position) {
        return std::nullopt;
    }
    const Text window = text.substr(*position, kPointWindowLength);
    // A cheap test before the patterns run. Unlike a colour, a point needs both parts: X without Y
    // gives nothing.
    if (!find(window, u"name=\"X\"") || !find(window, u"name=\"Y\"")) {
        return std::nullopt;
    }
    const auto x = namedValue("X", window);
    const auto y = namedValue("Y", window);
    if (!x || !y) {
        return std::nullopt;
    }
    return PointDefault{*x, *y};
}

std::optional<FilterEnable> filterEnable(std::string_view objectID, std::string_view channelPath,
                                         std::u16string_view text) {
    const auto located = locatedTag(objectID, channelPath, text);
    // A tag that carries a value is not reported as a filter switch; what remains must have both
    // flags and a name.
    if (!located || find(located->tag, u"value=\"")) {
        return std::nullopt;
    }
    const auto flags = intAttribute("flags", located->tag);
    if (!flags) {
        return std::nullopt;
    }
    const auto name = quotedAfter(located->tag, u"name=\"");
    if (!name) {
        return std::nullopt;
    }
    return FilterEnable{narrow(*name), *flags};
}

// Prefers the entries listed in the file and falls back to the built-in lists. The `value` of the
// parameter's tag serves as the default's tag.
std::optional<Dropdown> dropdownOptions(std::string_view objectID, std::string_view channelPath, std::string_view name,
                                        std::u16string_view text) {
    const auto located = locatedTag(objectID, channelPath, text);
    if (!located) {
        return std::nullopt;
    }
    const auto fileDefault = intAttribute("value", located->tag);
    std::vector<PublishedParameter::DropdownOption> entries;
    if (!endsWith(located->tag, u"/>")) {
        const std::size_t bodyStart = located->position + located->tag.size();
        const auto close = find(text, u"</parameter>", bodyStart);
        // The body is cut at its end only, so that `bodyStart` and the match positions remain
        // valid offsets. Without a closing tag it runs to the end of the text.
        const Text body = text.substr(0, close ? *close : text.size());
        static const RegularExpression entry(R"re(<entry\s+name="([^"]*)"\s+tag="([^"]+)")re");
        for (const auto& match : entry.matches(body, TextRange{bodyStart, body.size() - bodyStart})) {
            const auto entryTag = parseInteger(match.group(2));
            // Entries with a blank label or a tag that is no whole number are skipped, and the
            // rest of the list is kept.
            if (trimmedBlanks(match.group(1)).empty() || !entryTag) {
                continue;
            }
            entries.push_back({narrow(match.group(1)), *entryTag});
        }
    }
    // A single entry offers no choice, so it is treated like an empty list and the known lists are
    // asked.
    if (entries.size() > 1) {
        return Dropdown{std::move(entries), fileDefault};
    }
    auto known = knownDropdown(channelPath, name);
    if (!known) {
        return std::nullopt;
    }
    // A default from the table takes precedence over the one in the file.
    if (!known->defaultTag) {
        known->defaultTag = fileDefault;
    }
    return known;
}

std::optional<Dropdown> knownDropdown(std::string_view channelPath, std::string_view name) {
    const auto& byChannel = knownDropdownsByChannel();
    auto found = byChannel.find(channelPath);
    // Both tables have the same type, which lets `found` move from one to the other; it is
    // compared only with the end of the table it came from.
    if (found == byChannel.end()) {
        // " Alignment " with blanks around it still matches; case has to be exact.
        const std::string trimmed = narrow(trimmedBlanks(wide(name)));
        const auto& byName = knownDropdownsByName();
        found = byName.find(trimmed);
        if (found == byName.end()) {
            return std::nullopt;
        }
    }
    return Dropdown{indexedOptions(found->second.labels), found->second.defaultTag};
}

// Each label's tag is its index: "Top", "Center", "Bottom" become 0, 1, 2.
std::vector<PublishedParameter::DropdownOption> indexedOptions(const std::vector<std::string>& labels) {
    std::vector<PublishedParameter::DropdownOption> options;
    options.reserve(labels.size());
    for (std::size_t i = 0; i < labels.size(); ++i) {
        options.push_back({labels[i], static_cast<std::int64_t>(i)});
    }
    return options;
}

// Chooses one scene node that holds text, copies it with the document's factories into a small
// document of its own, and notes its text, style and key paths. Gives nothing without a numbered
// layer, without such a node, or when the node's closing tag cannot be found.
std::optional<PublishedParameter::TextOzmlInfo> extractTextOzml(std::u16string_view text) {
    const auto firstLayer = layerIDPattern().firstMatch(text);
    if (!firstLayer) {
        return std::nullopt;
    }
    const std::string firstLayerID = narrow(firstLayer->group(1));

    // Candidates: scene nodes with name, id and factory id first, whose text up to the next scene
    // node holds a "<text>".
    static const RegularExpression sceneNode(R"re(<scenenode\s+name="([^"]+)"\s+id="(\d+)"\s+factoryID="\d+")re");
    std::vector<RegularExpressionMatch> candidates;
    for (auto& match : sceneNode.matches(text)) {
        const std::size_t end = match.range().end();
        const auto next = find(text, u"<scenenode", end);
        const auto textTag = find(text, u"<text>", end);
        // A "<text>" after the next scene node opens belongs to that one and does not make this
        // node a candidate.
        if (textTag && (!next || *textTag < *next)) {
            candidates.push_back(std::move(match));
        }
    }
    if (candidates.empty()) {
        return std::nullopt;
    }
    // The first node without "copy" in its name wins, whatever its case: of "Title Copy" and
    // "Title" the second is chosen. If all are copies, the last one stays. The pointer is valid
    // because the vector no longer changes.
    const RegularExpressionMatch* chosen = &candidates.back();
    for (const auto& candidate : candidates) {
        if (lowercasedText(candidate.group(1)).find(u"copy") == npos) {
            chosen = &candidate;
            break;
        }
    }
    const std::string sceneNodeID = narrow(chosen->group(2));

    // The scene node element, nested scene nodes counted.
    const std::size_t start = chosen->range().location;
    const auto tagEnd = find(text, u">", start);
    if (!tagEnd) {
        return std::nullopt;
    }
    constexpr Text kOpen = u"<scenenode";
    constexpr Text kClose = u"</scenenode>";
    int depth = 1;
    std::size_t cursor = *tagEnd + 1;
    std::optional<Text> element;
    while (cursor < text.size()) {
        const auto close = find(text, kClose, cursor);
        if (!close) {
            return std::nullopt;
        }
        const auto open = find(text, kOpen, cursor);
        if (open && *open < *close) {
            ++depth;
            cursor = *open + kOpen.size();
            continue;
        }
        cursor = *close + kClose.size();
        if (--depth == 0) {
            element = text.substr(start, cursor - start);
            break;
        }
    }
    if (!element) {
        return std::nullopt;
    }

    PublishedParameter::TextOzmlInfo info;
    // Stays in place only when the text element is not closed; an empty text element gives an
    // empty default. The text is taken as written, with XML escapes left as they are.
    info.defaultText = "Title";
    if (const auto textOpen = find(*element, u"<text>")) {
        const std::size_t textStart = *textOpen + std::u16string_view(u"<text>").size();
        if (const auto textClose = find(*element, u"</text>", textStart)) {
            info.defaultText = narrow(element->substr(textStart, *textClose - textStart));
        }
    }
    static const RegularExpression style(R"re(<style[^>]*\sid="(\d+)")re");
    // The first style in the node counts. Without one, the style id, size key and size flags all
    // stay unset.
    if (const auto styleMatch = style.firstMatch(*element)) {
        info.styleID = narrow(styleMatch->group(1));
    }

    std::u16string factories;
    constexpr Text kFactory = u"<factory ";
    constexpr Text kFactoryClose = u"</factory>";
    // Factories are collected from the whole document in their order, with no check of which ones
    // the node uses. The blank in "<factory " keeps longer tag names out. An unclosed one ends the
    // search but keeps those already found.
    for (auto factory = find(text, kFactory); factory;) {
        const auto close = find(text, kFactoryClose, *factory);
        if (!close) {
            break;
        }
        const std::size_t end = *close + kFactoryClose.size();
        factories.append(text.substr(*factory, end - *factory));
        factories.append(u"\n\n");
        factory = find(text, kFactory, end);
    }

    // The header is 84 characters: three lines and an empty one.
    std::u16string ozml = u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE ozxmlscene>\n<ozml version=\"5.14\">\n\n";
    ozml += factories;
    ozml += u"\n";
    ozml += *element;
    ozml += u"\n</ozml>\n";
    info.ozml = narrow(ozml);

    // This needs the whole text, since the layers around the node are not part of the copied
    // element.
    const auto ancestors = ancestorIDs(sceneNodeID, text);
    // Node 30 in node 20 of layer 10 gives "9999/10/20/30". With no ancestors, the document's
    // first layer takes their place: "9999/5/30" for layer 5.
    info.key = "9999/" + (ancestors.empty() ? firstLayerID : joined(ancestors, "/")) + "/" + sceneNodeID;

    if (info.styleID) {
        info.sizeKey = styleParameterKey(*info.styleID, "3", text);
        // The flags are read apart from the key, so the size key can be set while its flags are
        // not.
        if (const auto located = locatedTag(*info.styleID, "3", text)) {
            info.sizeFlags = intAttribute("flags", located->tag);
        }
    }
    return info;
}

}  // namespace vantrel::OzmlScanning
