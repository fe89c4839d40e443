// One full drawing pass of the clip timeline as the Setup stage shows a long project: 200 clips of
// 6 s on two lanes over 10 minutes, 1920 × 400 points, every clip with its waveform (200 values a
// second). The baseline draws the same boxes with each waveform as a polyline through every value,
// which is what drawing without the per-column reduction would cost.
#include "Vantrel_Quen_FCP/Views/TimelineAxisRenderer.hpp"
#include "bench/SideBySide.hpp"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <cstdlib>

using namespace vantrel;

namespace {

// Must stay even for duration() to hold, as clips are placed in pairs.
constexpr int kClipCount = 200;
constexpr double kClipSeconds = 6;
constexpr QSize kSize(1920, 400);

QApplication& application() {
    static QApplication* made = [] {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        // QApplication takes argc by reference and keeps using argv, so both must live as long as
        // the application; hence the statics. The 0 passed to setenv above leaves a platform the
        // user has already chosen in place.
        static int argc = 1;
        static char name[] = "timeline-draw-bench";
        static char* argv[] = {name, nullptr};
        return new QApplication(argc, argv);
    }();
    return *made;
}

struct Project {
    std::vector<FCPXMLParser::AudioClip> clips;
    std::map<std::int64_t, std::vector<float>> waveforms;

    Project() {
        for (int i = 0; i < kClipCount; ++i) {
            FCPXMLParser::AudioClip clip;
            clip.name = "Interview take " + std::to_string(i + 1);
            // Clips of one parity follow each other without a gap, and the odd ones start half a
            // clip later: 0 to 6 s, 3 to 9 s, 6 to 12 s, 9 to 15 s. Neighbours therefore overlap,
            // which is what calls for a second lane.
            clip.start = (i / 2) * kClipSeconds + (i % 2) * kClipSeconds / 2;
            clip.end = clip.start + kClipSeconds;
            clip.sourceDuration = kClipSeconds;
            clip.url = "file:///media/take-" + std::to_string(i) + ".wav";
            clip.role = i % 3 == 0 ? "music" : "dialogue";
            std::vector<float> envelope(static_cast<std::size_t>(kClipSeconds * 200));
            for (std::size_t k = 0; k < envelope.size(); ++k) {
                // Values stay between 0.05 and 0.95. Adding i shifts the wave, so no two
                // neighbouring clips have the same envelope.
                envelope[k] = static_cast<float>(0.5 + 0.45 * std::sin(0.05 * static_cast<double>(k + i)));
            }
            // The key is the clip's index in clips, and drawEveryValue looks it up with at(),
            // which throws if an index has no waveform.
            waveforms[i] = std::move(envelope);
            clips.push_back(std::move(clip));
        }
    }
    // 100 pairs of 6 s plus one clip length give 606 s, just past the last clip's end at 603 s.
    double duration() const { return (kClipCount / 2) * kClipSeconds + kClipSeconds; }
};

void drawTimeline(const Project& project, QImage& image) {
    // A new renderer for each pass, so nothing it might hold carries over and its setup counts in
    // the measured time. It gets pointers into project, which has to outlive the draw.
    TimelineAxisRenderer renderer;
    renderer.bounds = QRectF(QPointF(0, 0), QSizeF(kSize));
    renderer.duration = project.duration();
    renderer.clips = &project.clips;
    renderer.selectedClips = {0, 5, 10, 50};
    renderer.waveforms = &project.waveforms;
    renderer.labelForTime = [](double seconds) { return TimelineAxisLayout::timeLabel(seconds); };
    std::vector<TimelineClipRect> rects;
    QPainter painter(&image);
    renderer.draw(painter, rects);
}

// The same boxes, each waveform as a mirrored polyline through every one of its values.
void drawEveryValue(const Project& project, QImage& image) {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto rects = TimelineAxisLayout::clipRects(kSize.width(), kSize.height(), project.duration(), project.clips,
                                                     std::nullopt, false);
    for (const auto& entry : rects) {
        const QRectF box(entry.rect.x, entry.rect.y, entry.rect.width, entry.rect.height);
        QPainterPath shape;
        shape.addRoundedRect(box, 6, 6);
        painter.fillPath(shape, TimelineAxisRenderer::roleColor(project.clips[entry.index].role));
        const auto& samples = project.waveforms.at(entry.index);
        // Were the 606 s spread over all 1920 points, a clip would be about 19 points wide and its
        // 1,200 values about 0.016 points apart, so many path points fall in one pixel column.
        const double step = box.width() / static_cast<double>(samples.size());
        const double centre = box.center().y();
        // The largest value, 0.95, reaches 0.38 of the box height from the centre, so the outline
        // stays inside the box.
        const double scale = 0.4 * box.height();
        QPainterPath outline;
        for (std::size_t k = 0; k < samples.size(); ++k) {
            const QPointF point(box.left() + k * step, centre - samples[k] * scale);
            k == 0 ? outline.moveTo(point) : outline.lineTo(point);
        }
        // The lower edge runs back from right to left, so the closed outline does not cross
        // itself. The index is unsigned: it is tested before it is decremented, and the body sees
        // the last value down to 0.
        for (std::size_t k = samples.size(); k-- > 0;) {
            outline.lineTo(box.left() + k * step, centre + samples[k] * scale);
        }
        outline.closeSubpath();
        painter.fillPath(outline, QColor(255, 255, 255, 90));
    }
}

void BM_TimelineFullDraw(benchmark::State& state) {
    // Qt needs its application object before text can be painted, so this comes before any
    // drawing. Like the project and the image, it is made outside the timed passes.
    application();
    const Project project;
    QImage image(kSize, QImage::Format_ARGB32_Premultiplied);
    bench::SideBySide sides;
    for (auto _ : state) {
        if (!sides.round(
                state,
                [&] {
                    // Both sides share one image and clear it first, so each blends over the same
                    // black background and bears the same cost for the fill.
                    image.fill(Qt::black);
                    drawTimeline(project, image);
                },
                [&] {
                    image.fill(Qt::black);
                    drawEveryValue(project, image);
                    return true;
                })) {
            return;
        }
    }
    sides.report(state);
}
// Manual time uses only what is set on the state, and the loop above sets nothing itself: it
// leaves that to round(), which is given the state.
BENCHMARK(BM_TimelineFullDraw)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

}  // namespace
