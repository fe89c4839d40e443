#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/FxPlug/FxOnScreenControl.hpp"
#include "VantrelKit/QVHelpContent.hpp"
#include "VantrelKit/QVOSCGuideBridge.hpp"
#include "VantrelKit/QVTimeline.hpp"

namespace vantrel {

// How a tour drives a point in the host viewer: the plug-in says where the point is, how a screen
// point becomes a value, how a value is written and when it is on target. Empty callbacks fall
// back to the tour's own answers (QVTimingGuideRun). Main thread.
struct QVOSCGuideStrategy {
    std::function<FxOSCPoint()> currentValue;
    std::function<void(FxOSCPoint)> setLiveValue;
    std::function<FxOSCPoint(double screenX, double screenY)> valueForScreenPoint;
    std::function<void(FxOSCPoint)> applyValue;
    std::function<bool(FxOSCPoint)> valueOnTarget;
    std::function<FxOSCPoint(FxOSCPoint)> snapValue;
    std::function<FxCursor(double screenX, double screenY)> cursorForScreenPoint;
    // The step that asks for the target waits until the value is on it.
    bool requireTargetHit = false;
};

// What a plug-in tells the kit's timing tours about its controls. Labels are lane keys; points are
// object fractions (0..1).
struct QVTimingGuideConfig {
    std::string primaryLabel = "Position";
    std::string primaryDisplayLabel;  // shown in the texts; the label when empty
    std::size_t primaryComponentCount = 2;
    int primaryValueType = kQVValueTypePosition;
    std::string primaryCategory;
    std::vector<double> primarySeedValues{0.5, 0.5};
    std::vector<double> primaryTargetValues{0.7, 0.35};
    std::vector<double> keyposeTargetValues{0.3, 0.62};
    std::vector<std::string> oscKeepLabels;
    std::string secondaryLabel;
    std::string secondaryDisplayLabel;
    int secondaryValueType = kQVValueTypeNumber;
    std::string secondaryCategory;
    std::vector<double> secondarySeedValues;
    std::string oscDisableLabel;
    std::vector<std::array<double, 2>> miniViewerSeedValues;
    std::function<QVScreenRect()> viewerScreenRect;
    std::function<QVOSCGuideBridge*()> oscGuideBridge;
    std::function<std::shared_ptr<QVOSCGuideStrategy>()> oscGuideStrategy;

    const std::string& primaryName() const { return primaryDisplayLabel.empty() ? primaryLabel : primaryDisplayLabel; }
};

// What a tour sees of the inspector when it checks a step.
struct QVTimingGuideContext {
    const QVTimeline* timeline = nullptr;
    double editFraction = 0;
    int activeTab = 0;  // 0 Basic, 1 Advanced
};

// The kit's tours of keyframe timing.
enum class QVTimingGuideKind { basicTiming, advancedTiming, miniViewer, onScreenControl };

// One run of a tour: its steps, which one is current, and when each is done. The run seeds the
// timeline with the configuration's values when it starts (seedTimeline) and hands the saved one
// back when it ends, so the user's work is as it was. A step completes when its check passes on a
// context (evaluate), or when the user moves on (advance). Main thread.
class QVTimingGuideRun {
public:
    struct Step {
        using Check = std::function<bool(const QVTimingGuideContext&)>;
        Step(std::string title, std::string text, std::string spotlight, Check isDone = nullptr,
             std::vector<double> target = {})
            : title(std::move(title)), text(std::move(text)), spotlight(std::move(spotlight)),
              isDone(std::move(isDone)), target(std::move(target)) {}
        std::string title;
        std::string text;
        std::string spotlight;  // what to point at: "lanes", "tabs", "advanced", "miniViewer", "viewer", "playhead"
        Check isDone;  // none: the user moves on
        std::vector<double> target;  // where the step asks the primary control to go; empty for none
    };

    QVTimingGuideRun(QVTimingGuideKind kind, QVTimingGuideConfig config);

    QVTimingGuideKind kind() const { return kind_; }
    const QVTimingGuideConfig& config() const { return config_; }
    const std::vector<Step>& steps() const { return steps_; }
    std::size_t currentStepIndex() const { return current_; }
    const Step* currentStep() const { return finished() ? nullptr : &steps_[current_]; }
    bool finished() const { return current_ >= steps_.size(); }
    bool completed() const { return completed_; }
    // The strategy the on-screen-control tour drives, made once from the configuration.
    QVOSCGuideStrategy* strategy() const { return strategy_.get(); }

    // The timeline to show while the tour runs: `user`'s lanes with the primary (and secondary)
    // lane holding its seed values in one keypose at the start, added when missing. `user` is kept
    // for restoredTimeline().
    QVTimeline seedTimeline(const QVTimeline& user);
    const QVTimeline& restoredTimeline() const { return saved_; }

    // Moves past every step whose check passes, in order; true when the step changed.
    bool evaluate(const QVTimingGuideContext& context);
    // The user pressed Next on a step (or on one whose check cannot tell).
    void advance();
    // The user left the tour.
    void cancel() { current_ = steps_.size(); }

    // The primary lane's values at the fraction in the timeline; empty without that lane.
    std::vector<double> primaryValues(const QVTimeline& timeline, double fraction) const;
    // Whether values lie within kTargetTolerance of target (first two components).
    static bool onTarget(const std::vector<double>& values, const std::vector<double>& target);
    static constexpr double kTargetTolerance = 0.04;

private:
    QVTimingGuideKind kind_;
    QVTimingGuideConfig config_;
    std::vector<Step> steps_;
    std::size_t current_ = 0;
    bool completed_ = false;
    QVTimeline saved_;
    std::shared_ptr<QVOSCGuideStrategy> strategy_;
};

// The guide bridge's object point for a screen point in the host viewer (objectPointForScreenPoint);
// (0.5, 0.5) without a bridge or valid geometry.
FxOSCPoint QVGuideValueForScreenPoint(const QVOSCGuideBridge* bridge, double screenX, double screenY);

// The kit's timing tours as help-panel guides. Each starts the tour of its kind on the inspector
// the provider returns (nothing when it returns none) and is enabled while `enabled` says so.
// `start` receives the inspector and the kind.
template <typename Inspector>
std::vector<QVHelpGuide> QVStandardTimingHelpGuides(std::function<Inspector*()> inspectorProvider,
                                                    std::function<bool()> enabled,
                                                    std::function<void(Inspector&, QVTimingGuideKind)> start);

// Titles and subtitles of the standard tours, in QVTimingGuideKind order.
struct QVTimingGuideTitle {
    QVTimingGuideKind kind;
    const char* identifier;
    const char* title;
    const char* subtitle;
};
inline constexpr QVTimingGuideTitle kQVTimingGuideTitles[] = {
    {QVTimingGuideKind::basicTiming, "qv.timing.basic", "Keyframe Timing", "Move a point, then set where it ends"},
    {QVTimingGuideKind::advancedTiming, "qv.timing.advanced", "Curves and Holds",
     "Shape how a value travels between keyposes"},
    {QVTimingGuideKind::miniViewer, "qv.timing.miniViewer", "The Mini Viewer", "Drag handles in the inspector's preview"},
    {QVTimingGuideKind::onScreenControl, "qv.timing.osc", "On-Screen Controls", "Drag the point in the viewer"},
};
inline constexpr const char* kQVGuidesDisabledSubtitle =
    "Guides are disabled. Select the effect on a clip and move the pointer over the viewer to enable them.";

template <typename Inspector>
std::vector<QVHelpGuide> QVStandardTimingHelpGuides(std::function<Inspector*()> inspectorProvider,
                                                    std::function<bool()> enabled,
                                                    std::function<void(Inspector&, QVTimingGuideKind)> start) {
    std::vector<QVHelpGuide> guides;
    for (const auto& title : kQVTimingGuideTitles) {
        QVHelpGuide guide = QVHelpGuide::guideWithTitle(title.title, title.subtitle, [=, kind = title.kind] {
            if (Inspector* inspector = inspectorProvider ? inspectorProvider() : nullptr) start(*inspector, kind);
        });
        guide.setIdentifier(title.identifier);
        guide.setEnabledProvider(enabled);
        guide.setDisabledSubtitle(kQVGuidesDisabledSubtitle);
        guides.push_back(std::move(guide));
    }
    return guides;
}

}  // namespace vantrel
