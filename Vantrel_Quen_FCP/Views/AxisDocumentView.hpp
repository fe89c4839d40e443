#pragma once

#include "Vantrel_Quen_FCP/Timeline/TimelineAxisLayout.hpp"
#include "Vantrel_Quen_FCP/Timeline/TimelineBackgroundImaging.hpp"
#include "Vantrel_Quen_FCP/Timeline/TimelineSelectionDrag.hpp"
#include "Vantrel_Quen_FCP/Views/TimelineAxisRenderer.hpp"

#include <QImage>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace vantrel {

class AudioPlayer;

// The drawing surface of the clip timeline, inside the timeline's horizontal scroll area: it
// draws itself through TimelineAxisRenderer, keeps the clip boxes of its last pass for hit
// testing, pulses hovered and loading clips 30 times a second, turns presses and drags into
// selection requests (it never changes the selection itself: the owner writes it and sends it
// back), and reports pinches as zoom requests. Its waveforms and spectrogram pictures come from
// TimelineBackgroundImaging. Main thread.
class AxisDocumentView : public QWidget {
public:
    explicit AxisDocumentView(QWidget* parent = nullptr,
                              std::shared_ptr<TimelineBackgroundImaging> imaging = TimelineBackgroundImaging::create());
    ~AxisDocumentView() override;

    // The most recently made document view, which takes the space bar after a click elsewhere.
    static AxisDocumentView* active();
    static void setActive(AxisDocumentView* view);

    // Inputs, set by the timeline view.
    double duration = 0;
    std::vector<FCPXMLParser::AudioClip> clips;
    std::set<std::int64_t> selectedClips;
    std::optional<std::set<std::int64_t>> visibleIndices;
    std::set<std::int64_t> dimmedIndices;
    std::vector<TimelineOverlapRegion> overlapRegions;
    bool showWaveforms = true;
    bool showRoleLabels = false;
    bool showSpectrogramLane = false;
    bool spectrogramLoading = false;
    std::function<std::string(double)> labelForTime;
    // The clip player behind the play buttons, the scrub strips and the space bar; none offers no
    // play controls. Follows its playing clip and playhead.
    void setAudioPlayer(std::shared_ptr<AudioPlayer> player);
    const std::shared_ptr<AudioPlayer>& audioPlayer() const { return player_; }
    // The playhead marks over the playing clip's scrub track.
    QWidget* progressFill() const { return progressFill_; }
    QWidget* progressKnob() const { return progressKnob_; }

    // True while the view lies inside a scroll area, which is what makes detail pictures worth it.
    bool insideScrollView = false;

    // Reports to the owner.
    std::function<void(std::int64_t index, bool selected)> onSetClipSelected;
    std::function<void(std::int64_t index)> onClickDimmed;
    std::function<void(double factor, double x)> onMagnify;

    // The clip hovered elsewhere (a transcript row): it pulses and every other clip shows only its
    // box. Starts or stops the pulse.
    void setHoveredClipIndex(std::optional<std::int64_t> index);
    std::optional<std::int64_t> hoveredClipIndex() const { return hoveredClipIndex_; }
    std::optional<std::int64_t> localHoveredIndex() const { return localHoveredIndex_; }

    // The owner's report of the clips whose waveforms load; always called later, from the main
    // queue.
    void setOnLoadingChanged(std::function<void(const std::set<std::int64_t>&)> callback);
    // After `clips` was replaced: keeps the waveforms when the clips' cache keys are unchanged,
    // else loads them again.
    void reloadWaveforms(const std::vector<FCPXMLParser::AudioClip>& previousClips);
    void setSpectrogram(std::shared_ptr<const Spectrogram> spectrogram);
    std::optional<std::string> spectrogramID() const { return imaging_->spectrogramID(); }
    TimelineBackgroundImaging& imaging() { return *imaging_; }

    const std::vector<TimelineClipRect>& cachedClipRects() const { return cachedClipRects_; }
    bool isPulsing() const { return pulseTimer_.isActive(); }
    double pulsePhase() const { return pulsePhase_; }

    void startPulse();
    void stopPulseIfIdle();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;

private:
    // Repaints the boxes of these clips (ascending indices) as the last pass placed them.
    void redrawClips(const std::vector<std::int64_t>& indices);
    void hover(const QPointF& point);
    void refreshImages();
    void updateProgressMarks();
    std::optional<TimelineRect> rectOf(std::int64_t index) const;

    std::shared_ptr<TimelineBackgroundImaging> imaging_;
    std::optional<std::int64_t> hoveredClipIndex_;
    std::optional<std::int64_t> localHoveredIndex_;
    std::vector<TimelineClipRect> cachedClipRects_;
    TimelineSelectionDrag drag_;
    std::shared_ptr<AudioPlayer> player_;
    std::vector<std::shared_ptr<void>> playerSubscriptions_;
    std::optional<std::int64_t> scrubbingClipIndex_;
    QWidget* progressFill_;
    QWidget* progressKnob_;
    QTimer pulseTimer_;
    double pulsePhase_ = 0;
    // The pictures as images, remade only when the imaging has new ones.
    const TimelineBackgroundImaging::RasterImage* shownBase_ = nullptr;
    const TimelineBackgroundImaging::RasterImage* shownDetail_ = nullptr;
    QImage baseImage_;
    QImage detailImage_;
};

}  // namespace vantrel
