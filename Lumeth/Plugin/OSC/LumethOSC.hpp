#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Lumeth/Plugin/OSC/LumethOSCBlockTables.hpp"
#include "Lumeth/Plugin/OSC/LumethOSCCompare.hpp"
#include "Lumeth/Plugin/OSC/LumethOSCExpressionValues.hpp"
#include "Platform/FxPlug/FxHostAPI.hpp"
#include "Platform/FxPlug/FxOnScreenControl.hpp"
#include "VantrelKit/QVBoxOSC.hpp"
#include "VantrelKit/QVNestedWriteGuard.hpp"
#include "VantrelKit/QVOSCReveal.hpp"
#include "VantrelKit/QVOSCSpace.hpp"
#include "VantrelKit/QVPointOSC.hpp"
#include "VantrelKit/QVPositionOSC.hpp"
#include "VantrelKit/QVRingOSC.hpp"
#include "VantrelKit/QVRotationOSC.hpp"
#include "VantrelKit/QVSnapEngine.hpp"
#include "VantrelKit/QVTimeline.hpp"
#include "VantrelKit/QVToolbar.hpp"

namespace vantrel {

// The shader plug-in's on-screen control in the host viewer: the `@osc` blocks of the shader of the
// selected rack entry as kit elements (position handles with their paths, points, rings, boxes and
// rotation gizmos), the compare toolbar and split divider, and the last step of a viewer colour
// pick. It reads its own instance's timeline (parameter 9931) and writes dragged values back into
// it; a whole drag is one undo step. Main thread, like every on-screen control.
//
// Its code is kept by concern: the elements placed from the tables, compare state and writing
// values back (LumethOSC.cpp), drawing (LumethOSCDrawing.cpp), hit testing (LumethOSCHitTest.cpp),
// pointer events and drags (LumethOSCInput.cpp); the parts share LumethOSCShared.hpp.
class LumethOSC final : public FxOnScreenControl {
public:
    explicit LumethOSC(FxAPIManager& apiManager);
    ~LumethOSC() override;

    FxDrawingCoordinates drawingCoordinates() const override { return FxDrawingCoordinates::canvas; }
    void drawOSC(FxOSCDrawing& destination, std::int32_t activePart, FxTime time) override;
    std::int32_t hitTestOSC(double x, double y, FxTime time) override;
    void mouseDown(double x, double y, std::int32_t activePart, FxModifierKeys modifiers, bool& forceUpdate,
                   FxTime time) override;
    void mouseDragged(double x, double y, std::int32_t activePart, FxModifierKeys modifiers, bool& forceUpdate,
                      FxTime time) override;
    void mouseUp(double x, double y, std::int32_t activePart, FxModifierKeys modifiers, bool& forceUpdate,
                 FxTime time) override;
    void mouseMoved(double x, double y, std::int32_t activePart, FxModifierKeys modifiers, bool& forceUpdate,
                    FxTime time) override;
    // No key is handled, and none asks for a redraw.
    bool keyDown(std::uint32_t, FxModifierKeys, bool& forceUpdate, FxTime) override {
        forceUpdate = false;
        return false;
    }

    const LumethOSCBlockTables& tables() const { return tables_; }
    bool compareDividerDragging() const { return dividerDragging_; }
    bool compareBeforeMouseHeld() const { return beforeHeld_; }
    // The element key of the drag under way, empty for none.
    const std::string& expressionDragKey() const { return dragElementKey_; }
    // The rotation gizmo of an element key, for tests and the option-click key of its axis.
    const QVRotationOSC* rotationForKey(const std::string& key) const;
    // How the ring or box of an element key was told it shows at the last hit test.
    QVOSCVisibilityHint visibilityHintForKey(const std::string& key) const;

private:
    struct Elements;

    QVOSCSpace space() const;
    double fractionAtTime(FxTime time);
    const QVTimeline* timeline();
    void syncControllers();
    std::vector<double> laneValues(const LumethOSCBlockRuntime& block, double fraction) const;
    LumethOSCBound valueForBlock(const LumethOSCBlockRuntime& block, double fraction) const;
    LumethOSCVisibility visibility(const LumethOSCBlockRuntime& block, double fraction) const;
    FxOSCPoint handleCanvas(const LumethOSCBlockRuntime& block, double fraction) const;
    void placeElement(const LumethOSCBlockTables::Element& element, double fraction);
    void placePosition(const LumethOSCBlockTables::PositionController& controller, double fraction);
    std::vector<LumethOSCPoint> snapTargets(const std::string& excludingBinds, double fraction) const;
    bool writeValue(const LumethOSCBound& value, const LumethOSCBlockRuntime& block, FxTime time);
    void writeLaneValues(std::vector<double> values, const LumethOSCBlockRuntime& block, FxTime time);
    void setCursor(FxCursor cursor);
    void setToolTip(const std::string& text);
    bool masterVisible() const;
    std::int32_t hitTestParts(double x, double y, FxTime time, std::string& toolTip);
    std::int32_t hitTestElements(double x, double y, FxTime time);
    void reportGuideDraw(const FxOnScreenControlAPI& onScreen, const QVOSCSpace& space);
    void reportGuideHit(double x, double y);
    void beginDragUndo();
    void endDragUndo();

    void drawCompare(FxOSCDrawing& destination, bool isGenerator);
    std::optional<LumethCanvasCorners> corners() const;
    bool compareFlag(const char* name) const;
    double currentSplitFraction() const;
    void setCompareFlag(const char* name, bool on);
    void setDividerFromX(double x);
    void compareChanged();

    bool startDrag(double x, double y, std::int32_t part, FxModifierKeys modifiers, FxTime time);
    bool dragStep(double x, double y, FxModifierKeys modifiers, FxTime time);
    void endDrag();
    bool toggleHidden(std::int32_t part);

    FxAPIManager& api_;
    LumethOSCBlockTables tables_;
    std::unique_ptr<Elements> elements_;
    std::string timelineJSON_;
    std::optional<QVTimeline> timeline_;
    std::string source_;
    std::vector<QVLane> lanes_;
    std::string lanesSignature_;
    std::int32_t hoveredRotationAxis_ = -1;
    bool optionReveal_ = false;
    bool pointCursorSet_ = false;
    bool dividerDragging_ = false;
    bool beforeHeld_ = false;
    bool undoGroupOpen_ = false;

    // The drag under way.
    std::string dragElementKey_;
    std::optional<std::size_t> dragPosition_;
    LumethOSCBound pressBound_{};
    LumethOSCPoint pressOffset_{};
    std::int32_t boxHitPart_ = 0;
    std::int32_t boxDragPart_ = 0;
    FxOSCPoint boxDragEffective_{};
    FxOSCPoint boxDragLast_{};
    QVSnapEngine snap_;
    bool snapActive_ = false;
    QVNestedWriteGuard writeGuard_;

    std::unique_ptr<QVToolbar> toolbar_;
    std::string toolbarSignature_;
};

}  // namespace vantrel
