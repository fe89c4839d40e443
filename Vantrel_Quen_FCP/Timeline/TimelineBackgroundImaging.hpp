#pragma once

#include "Vantrel_Quen_FCP/Audio/Analysis/Spectrogram.hpp"
#include "Vantrel_Quen_FCP/Audio/Engine/WaveformLoader.hpp"
#include "Vantrel_Quen_FCP/FCPXML/FCPXMLClipModel.hpp"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

namespace vantrel {

// The timeline's slow pictures, made in the background so drawing never waits: each clip's
// waveform (partial envelopes shown as they arrive), one picture of the whole spectrogram, and a
// sharper one of the visible part when the timeline is zoomed in past the whole picture's detail,
// made 120 ms after the visible part stops changing. Work that has been superseded (other clips,
// another spectrogram, a newer request) stores nothing when it ends.
//
// The waveform loads of a project of thousands of clips finish by the thousand: what they deliver
// is gathered and taken in on the main thread at most once per delivery interval, with the latest
// partial envelope of each clip, one redraw of the clips that changed and one report of the
// loading set, so the cost of opening a project grows with its clips, not with their square.
//
// Lives on the main thread and reports there; the work runs on background queues and comes back
// through the main queue, holding this object weakly.
class TimelineBackgroundImaging : public std::enable_shared_from_this<TimelineBackgroundImaging> {
public:
    // Reads a clip's envelope, passing partial ones on; blocks; may throw (no waveform then).
    using WaveformSource =
        std::function<std::vector<float>(const FCPXMLParser::AudioClip&, const WaveformLoader::UpdateCallback&)>;

    // Without a source, the process-wide waveform loader.
    static std::shared_ptr<TimelineBackgroundImaging> create(WaveformSource source = {});

    // How often at most the waveform loads' results are taken in.
    static constexpr std::chrono::milliseconds kDeliveryInterval{33};

    // Something shown changed: the view redraws.
    std::function<void()> onRedraw;
    // The waveforms of these clips changed (ascending, each once): the view redraws their boxes.
    std::function<void(const std::vector<std::int64_t>&)> onWaveformsChanged;
    // Whether any clip loads changed; called at once, for the view's pulse.
    std::function<void(bool anyLoading)> onLoadingStateChanged;
    // The owner's report of the loading set: always later, from the main queue, never from inside
    // the call that changed it; changes that come close together are reported once, as the set
    // then stands.
    std::function<void(const std::set<std::int64_t>&)> onLoadingChanged;

    // Waveforms by clip index; partial while loading.
    const std::map<std::int64_t, std::vector<float>>& waveforms() const { return waveforms_; }
    const std::set<std::int64_t>& loadingIndices() const { return loading_; }

    // After the clip list changed: when the clips' cache keys differ from the previous list's
    // (in count or anywhere), every waveform and load is dropped; then a load starts for every
    // clip that has neither.
    void reloadWaveforms(const std::vector<FCPXMLParser::AudioClip>& clips,
                         const std::vector<FCPXMLParser::AudioClip>& previousClips);

    // An RGB picture of spectrogram frames and the timeline span it covers.
    struct RasterImage {
        std::vector<std::uint8_t> pixels;  // 3 bytes per pixel, rows from the highest band down
        std::int64_t width = 0;
        std::int64_t height = 0;
        double start = 0;     // timeline seconds
        double duration = 0;  // seconds
    };
    // A new spectrogram (or none) to show: its whole picture is made in the background, the old
    // one staying until then; none clears the band at once.
    void setSpectrogram(std::shared_ptr<const Spectrogram> spectrogram);
    const std::shared_ptr<const Spectrogram>& spectrogram() const { return spectrogram_; }
    std::optional<std::string> spectrogramID() const;
    const std::optional<RasterImage>& baseImage() const { return baseImage_; }
    const std::optional<RasterImage>& detailImage() const { return detailImage_; }

    // What the visible part needs of the spectrogram's detail picture.
    struct DetailPlan {
        enum class Action { keep, drop, request } action = Action::keep;
        std::int64_t firstFrame = 0;  // [firstFrame, endFrame), aligned to 256 frames
        std::int64_t endFrame = 0;
        std::int64_t columns = 0;
        bool operator==(const DetailPlan&) const = default;
    };
    // `visibleLeft` and `visibleRight` are in points of a view `viewWidth` wide showing `duration`
    // seconds. keep: nothing to do (no spectrogram, nothing visible, or the span is empty); drop:
    // the whole picture is fine here; request: the frames around the visible ones, with half their
    // count on either side, and at most twice as many columns as the span has points.
    static DetailPlan planDetail(const Spectrogram& spectrogram, double duration, double viewWidth,
                                 double visibleLeft, double visibleRight);
    static constexpr std::chrono::milliseconds kDetailPause{120};
    static constexpr std::int64_t kMaximumColumns = 16384;

    // At each drawing pass. `visible` is the visible part of the document as (left, right) in
    // points; nothing when the view is not inside a scroll view (no detail then).
    void updateDetail(double duration, double viewWidth, std::optional<std::pair<double, double>> visible);

private:
    struct Load {
        std::atomic<bool> cancelled = false;
    };
    struct Mailbox;

    explicit TimelineBackgroundImaging(WaveformSource source);
    void startLoad(std::int64_t index, const FCPXMLParser::AudioClip& clip);
    // Takes in what the loads delivered since the last time.
    void takeDeliveries();
    void reportLoadingChanged();
    void startBaseRaster();
    void redraw();

    WaveformSource source_;
    std::map<std::int64_t, std::vector<float>> waveforms_;
    std::map<std::int64_t, std::shared_ptr<Load>> loads_;
    std::set<std::int64_t> loading_;  // the keys of loads_
    std::shared_ptr<Mailbox> mailbox_;
    bool loadingReportPending_ = false;

    std::shared_ptr<const Spectrogram> spectrogram_;
    std::optional<RasterImage> baseImage_;
    std::optional<RasterImage> detailImage_;
    std::optional<std::pair<std::int64_t, std::int64_t>> detailRequested_;
    std::stop_source baseStop_;
    std::stop_source detailStop_;
};

}  // namespace vantrel
