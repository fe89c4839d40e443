#pragma once

#include <QColor>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Lumeth/Plugin/Inspector/GradingPanel/LumethSurfaceGeometry.hpp"

namespace vantrel {

// The colour-grading panel's circular control: a ring that tells what the axes mean (plain, a tone
// ring white at the top and black at the bottom, or a hue ring of gamut-edge colours), a travel disc
// with axis lines or polar guides, the pucks the user drags, and from the scope readings a chroma
// cloud with the colour-cast cross (hue ring) or a tone cloud (tone ring).
//
// A press inside the ring grabs the nearest puck within 12 points (or the active one, which then
// jumps to the pointer on the first move); a drag moves it, clamped to the disc and to the live
// axes, or round its track; a double click sends it back to the centre. The view reports gestures
// through its callbacks and decides nothing else. Main thread.
class LumethSurfaceCircleView : public QWidget {
public:
    explicit LumethSurfaceCircleView(QWidget* parent = nullptr);

    // An empty list becomes one default puck. During a drag the dragged puck keeps its position.
    void setPucks(LumethSurfacePucks pucks);
    const LumethSurfacePucks& pucks() const { return pucks_; }
    // A hue ring draws the chroma cloud and the cast cross, a light (tone) ring the tone cloud.
    void setRing(LumethRingKind ring);
    LumethRingKind ring() const { return ring_; }
    void setPolarAxes(bool polar);
    void setChromaCast(std::array<double, 2> cast);
    void setCastAvailable(bool available);
    // Stored only; the panel redraws after setting them.
    void setXAxisLive(bool live) { xAxisLive_ = live; }
    void setYAxisLive(bool live) { yAxisLive_ = live; }
    bool xAxisLive() const { return xAxisLive_; }
    bool yAxisLive() const { return yAxisLive_; }
    bool polarAxes() const { return polarAxes_; }
    bool castAvailable() const { return castAvailable_; }
    std::array<double, 2> chromaCast() const { return chromaCast_; }
    void setActivePuck(std::size_t index) { activePuck_ = index; }
    std::size_t activePuck() const { return activePuck_; }
    void setXAxisLabels(std::vector<std::string> labels) { xAxisLabels_ = std::move(labels); }
    void setYAxisLabels(std::vector<std::string> labels) { yAxisLabels_ = std::move(labels); }

    // A chroma histogram (angle × radius bins) and the visible region's; one that does not fit its
    // bin counts clears the cloud, a region of another size is dropped.
    void applyChromaCloud(const std::vector<double>& bins, const std::optional<std::vector<double>>& region,
                          std::uint64_t angleBins, std::uint64_t radiusBins);
    void applyToneCloud(const std::optional<std::vector<double>>& bins, const std::optional<std::vector<double>>& region);
    double chromaPeak() const { return chromaPeak_; }
    double chromaRegionPeak() const { return chromaRegionPeak_; }
    bool hasChromaRegion() const { return chromaRegionBins_.has_value(); }
    double tonePeak() const { return tonePeak_; }

    // Ends a running drag without reporting it.
    void cancelDrag();
    bool dragging() const { return dragging_; }

    // Where the surface lies in the view now, labels taken into account.
    LumethSurfaceGeometry geometry() const;
    // The view point of a normalised surface point.
    QPointF pointForPosition(LumethPuckPoint position) const;

    std::function<void(std::size_t puck)> onDragBegan;
    std::function<void(std::size_t puck, LumethPuckPoint position)> onPuckMovedTo;
    std::function<void(std::size_t puck)> onDragEnded;
    std::function<void(std::size_t puck)> onResetToCentre;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void press(QPointF point, bool doubleClick);
    void dragTick(QPointF point);
    void endDrag();
    QColor ringColour(int segment);
    const std::vector<QColor>& cloudColours();
    void drawChromaCloud(class QPainter& painter, const LumethSurfaceGeometry& g, const std::vector<double>& bins,
                         double peak, double alphaScale);
    void drawToneCloud(QPainter& painter, const LumethSurfaceGeometry& g, const std::vector<double>& bins, double peak,
                       double alphaScale);
    void drawAxisLabels(QPainter& painter, const LumethSurfaceGeometry& g);
    void drawPuck(QPainter& painter, const LumethSurfacePuck& puck, bool active, bool pinned, QPointF centre);

    LumethSurfacePucks pucks_;
    LumethRingKind ring_ = LumethRingKind::none;
    bool polarAxes_ = false;
    bool xAxisLive_ = true;
    bool yAxisLive_ = true;
    bool castAvailable_ = false;
    std::array<double, 2> chromaCast_{0, 0};
    std::size_t activePuck_ = 0;
    std::vector<std::string> xAxisLabels_, yAxisLabels_;

    std::vector<double> chromaBins_;
    std::uint64_t chromaAngleBins_ = 0, chromaRadiusBins_ = 0;
    double chromaPeak_ = 0;
    std::optional<std::vector<double>> chromaRegionBins_;
    double chromaRegionPeak_ = 0;
    std::vector<double> toneBins_;
    double tonePeak_ = 0;
    std::optional<std::vector<double>> toneRegionBins_;
    double toneRegionPeak_ = 0;

    bool dragging_ = false;
    std::size_t dragIndex_ = 0;
    LumethPuckPoint grabOffset_;
    double grabBearing_ = 0;

    std::vector<QColor> ringColours_;
    std::vector<QColor> cloudColours_;
    std::uint64_t cloudAngleBins_ = 0, cloudRadiusBins_ = 0;
};

}  // namespace vantrel
