#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Lumeth/Plugin/OSC/LumethOSCBlockRuntime.hpp"
#include "Platform/FxPlug/FxOnScreenControl.hpp"

namespace vantrel {

// Active parts of the shader's on-screen control: what the host passes back to drawing, hit testing
// and the mouse.
inline constexpr std::int32_t kLumethOSCNoPart = 0;
inline constexpr std::int32_t kLumethOSCPositionPartBase = 1000;  // 1000 + 2i handle, 1001 + 2i path
inline constexpr std::int32_t kLumethOSCExpressionPartBase = 5000;  // 5000 + i
inline constexpr std::int32_t kLumethOSCCompareBeforePart = 9001;
inline constexpr std::int32_t kLumethOSCCompareSplitPart = 9002;
inline constexpr std::int32_t kLumethOSCCompareSelectionPart = 9003;
inline constexpr std::int32_t kLumethOSCCompareDividerPart = 9004;
inline constexpr std::int32_t kLumethOSCCompareToolbarPart = 9099;
inline constexpr std::int32_t kLumethOSCColorPickPart = 9100;

// The kit element that shows a block, by its primitive and style (compared exactly).
enum class LumethOSCElementKind { position, ring, rotation, crop, hollowRing, arc, squarePoint, point };
LumethOSCElementKind LumethOSCElementKindForBlock(std::string_view primitive, std::string_view style);

// A block's cursor name as a pointer shape: "crosshair", "pointing", "resize-h", "resize-v",
// "resize-diag"; anything else the move cursor.
FxCursor LumethOSCCursorForName(std::string_view name);

// The rotation axes of a rotate block's axes text: bit 1 x, 2 y, 4 z, any case; none gives z.
std::uint32_t LumethOSCRotationAxesMask(std::string_view axes);

// The block's template lane under its own (rack-scoped) lane key: the template itself when the keys
// agree, else a fresh copy with the key changed; nothing without a template.
std::optional<QVLane> LumethOSCScopedTemplateLane(const LumethOSCBlockRuntime& block);

// Which blocks of the shown shader the on-screen control offers, and under which active parts:
// position blocks become position controllers (parts 1000 + 2i and 1001 + 2i), every other block
// one element (part 5000 + i) of the kind LumethOSCElementKindForBlock gives. The tables are
// rebuilt only when the rack entry or the shader text changes; lane values never cause a rebuild.
// A control keeps one and rebuilds the kit elements it draws after a sync that changed them.
// One thread at a time.
class LumethOSCBlockTables {
public:
    struct Element {
        std::string elementKey;
        LumethOSCElementKind kind;
        std::shared_ptr<LumethOSCBlockRuntime> block;
    };
    struct PositionController {
        std::string laneKey;
        std::string pathLabel;  // the lane key and " Path"
        std::shared_ptr<LumethOSCBlockRuntime> block;
        bool snapDisabled = false;
        bool warped = false;  // the block maps lane values through its forward and inverse expressions
    };

    // Rebuilds from the source when the rack entry ("0" for none) or the source changed; true when
    // it did. `lanes` are the lanes the source declares.
    bool sync(std::string_view rackEntryID, std::string_view source, const std::vector<QVLane>& lanes);

    const std::vector<PositionController>& positions() const { return positions_; }
    const std::vector<Element>& elements() const { return elements_; }
    const std::vector<std::shared_ptr<LumethOSCBlockRuntime>>& allRuntimes() const { return runtimes_; }
    const std::map<std::string, QVLane>& availableLanes() const { return availableLanes_; }
    const std::string& rackEntryID() const { return rackEntryID_; }

    // The position controller a part belongs to (with whether it is the path part), or null.
    const PositionController* positionForActivePart(std::int32_t part, bool* isPath = nullptr) const;
    const Element* elementForActivePart(std::int32_t part) const;
    // The element key an option-click on a part hides: a rotation gizmo's lane key with ".X", ".Y"
    // or ".Z" for its active axis (bare for another axis), another element's key, a position
    // controller's path label for its path part or while its anchor is hovered, else its lane key.
    std::optional<std::string> elementKeyForActivePart(std::int32_t part, std::int32_t rotationActiveAxis = -1,
                                                       bool positionAnchorHovered = false) const;

private:
    std::string signature_;
    bool synced_ = false;
    std::string rackEntryID_ = "0";
    std::vector<std::shared_ptr<LumethOSCBlockRuntime>> runtimes_;
    std::vector<PositionController> positions_;
    std::vector<Element> elements_;
    std::map<std::string, QVLane> availableLanes_;
};

}  // namespace vantrel
