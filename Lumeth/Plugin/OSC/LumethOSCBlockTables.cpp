/*
 * Turns the valid blocks of the shown shader into two tables, position controllers and other
 * elements, and maps the host's active part numbers back to their entries. One sync fills both
 * from a single list of runtimes, so an entry shares its runtime with that list. A part number is
 * only a base plus an index, so it holds until the next sync that returns true. The pointers the
 * lookups return end with that sync too, since it clears the vectors they point into.
 */
#include "Lumeth/Plugin/OSC/LumethOSCBlockTables.hpp"

#include <cctype>

namespace vantrel {

// The primitive is tested before the style, so a ring with style "hollow" stays a plain ring; the
// style only tells the remaining primitives apart.
LumethOSCElementKind LumethOSCElementKindForBlock(std::string_view primitive, std::string_view style) {
    if (primitive == "position") return LumethOSCElementKind::position;
    if (primitive == "ring") return LumethOSCElementKind::ring;
    if (primitive == "rotate") return LumethOSCElementKind::rotation;
    if (primitive == "box") return LumethOSCElementKind::crop;
    if (style == "hollow") return LumethOSCElementKind::hollowRing;
    if (style == "arc") return LumethOSCElementKind::arc;
    if (style == "square") return LumethOSCElementKind::squarePoint;
    return LumethOSCElementKind::point;
}

FxCursor LumethOSCCursorForName(std::string_view name) {
    if (name == "crosshair") return FxCursor::crosshair;
    if (name == "pointing") return FxCursor::pointingHand;
    if (name == "resize-h") return FxCursor::resizeLeftRight;
    if (name == "resize-v") return FxCursor::resizeUpDown;
    if (name == "resize-diag") return FxCursor::resizeDiagonalFalling;
    return FxCursor::move;
}

std::uint32_t LumethOSCRotationAxesMask(std::string_view axes) {
    std::uint32_t mask = 0;
    for (char c : axes) {
        // The cast matters: std::tolower is undefined for a negative char, which a non-ASCII byte
        // can be.
        switch (std::tolower(static_cast<unsigned char>(c))) {
        case 'x': mask |= 1; break;
        case 'y': mask |= 2; break;
        case 'z': mask |= 4; break;
        default: break;
        }
    }
    // "xZ" gives 1 | 4 = 5, while "" or "abc" leaves the mask at 0 and so gives 4.
    return mask ? mask : 4;
}

std::optional<QVLane> LumethOSCScopedTemplateLane(const LumethOSCBlockRuntime& block) {
    if (!block.templateLane) return std::nullopt;
    QVLane lane = *block.templateLane;
    lane.key = block.laneKey;
    return lane;
}

bool LumethOSCBlockTables::sync(std::string_view rackEntryID, std::string_view source, const std::vector<QVLane>& lanes) {
    const std::string entry = rackEntryID.empty() ? std::string("0") : std::string(rackEntryID);
    // The lanes are not part of the signature, so other lanes with the same entry and source leave
    // the tables as they were.
    std::string signature = entry + "\n" + std::string(source);
    if (synced_ && signature == signature_) return false;
    synced_ = true;
    signature_ = std::move(signature);
    rackEntryID_ = entry;

    availableLanes_.clear();
    // Of two lanes with the same key the later one wins.
    for (const auto& lane : lanes) {
        if (!lane.key.empty()) availableLanes_.insert_or_assign(lane.key, lane);
    }
    runtimes_ = LumethOSCBlockRuntime::runtimesForSource(source, lanes, entry);
    positions_.clear();
    elements_.clear();
    for (const auto& runtime : runtimes_) {
        if (runtime->primitive == "position") {
            positions_.push_back({runtime->laneKey, runtime->laneKey + " Path", runtime, !runtime->snaps,
                                  runtime->hasForward() && runtime->hasInverse()});
        } else {
            elements_.push_back(
                {runtime->elementKey, LumethOSCElementKindForBlock(runtime->primitive, runtime->styleName), runtime});
        }
    }
    return true;
}

const LumethOSCBlockTables::PositionController* LumethOSCBlockTables::positionForActivePart(std::int32_t part,
                                                                                          bool* isPath) const {
    const std::int32_t offset = part - kLumethOSCPositionPartBase;
    // The sign is tested before halving because integer division rounds towards zero: part 999 has
    // offset -1, and -1 / 2 would pick entry 0. Part 1003 has offset 3, which is entry 1 and,
    // being odd, its path.
    if (offset < 0 || offset / 2 >= static_cast<std::int32_t>(positions_.size())) return nullptr;
    if (isPath) *isPath = offset % 2 == 1;
    return &positions_[static_cast<std::size_t>(offset / 2)];
}

const LumethOSCBlockTables::Element* LumethOSCBlockTables::elementForActivePart(std::int32_t part) const {
    const std::int32_t index = part - kLumethOSCExpressionPartBase;
    if (index < 0 || index >= static_cast<std::int32_t>(elements_.size())) return nullptr;
    return &elements_[static_cast<std::size_t>(index)];
}

std::optional<std::string> LumethOSCBlockTables::elementKeyForActivePart(std::int32_t part,
                                                                         std::int32_t rotationActiveAxis,
                                                                         bool positionAnchorHovered) const {
    if (const Element* element = elementForActivePart(part)) {
        if (element->block->primitive != "rotate") return element->elementKey;
        static const char* const kAxisSuffixes[] = {".X", ".Y", ".Z"};
        // A rotate block answers with its lane key, not its element key, so that each axis can
        // have a key of its own.
        const std::string& lane = element->block->laneKey;
        return rotationActiveAxis >= 0 && rotationActiveAxis <= 2 ? lane + kAxisSuffixes[rotationActiveAxis] : lane;
    }
    bool isPath = false;
    const PositionController* position = positionForActivePart(part, &isPath);
    if (!position) return std::nullopt;
    return isPath || positionAnchorHovered ? position->pathLabel : position->laneKey;
}

}  // namespace vantrel
