// A project dropped from the editing host: the drop's data is read as the drop area reads it,
// loaded into the tool model as a drop loads it, and its clips are laid out on the timeline as the
// Setup tab and the analysis tab draw them.

#include "Vantrel_Quen_FCP/Captions/Framerate.hpp"
#include "Vantrel_Quen_FCP/Model/AudioModel.hpp"
#include "Vantrel_Quen_FCP/Model/FCPXMLDrop.hpp"
#include "Vantrel_Quen_FCP/Model/ProjectImport.hpp"
#include "Vantrel_Quen_FCP/Timeline/TimelineAxisLayout.hpp"
#include "fuzz/FuzzSupport.hpp"

#include <algorithm>

namespace {

void layOutTimeline(const vantrel::AudioModel& model) {
    namespace Layout = vantrel::TimelineAxisLayout;
    const auto& clips = model.allAudioClips.get();
    double duration = model.projectFormat.get() ? model.projectFormat.get()->sequenceDuration : 0.0;
    for (const auto& clip : clips) {
        duration = std::max(duration, clip.end);
        (void)clip.cacheKey();
    }
    if (model.projectFormat.get()) {
        (void)model.projectFormat.get()->timecodeString(duration);
    }
    (void)Layout::timeLabel(duration);
    const double width = 900, height = 160;
    const double pps = Layout::pointsPerSecond(width, duration);
    for (const double tick : Layout::tickTimes(duration, pps)) {
        (void)Layout::defaultTickLabel(tick);
    }
    // A paint event always names the part of the view it draws.
    const vantrel::TimelineRect view{0, 0, width, height};
    const std::vector<float> envelope(64, 0.5f);
    for (const auto& box : Layout::clipRects(width, height, duration, clips, std::nullopt, true)) {
        const auto area = Layout::waveformArea(box.rect, true);
        (void)Layout::columnPeaks(envelope, area.width, Layout::waveformColumns(area, view));
        (void)Layout::loadingBars(area, view);
        (void)Layout::hitTest({box}, area.x, area.y, clips.size());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vantrel;
    (void)fuzz::scratchFolder();  // media paths the document names are looked for there, never the user's
    const std::string text(fuzz::inputText(data, size));
    const auto drop = FCPXMLDrop::read(
        {FCPXMLDrop::fcpPasteboardTypes().front()}, [&](const std::string&) { return std::optional(text); }, {});
    if (!drop.document) {
        return 0;
    }
    AudioModel model;
    ProjectImport::loadProject(model, *drop.document, {});
    (void)framerateForFrameDuration(model.projectFormat.get() ? model.projectFormat.get()->frameDuration : "");
    layOutTimeline(model);
    return 0;
}
