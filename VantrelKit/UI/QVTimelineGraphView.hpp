#pragma once

#include <QWidget>

#include <optional>
#include <string>

class QComboBox;

namespace vantrel {

class QVTimelineCurveView;
class QVTimelineLanesView;

// The inspector's Advanced tab: the graph of one lane (QVTimelineCurveView) over the lanes view's
// graph model. Once a plug-in feeds a graph timeline of several layers, a menu of the layer titles
// and a menu of that layer's lanes pick the lane to plot; the menus follow the lanes view's active
// layer, keeping the lane of the same label. Main thread.
class QVTimelineGraphView : public QWidget {
public:
    explicit QVTimelineGraphView(QVTimelineLanesView& lanes, QWidget* parent = nullptr);

    QVTimelineCurveView* curveView() const { return curve_; }
    QComboBox* layerMenu() const { return layerMenu_; }
    QComboBox* laneMenu() const { return laneMenu_; }
    // The lanes view's graph changed: the menus and the plotted lane follow it.
    void reload();

private:
    void fillLaneMenu();
    void plotLaneAt(int menuIndex);

    QVTimelineLanesView& lanes_;
    QWidget* menus_ = nullptr;
    QComboBox* layerMenu_ = nullptr;
    QComboBox* laneMenu_ = nullptr;
    QVTimelineCurveView* curve_ = nullptr;
    std::string pickedTitle_;
    std::string pickedLaneKey_;
    std::string pickedLaneLabel_;
    std::optional<std::string> followedLayerKey_;
    bool filling_ = false;
};

}  // namespace vantrel
