#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Lumeth/Plugin/Grading/LumethGradingDeclarations.hpp"
#include "Lumeth/Plugin/Grading/LumethPuckMapping.hpp"

class QLabel;

namespace vantrel {

class LumethSurfaceCircleView;
class QVTimelineLanesView;

// The colour-grading panel of the shader inspector: one circle per ring of the selected entry's
// colour surface (one or two), with the pucks the shader declares placed from the lanes' values
// at the playhead. Dragging a puck writes every lane it drives on each move, all inside one write
// group (onDragBegin, the timelines through onTimelineMutated, onDragEnd); a double click puts the
// puck's lanes back to their defaults as one group. The controller keeps no model of the shader:
// it reads the declarations again from the entry's source whenever it needs them, and it never
// changes the lanes view's timeline in place. Main thread.
class LumethColorPanelController {
public:
    explicit LumethColorPanelController(QVTimelineLanesView* lanesView);
    ~LumethColorPanelController();
    LumethColorPanelController(const LumethColorPanelController&) = delete;
    LumethColorPanelController& operator=(const LumethColorPanelController&) = delete;

    // The panel widget, owned by the widget it is placed in (by the controller until then).
    QWidget* panel() const { return panel_.data(); }
    LumethSurfaceCircleView* circle(std::size_t ring) const;

    bool surfaceEnabled() const { return surfaceEnabled_; }
    std::function<void(bool)> onSurfaceAvailabilityChanged;
    bool isUserVisible() const { return userVisible_; }
    void setUserVisible(bool visible);
    const std::string& selectedRackEntryID() const { return selectedRackEntryID_; }
    void setSelectedRackEntryID(std::string entryID);
    // A puck drag or a write group is open.
    bool gestureInFlight() const { return dragActive_ || writeGroupOpen_; }

    std::function<void(const QVTimeline&)> onTimelineMutated;
    std::function<void()> onDragBegin;
    std::function<void()> onDragEnd;

    // The lanes view shows another timeline (an undo, a code commit): re-read and re-place.
    void timelineDidChange();
    // Places every puck from the lanes' values at the playhead.
    void refreshPucks();
    // Ends a drag under way (the window lost focus, the panel closes).
    void endPuckDrag();
    void invalidate();

    // The entry's shader source in the current timeline (the built-in default without one).
    std::string entrySource() const;
    double editFraction() const;

private:
    const QVTimeline* currentTimeline() const;
    std::optional<QVTimeline> registry() const;
    LumethPuckMapContext contextFor(std::size_t ring, std::size_t puck, const LumethGradingDeclarations& declarations,
                                    const LumethGradingDeclarations::Responses& responses) const;
    void resolveRings();
    void pushSurfaceSpec();
    void beginWriteGroup();
    void endWriteGroup();
    void puckDragBegan(std::size_t ring, std::size_t puck);
    void puckMoved(std::size_t ring, std::size_t puck, LumethPuckPoint position);
    void recentre(std::size_t ring, std::size_t puck);
    void publish(const QVTimeline& timeline);

    QVTimelineLanesView* lanesView_;
    // The panel may go with the window it was placed in before the controller goes.
    QPointer<QWidget> panel_;
    QLabel* hint_ = nullptr;
    std::vector<QPointer<LumethSurfaceCircleView>> circles_;
    std::vector<LumethRingKind> ringKinds_;
    std::string lastSpecSource_;
    bool surfaceEnabled_ = false;
    bool userVisible_ = true;
    std::string selectedRackEntryID_ = "0";
    bool dragActive_ = false;
    bool writeGroupOpen_ = false;
    LumethLaneValues dragStartValues_;
    LumethLaneValues liveDragValues_;
    bool invalidated_ = false;
};

}  // namespace vantrel
