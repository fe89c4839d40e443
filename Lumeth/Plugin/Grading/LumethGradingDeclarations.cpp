/*
 * Reads directives out of shader source with regular expressions and turns them into tables keyed
 * by uniform or by slot instance. The source is first cut into directive lines, each paired with
 * the uniform that follows it; the class keeps those lines, and its readers walk them again for
 * the attributes they want. What is collected by uniform goes through expandSlots, which swaps a
 * slot member's entry for one per registry instance, while pucks are expanded by their position in
 * the source. The rack helpers translate between an entry's own keys and the timeline's.
 */
#include "Lumeth/Plugin/Grading/LumethGradingDeclarations.hpp"

#include <algorithm>
#include <cstring>

#include "Lumeth/Plugin/Grading/LumethGradingColor.hpp"
#include "Lumeth/Plugin/ShaderModel/LumethRackKeys.hpp"
#include "Lumeth/Plugin/ShaderModel/LumethSlotsGroup.hpp"
#include "VantrelKit/QVSlots.hpp"

namespace vantrel {

namespace {

const RegularExpression& directivePattern() {
    // The lookahead forbids a hyphen, word character or colon after the name, so backtracking
    // can't settle for a shorter name, and a line such as "// #name: text" is no directive at all.
    static const RegularExpression pattern(R"((?m)^[ \t]*//[ \t]*#([A-Za-z_][\w-]*)(?![-\w:])([^\n]*)$)");
    return pattern;
}

const RegularExpression& uniformPattern() {
    // Only these six types count; a declaration of another type is passed over and the search goes
    // on to a later one in the range.
    static const RegularExpression pattern(R"(\buniform\s+(?:float|int|vec2|vec3|vec4|bool)\s+(\w+))");
    return pattern;
}

const RegularExpression& coefficientPattern() {
    // At least one digit is required, so "1", "-0.5" and ".5" match and std::stod has digits to
    // convert.
    static const RegularExpression pattern(R"(([xyra])\s*:\s*([-+]?\d*\.?\d+))", RegularExpression::Options::caseInsensitive);
    return pattern;
}

const RegularExpression& ringWordPattern() {
    // The word boundaries keep "highlight" from counting as light.
    static const RegularExpression pattern(R"(\b(hue|light)\b)", RegularExpression::Options::caseInsensitive);
    return pattern;
}

// Means that the attribute is absent and is compared exactly. Being negative, it also fails the
// track > 0 test without a check of its own.
constexpr double kMissing = -1e300;

double numberAttribute(std::u16string_view rest, const char* key) {
    // The key goes into the pattern as it is, so it must hold no regex metacharacters. A quoted
    // value doesn't match, because a quote follows the equals sign; that is how default="#f00"
    // falls through to the colour reading.
    return LumethRegexDoubleValue(rest, std::string("\\b") + key + R"(\s*=\s*([-+]?\d*\.?\d+))", kMissing);
}

std::string lowercase(std::u16string_view text) { return utf8FromUTF16(lowercasedText(text)); }

// Compares with lower-case spellings, so callers lowercase the word first.
LumethRingKind ringKindForWord(const std::string& word) {
    if (word == "light") return LumethRingKind::light;
    if (word == "hue") return LumethRingKind::hue;
    return LumethRingKind::none;
}

// A name cut to the puck-name buffer's 47 bytes, at a character boundary.
std::string cutName(std::string name) {
    // Strictly less, because one byte of the buffer is kept for the terminating zero.
    if (name.size() < kLumethPuckNameSize) return name;
    // The index of the first byte dropped. If that is a UTF-8 continuation byte the cut would
    // split a character, so it moves back to the lead byte: a two-byte character at bytes 46 and
    // 47 is dropped whole and 46 bytes remain.
    std::size_t end = kLumethPuckNameSize - 1;
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
    return name.substr(0, end);
}

void storeName(char (&buffer)[kLumethPuckNameSize], const std::string& name) {
    // Zeroing the whole buffer supplies the terminator and leaves no tail of a longer earlier
    // name.
    std::memset(buffer, 0, kLumethPuckNameSize);
    const std::string cut = cutName(name);
    std::memcpy(buffer, cut.data(), cut.size());
}

std::string expandNumber(std::string_view text, int number) {
    return utf8FromUTF16(LumethExpandSlotLabel(utf16FromUTF8(text), number));
}

std::string trackText(double track) {
    // Written as a negation so that NaN also counts as no track.
    if (!(track > 0)) return {};
    // std::to_string gives six decimals; the trailing zeros go, then a bare point. 0.5 passes
    // through "0.500000" to "0.5", and 1 through "1.000000" and "1." to "1".
    std::string text = std::to_string(track);
    text.erase(text.find_last_not_of('0') + 1);
    if (!text.empty() && text.back() == '.') text.pop_back();
    return text;
}

}  // namespace

std::vector<LumethDirectiveLine> LumethDirectiveLines(std::u16string_view source) {
    std::vector<LumethDirectiveLine> lines;
    const auto matches = directivePattern().matches(source);
    for (std::size_t i = 0; i < matches.size(); ++i) {
        LumethDirectiveLine line{std::u16string(matches[i].group(1)), std::u16string(matches[i].group(2)),
                                 matches[i].range(), std::nullopt};
        const std::size_t from = line.range.end();
        // Of two directives stacked above one uniform only the lower gets it, as the upper one's
        // search ends where the lower begins.
        const std::size_t to = i + 1 < matches.size() ? matches[i + 1].range().location : source.size();
        if (to > from) {
            if (const auto declaration = uniformPattern().firstMatch(source, TextRange{from, to - from})) {
                line.uniform = utf8FromUTF16(declaration->group(1));
            }
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

// The other attributes are read only once a gain has been found, so a line without a usable
// surface gives the default response with its flags all false.
LumethSurfaceResponse LumethParseSurfaceResponse(std::u16string_view rest) {
    LumethSurfaceResponse response;
    const auto surface = LumethAttributeQuoted(rest, u"surface");
    if (!surface || surface->empty()) return response;
    // A letter given twice keeps its last value. "x:0.5 y:-0.25" sets x to 0.5 and y to -0.25; a
    // gain written as 0 still makes the line a response.
    for (const auto& match : coefficientPattern().matches(*surface)) {
        const std::string letter = lowercase(match.group(1));
        const double value = std::stod(utf8FromUTF16(match.group(2)));
        if (letter == "x") response.x = value;
        else if (letter == "y") response.y = value;
        else if (letter == "r") response.r = value;
        else response.a = value;
        response.hasSurface = true;
    }
    if (!response.hasSurface) return response;
    // The ring word is looked for inside the quoted surface text, and the first one found decides.
    if (const auto ring = ringWordPattern().firstMatch(*surface)) {
        response.ring = ringKindForWord(lowercase(ring->group(1)));
        response.hasRing = true;
    }
    LumethParsePuckNames(rest, response.puckName, response.puckSymbol);
    // A positive track is forced into range, so 2 becomes 1 and 0.05 becomes 0.1; a zero, negative
    // or absent one leaves the puck free.
    if (const double track = numberAttribute(rest, "track"); track > 0) response.track = std::clamp(track, 0.1, 1.0);
    const double minimum = numberAttribute(rest, "min"), maximum = numberAttribute(rest, "max");
    // A half-given or reversed range is dropped whole, so hasRange alone tells whether both ends
    // can be used.
    if (minimum != kMissing && maximum != kMissing && maximum > minimum) {
        response.minValue = minimum;
        response.maxValue = maximum;
        response.hasRange = true;
    }
    // A number wins over a colour. A grey or malformed colour leaves hasDefault false, and the
    // puck mapping then passes the control over.
    if (const double value = numberAttribute(rest, "default"); value != kMissing) {
        response.defaultValue = value;
        response.hasDefault = true;
    } else if (const auto colour = LumethAttributeQuoted(rest, u"default")) {
        if (const auto hue = LumethHexColorHue(utf8FromUTF16(*colour))) {
            response.defaultValue = *hue;
            response.hasDefault = true;
            response.defaultIsHue = true;
        }
    }
    return response;
}

std::vector<LumethRingKind> LumethSurfaceRingKinds(std::u16string_view source) {
    std::vector<LumethRingKind> kinds;
    for (const auto& attributes : LumethColorSurfaceDirectives(source)) {
        const auto word = LumethAttributeWord(attributes, u"ring");
        // A surface without a ring word still adds an entry, which keeps list positions equal to
        // surface indices.
        kinds.push_back(word ? ringKindForWord(lowercase(*word)) : LumethRingKind::none);
    }
    return kinds;
}

std::vector<LumethRingKind> LumethPanelRingKinds(const std::vector<LumethRingKind>& previous, std::u16string_view source) {
    auto kinds = LumethSurfaceRingKinds(source);
    // The kept kinds can differ in number from the new source's surfaces, so a ring index has to
    // be checked against the list, as ringAtIndex does.
    return kinds.size() == 1 || kinds.size() == 2 ? kinds : previous;
}

std::map<std::string, std::string> LumethUniformSlotGroups(std::u16string_view source) {
    std::map<std::string, std::string> groups;
    const auto parsed = LumethParseSlotsGroups(source);
    for (const auto& [uniform, index] : LumethSlotGroupIndexByUniform(source)) {
        // The index comes from a separate reading of the source, hence the check against the
        // parsed list.
        if (index < parsed.size()) groups[uniform] = parsed[index].name;
    }
    return groups;
}

void LumethForEachSlotInstance(
    std::u16string_view source, const QVTimeline* registry,
    const std::function<void(const std::string&, const std::string&, const std::string&, int)>& visit) {
    if (registry == nullptr) return;
    for (const auto& [uniform, group] : LumethUniformSlotGroups(source)) {
        const auto ids = QVTimelineSlotInstanceIDs(*registry, group);
        // The number is the instance's place in the registry's list, so it shifts when the list is
        // reordered while the ID goes with the instance. A group without instances causes no call.
        for (std::size_t i = 0; i < ids.size(); ++i) visit(uniform, group, ids[i], static_cast<int>(i) + 1);
    }
}

std::optional<std::string> LumethBareKeyForLane(const QVLane& lane, std::string_view selectedEntry) {
    if (lane.key.empty()) return std::nullopt;
    const auto parts = LumethSplitRackLaneKey(lane.key);
    const std::string_view entry = selectedEntry.empty() ? "0" : selectedEntry;
    if (parts.entryID != entry) return std::nullopt;
    return parts.bareKey;
}

std::string LumethScopedSlotGroup(std::string_view group, std::string_view selectedEntry) {
    if (selectedEntry.empty() || selectedEntry == "0" || group.empty()) return std::string(group);
    return QVSlotLaneKey(kLumethRackScope, selectedEntry, group);
}

// The result is a separate value. LumethGradingDeclarations keeps only a pointer to its registry,
// so the caller must hold this value for as long as such an object reads it.
std::optional<QVTimeline> LumethEntryScopedRegistry(const QVTimeline* timeline, std::string_view selectedEntry) {
    if (timeline == nullptr) return std::nullopt;
    if (selectedEntry.empty() || selectedEntry == "0") return *timeline;
    // Only slotGroups is filled; lanes aren't carried over, so for these entries the result serves
    // instance look-ups alone.
    QVTimeline registry;
    for (const auto& [key, ids] : timeline->slotGroups) {
        if (key == kLumethRackScope) continue;
        const auto parts = LumethSplitRackLaneKey(key);
        if (parts.entryID == selectedEntry && !parts.bareKey.empty()) registry.slotGroups[parts.bareKey] = ids;
    }
    return registry;
}

// Members are initialised in their order of declaration. lines_ and surfaceCount_ are computed
// from source_, so source_ must stay declared before them.
LumethGradingDeclarations::LumethGradingDeclarations(std::string_view source, std::vector<LumethRingKind> ringKinds,
                                                     const QVTimeline* registry)
    : source_(utf16FromUTF8(source)),
      ringKinds_(std::move(ringKinds)),
      registry_(registry),
      lines_(LumethDirectiveLines(source_)),
      surfaceCount_(LumethColorSurfaceDirectives(source_).size()) {}

LumethRingKind LumethGradingDeclarations::ringAtIndex(std::size_t ring) const {
    return ring < ringKinds_.size() ? ringKinds_[ring] : LumethRingKind::none;
}

bool LumethGradingDeclarations::onRing(const LumethSurfaceResponse& response, std::size_t ring) const {
    // With several surfaces, a response without a ring word belongs to no ring, and two surfaces
    // of the same kind both get the same responses.
    return !filtersByRing() || (response.hasRing && response.ring == ringAtIndex(ring));
}

template <typename Value>
std::map<std::string, Value> LumethGradingDeclarations::expandSlots(
    std::map<std::string, Value> byUniform, const std::function<Value(const Value&, int)>& perInstance) const {
    const auto members = LumethUniformSlotGroups(source_);
    if (members.empty() || byUniform.empty()) return byUniform;
    // Members are erased before instances are added, so one whose group has no instances, or whose
    // registry is null, disappears from the result. Values are still looked up in byUniform, which
    // keeps them.
    std::map<std::string, Value> expanded = byUniform;
    for (const auto& [uniform, group] : members) expanded.erase(uniform);
    LumethForEachSlotInstance(source_, registry_,
                              [&](const std::string& uniform, const std::string& group, const std::string& id, int n) {
                                  const auto found = byUniform.find(uniform);
                                  if (found != byUniform.end()) {
                                      // A uniform u in group G with instances a and b ends as two
                                      // entries, keyed by (G, a, u) with number 1 and (G, b, u)
                                      // with number 2.
                                      expanded[QVSlotLaneKey(group, id, uniform)] = perInstance(found->second, n);
                                  }
                              });
    return expanded;
}

LumethGradingDeclarations::Responses LumethGradingDeclarations::responsesForRing(std::size_t ring) const {
    Responses byUniform;
    for (const auto& line : lines_) {
        if (!line.uniform) continue;
        const auto response = LumethParseSurfaceResponse(line.rest);
        // A uniform met twice keeps the response of the later line.
        if (response.hasSurface && onRing(response, ring)) byUniform[*line.uniform] = response;
    }
    return expandSlots<LumethSurfaceResponse>(std::move(byUniform), [](const LumethSurfaceResponse& response, int n) {
        // Works on a copy, since the same declared response is numbered anew for each instance.
        // The puck mapping pairs responses with pucks by exact name, so the number has to go into
        // the name here too.
        LumethSurfaceResponse numbered = response;
        storeName(numbered.puckName, expandNumber(response.puckName, n));
        return numbered;
    });
}

std::vector<LumethPuckEntry> LumethGradingDeclarations::pucksForRing(std::size_t ring) const {
    const std::vector<LumethPuckEntry> unnamed{LumethPuckEntry{}};
    if (source_.empty()) return unnamed;
    std::vector<LumethPuckEntry> pucks;
    std::vector<TextRange> lineOfPuck;  // where each puck was first declared
    for (const auto& line : lines_) {
        const auto response = LumethParseSurfaceResponse(line.rest);
        if (!response.hasSurface || !onRing(response, ring)) continue;
        const std::string name = response.puckName, symbol = response.puckSymbol, track = trackText(response.track);
        // Responses with the same name share one puck. The first line to give a symbol or a track
        // decides it; later lines only fill blanks.
        auto existing = std::find_if(pucks.begin(), pucks.end(), [&](const LumethPuckEntry& p) { return p.name == name; });
        if (existing == pucks.end()) {
            pucks.push_back({name, symbol, track, std::nullopt, {}, {}});
            // Pushed together with the puck, so index i means the same puck in both lists.
            lineOfPuck.push_back(line.range);
            continue;
        }
        if (existing->symbol.empty()) existing->symbol = symbol;
        if (existing->track.empty()) existing->track = track;
    }
    if (pucks.empty()) return unnamed;

    const auto groups = LumethParseSlotsGroups(source_);
    if (registry_ == nullptr || groups.empty()) return pucks;
    std::vector<LumethPuckEntry> expanded;
    for (std::size_t i = 0; i < pucks.size(); ++i) {
        const LumethSlotsGroup* group = nullptr;
        for (const auto& candidate : groups) {
            const TextRange body = candidate.bodyRange;
            // The first declaration alone decides the group, even when later lines for the same
            // puck stand elsewhere. The body's end is exclusive.
            if (lineOfPuck[i].location >= body.location && lineOfPuck[i].location < body.end()) {
                group = &candidate;
                break;
            }
        }
        if (group == nullptr) {
            expanded.push_back(pucks[i]);
            continue;
        }
        // A group without instances adds nothing, so the list can come out empty here, whereas the
        // earlier returns give at least one puck.
        const auto ids = QVTimelineSlotInstanceIDs(*registry_, group->name);
        for (std::size_t n = 0; n < ids.size(); ++n) {
            LumethPuckEntry copy = pucks[i];
            const int number = static_cast<int>(n) + 1;
            copy.name = expandNumber(copy.name, number);
            copy.symbol = expandNumber(copy.symbol, number);
            copy.number = number;
            copy.group = group->name;
            copy.instance = ids[n];
            expanded.push_back(std::move(copy));
        }
    }
    return expanded;
}

std::map<std::string, LumethPickKind> LumethGradingDeclarations::picks() const {
    std::map<std::string, LumethPickKind> byUniform;
    for (const auto& line : lines_) {
        const auto word = LumethAttributeWord(line.rest, u"pick");
        if (!word || !line.uniform) continue;
        const std::string kind = lowercase(*word);
        static const std::map<std::string, LumethPickKind> kinds = {{"hue", LumethPickKind::hue},
                                                                    {"saturation", LumethPickKind::saturation},
                                                                    {"luma", LumethPickKind::luma},
                                                                    {"color", LumethPickKind::color},
                                                                    {"luma-linear", LumethPickKind::lumaLinear}};
        // An unknown word leaves the uniform without an entry rather than with the kind none.
        if (const auto found = kinds.find(kind); found != kinds.end()) byUniform[*line.uniform] = found->second;
    }
    return expandSlots<LumethPickKind>(std::move(byUniform), [](const LumethPickKind& kind, int) { return kind; });
}

std::map<std::string, std::string> LumethGradingDeclarations::puckNames() const {
    std::map<std::string, std::string> byUniform;
    for (const auto& line : lines_) {
        char name[kLumethPuckNameSize] = {}, symbol[kLumethPuckNameSize] = {};
        LumethParsePuckNames(line.rest, name, symbol);
        // No surface is needed: a directive line with a puck name and a uniform is enough, and a
        // later line for the same uniform replaces the name.
        if (name[0] != '\0' && line.uniform) byUniform[*line.uniform] = name;
    }
    // Cut after the expansion, because the number can lengthen the text.
    return expandSlots<std::string>(std::move(byUniform),
                                    [](const std::string& name, int n) { return cutName(expandNumber(name, n)); });
}

}  // namespace vantrel
