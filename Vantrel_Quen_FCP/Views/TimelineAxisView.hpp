#pragma once

#include "Vantrel_Quen_FCP/FCPXML/FCPXMLClipModel.hpp"
#include "Vantrel_Quen_FCP/Views/TimelineAxisRenderer.hpp"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

class QScrollArea;

namespace vantrel {

class AudioPlayer;
class AxisDocumentView;
struct Spectrogram;

// The project's clips on a time axis, as the Setup stage, the Edit stage and the analysis tab show
// them: a horizontally scrolling document (6 points in from either side) that draws the clips,
// waveforms and spectrogram, selects clips by click and drag, and zooms from 1 to 500 times with a
// pinch (or Control and the wheel), keeping the time under the pointer in place. The owner sets
// the inputs with `update` whenever they change; unchanged inputs cost no redraw. Main thread.
class TimelineAxisView : public QWidget {
public:
    struct Inputs {
        double duration = 0;
        std::vector<FCPXMLParser::AudioClip> clips;
        std::set<std::int64_t> selectedClips;
        std::optional<std::set<std::int64_t>> visibleIndices;
        std::set<std::int64_t> dimmedIndices;
        std::vector<TimelineOverlapRegion> overlapRegions;
        bool showWaveforms = true;
        bool showRoleLabels = false;
        bool showSpectrogramLane = false;
        std::shared_ptr<const Spectrogram> spectrogram;
        bool spectrogramLoading = false;
        std::optional<std::int64_t> hoveredClipIndex;  // only read
        std::shared_ptr<AudioPlayer> audioPlayer;      // none: no play controls
    };

    explicit TimelineAxisView(double initialZoom = 1.0, QWidget* parent = nullptr);

    // The selection: each click or drag step inserts (true) or removes (false) one index.
    std::function<void(std::int64_t index, bool selected)> onSetClipSelected;
    std::function<void(std::int64_t index)> onClickDimmed;
    // The clips whose waveforms are loading, reported later from the main queue after each change.
    std::function<void(const std::set<std::int64_t>&)> onLoadingChanged;

    void update(const Inputs& inputs);

    double zoom() const { return zoom_; }
    // A pinch by `factor` at `anchorX` in document coordinates.
    void applyMagnification(double factor, double anchorX);

    AxisDocumentView* documentView() const { return document_; }
    QScrollArea* scrollArea() const { return scroll_; }
    // The time label of the axis: hours, minutes and seconds of the whole seconds.
    static std::string labelForTime(double seconds);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyFrame();

    QScrollArea* scroll_;
    AxisDocumentView* document_;
    double zoom_;
    double availableWidth_ = 0;
    double availableHeight_ = 0;
};

}  // namespace vantrel
