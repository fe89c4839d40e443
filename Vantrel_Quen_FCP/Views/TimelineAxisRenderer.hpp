#pragma once

#include "Vantrel_Quen_FCP/FCPXML/FCPXMLClipModel.hpp"
#include "Vantrel_Quen_FCP/Timeline/TimelineAxisLayout.hpp"

#include <QColor>
#include <QImage>
#include <QRectF>

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QPainter;

namespace vantrel {

// A span of the project timeline where captions overlap, in seconds.
struct TimelineOverlapRegion {
    double start = 0;
    double end = 0;
    bool operator==(const TimelineOverlapRegion&) const = default;
};

// One drawing pass of the clip timeline: the time axis with its ticks and labels, the clips as
// rounded boxes on lanes (coloured by role, glowing when hovered, with waveform or loading bars,
// play controls, name and role label), the spectrogram band and the overlap hatch. Built afresh
// by the document view for every pass from its state; it keeps nothing between passes and starts
// no work.
// Main thread.
struct TimelineAxisRenderer {
    QRectF bounds;
    double duration = 0;
    const std::vector<FCPXMLParser::AudioClip>* clips = nullptr;
    std::set<std::int64_t> selectedClips;
    std::optional<std::set<std::int64_t>> visibleIndices;
    std::set<std::int64_t> dimmedIndices;
    std::vector<TimelineOverlapRegion> overlapRegions;
    bool showWaveforms = true;
    std::optional<std::int64_t> hoveredClipIndex;
    std::optional<std::int64_t> glowClipIndex;
    double pulsePhase = 0;
    const std::map<std::int64_t, std::vector<float>>* waveforms = nullptr;
    const std::set<std::int64_t>* loadingIndices = nullptr;
    bool hasAudioPlayer = false;
    std::optional<std::int64_t> playingIndex;
    std::function<std::string(double)> labelForTime;
    bool skipWaveforms = false;
    bool showSpectrogramLane = false;
    QImage spectrogramImage;
    QImage spectrogramDetailImage;
    double spectrogramDetailStart = 0;
    double spectrogramDetailDuration = 0;
    bool spectrogramLoading = false;
    double spectrogramStart = 0;
    double spectrogramDuration = 0;
    bool showRoleLabels = false;
    // Only what meets it is drawn: a pass that redraws one clip costs that clip, not the timeline.
    std::optional<QRectF> dirtyRect;

    // Draws the pass and gives back the boxes of all clips, drawn or outside the dirty rectangle,
    // in clip index order. A pass with no duration draws nothing and leaves no boxes, so no click
    // can select a clip that is not drawn.
    void draw(QPainter& painter, std::vector<TimelineClipRect>& clipRects) const;

    // The colour of a role, the same wherever the extension shows roles.
    static QColor roleColor(const std::optional<std::string>& role);
    // A clip box's colour: the secondary label colour when dimmed, else its role colour, lighter
    // for a compound clip.
    static QColor clipColor(const FCPXMLParser::AudioClip& clip, bool dimmed);

private:
    struct ClipDrawState;
    // How a box narrower than a point is drawn; boxes that look alike may be drawn as one.
    struct SliverLook {
        double top = 0;
        double height = 0;
        QRgb colour = 0;
        bool dimmed = false;
        bool selected = false;
        bool loading = false;
        bool operator==(const SliverLook&) const = default;
    };
    // Nothing for a box that is drawn on its own.
    std::optional<SliverLook> sliverLook(const ClipDrawState& state) const;
    void drawAxis(QPainter& painter, double pps) const;
    void drawClip(QPainter& painter, const ClipDrawState& state) const;
    void drawLoadingBars(QPainter& painter, const TimelineRect& area) const;
    // clipColor, remembered across the clips of one pass.
    QColor passClipColor(const FCPXMLParser::AudioClip& clip, bool dimmed) const;

    mutable std::optional<std::optional<std::string>> lastColouredRole_;
    mutable bool lastColouredCompound_ = false;
    mutable QColor lastColour_;
    void drawSpectrogramBand(QPainter& painter, double pps) const;
    void drawOverlapHatch(QPainter& painter, double pps) const;
};

}  // namespace vantrel
