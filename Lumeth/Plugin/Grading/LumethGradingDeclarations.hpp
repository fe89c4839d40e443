#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Lumeth/Plugin/OSC/LumethOSCExpressionValues.hpp"
#include "Lumeth/Plugin/ShaderModel/LumethDirectiveReaders.hpp"
#include "Platform/Text/RegularExpression.hpp"
#include "VantrelKit/QVTimeline.hpp"

namespace vantrel {

// What a shader declares for the colour-grading panel, read afresh from the source text of the
// selected rack entry whenever the panel needs it: its colour surfaces and their rings, the
// responses by which its controls follow a puck, the pucks, the pick declarations and the slot
// groups whose members repeat per instance. Nothing here writes the source or the timeline, and
// malformed declarations are skipped, never reported (the code validator reports them). Pure
// apart from reading the registry; main thread.

enum class LumethRingKind : int { none = 0, light = 1, hue = 2 };
enum class LumethPickKind : int { none = 0, hue = 1, saturation = 2, luma = 3, color = 4, lumaLinear = 5 };

// How one control follows a puck on a colour surface (one "surface=" directive line).
struct LumethSurfaceResponse {
    double x = 0, y = 0, r = 0, a = 0;  // gains for the puck's x, y, radius and angle
    bool hasSurface = false;            // a gain was read; without one the line is no response
    double defaultValue = 0;            // the default, or the hue (degrees) of a colour default
    bool hasDefault = false;
    bool defaultIsHue = false;
    double minValue = 0, maxValue = 0;
    bool hasRange = false;  // both ends given and max > min
    char puckName[kLumethPuckNameSize] = {};
    char puckSymbol[kLumethPuckNameSize] = {};
    double track = 0;  // the circle the puck is held on (0.1..1 of the travel), 0 for a free puck
    LumethRingKind ring = LumethRingKind::none;
    bool hasRing = false;
};

// One puck of a ring. Slot instances carry their number, group and instance ID.
struct LumethPuckEntry {
    std::string name;
    std::string symbol;
    std::string track;  // decimal text, empty for a free puck
    std::optional<int> number;
    std::string group;
    std::string instance;
    bool operator==(const LumethPuckEntry&) const = default;
};

// One directive line and the uniform it declares: the first uniform declaration between its end
// and the next directive line (nothing when another directive comes first).
struct LumethDirectiveLine {
    std::u16string name;
    std::u16string rest;
    TextRange range;
    std::optional<std::string> uniform;
};
std::vector<LumethDirectiveLine> LumethDirectiveLines(std::u16string_view source);

LumethSurfaceResponse LumethParseSurfaceResponse(std::u16string_view rest);
// The ring kind of every "#color-surface" line, in source order.
std::vector<LumethRingKind> LumethSurfaceRingKinds(std::u16string_view source);
// The panel's ring kinds for a new source: its surfaces' kinds when it has one or two surfaces,
// else the previous kinds.
std::vector<LumethRingKind> LumethPanelRingKinds(const std::vector<LumethRingKind>& previous, std::u16string_view source);

// Uniform name -> the name of the slot group whose body declares it.
std::map<std::string, std::string> LumethUniformSlotGroups(std::u16string_view source);
// Calls `visit` with (uniform, group, instance ID, 1-based number) for every member of every slot
// group and every instance of that group in the registry; nothing without a registry.
void LumethForEachSlotInstance(
    std::u16string_view source, const QVTimeline* registry,
    const std::function<void(const std::string&, const std::string&, const std::string&, int)>& visit);

// Rack scoping: the timeline keys a rack entry's lanes (other than entry "0") under the rack's
// slot scope (LumethSplitRackLaneKey splits them); the panel works with the entry's own (bare) keys.
// The lane's bare key when it belongs to the selected entry ("" counts as "0"); nothing otherwise.
std::optional<std::string> LumethBareKeyForLane(const QVLane& lane, std::string_view selectedEntry);
// A bare slot-group name as the timeline keys it for the selected entry.
std::string LumethScopedSlotGroup(std::string_view group, std::string_view selectedEntry);
// The slot registry the expansions read: for entry "0" the timeline itself; for another entry a
// timeline holding only that entry's slot groups, keyed by their bare names. Nothing without one.
std::optional<QVTimeline> LumethEntryScopedRegistry(const QVTimeline* timeline, std::string_view selectedEntry);

// The readers over one source with the panel's ring kinds and the slot registry (which must
// outlive the object). Results are keyed by entry-local keys: a uniform's name, or for a slot
// member its per-instance key.
class LumethGradingDeclarations {
public:
    using Responses = std::map<std::string, LumethSurfaceResponse>;

    LumethGradingDeclarations(std::string_view source, std::vector<LumethRingKind> ringKinds,
                              const QVTimeline* registry);

    // More than one surface: responses and pucks then belong to the ring they name.
    bool filtersByRing() const { return surfaceCount_ > 1; }
    LumethRingKind ringAtIndex(std::size_t ring) const;
    Responses responsesForRing(std::size_t ring) const;
    std::vector<LumethPuckEntry> pucksForRing(std::size_t ring) const;
    std::map<std::string, LumethPickKind> picks() const;
    std::map<std::string, std::string> puckNames() const;

private:
    bool onRing(const LumethSurfaceResponse& response, std::size_t ring) const;
    // Moves slot members to one key per instance, passing each through `perInstance`.
    template <typename Value>
    std::map<std::string, Value> expandSlots(std::map<std::string, Value> byUniform,
                                             const std::function<Value(const Value&, int)>& perInstance) const;

    std::u16string source_;
    std::vector<LumethRingKind> ringKinds_;
    const QVTimeline* registry_;
    std::vector<LumethDirectiveLine> lines_;
    std::size_t surfaceCount_ = 0;
};

}  // namespace vantrel
