#pragma once

#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Lumeth/Plugin/Grading/LumethGradingDeclarations.hpp"
#include "Lumeth/Plugin/Grading/LumethPuckMapping.hpp"

namespace vantrel {

// One puck as a circle view draws it.
struct LumethSurfacePuck {
    std::string name;
    std::string textGlyph;  // a short text drawn in the puck; none when empty
    LumethPuckPoint position;
    double trackRadius = 0;  // above 0: the puck is held on the circle of this radius
};

// One ring of the grading panel: a hue wheel, a grey ring or a neutral disc with its pucks.
// Positions are normalised: origin at the centre, x to the right, y up, radius 1 at half the
// circle's width less 13 points, always inside the unit disc. A press inside the circle takes the
// nearest puck and drags it (a puck on a track turns, keeping the bearing it was grabbed at; any
// other follows the pointer less the grab offset, a coordinate whose axis is not live held at 0);
// a double click puts the nearest puck back at the centre. Nothing moves while neither axis is
// live. Main thread.
class LumethSurfaceCircleView : public QWidget {
public:
    static constexpr double kRimInset = 13;

    explicit LumethSurfaceCircleView(QWidget* parent = nullptr);

    void setRing(LumethRingKind ring);
    LumethRingKind ring() const { return ring_; }
    void setXAxisLabels(std::optional<std::pair<QString, QString>> labels);
    void setYAxisLabels(std::optional<std::pair<QString, QString>> labels);
    void setPucks(std::vector<LumethSurfacePuck> pucks);
    const std::vector<LumethSurfacePuck>& pucks() const { return pucks_; }
    std::size_t activePuck() const { return activePuck_; }
    void setActivePuck(std::size_t index);
    bool polarAxes = false;
    bool xAxisLive = true;
    bool yAxisLive = true;
    // Stops a drag without calling any block.
    void cancelDrag();
    bool dragging() const { return dragging_; }

    std::function<void(std::size_t)> onDragBegan;
    std::function<void(std::size_t, LumethPuckPoint)> onPuckMovedTo;
    std::function<void(std::size_t)> onDragEnded;
    std::function<void(std::size_t)> onResetToCentre;

    // The widget point of a normalised position, and back.
    QPointF pointForPosition(LumethPuckPoint position) const;
    LumethPuckPoint positionForPoint(QPointF point) const;
    // Where a puck is drawn: on its track, or at its position with dead axes at 0.
    LumethPuckPoint drawnPosition(const LumethSurfacePuck& puck) const;

    QSize sizeHint() const override { return {180, 180}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    double travelRadius() const;
    std::optional<std::size_t> nearestPuck(LumethPuckPoint position) const;

    LumethRingKind ring_ = LumethRingKind::none;
    std::optional<std::pair<QString, QString>> xLabels_, yLabels_;
    std::vector<LumethSurfacePuck> pucks_;
    std::size_t activePuck_ = 0;
    bool dragging_ = false;
    LumethPuckPoint grabOffset_;
    double grabBearing_ = 0;
};

}  // namespace vantrel
