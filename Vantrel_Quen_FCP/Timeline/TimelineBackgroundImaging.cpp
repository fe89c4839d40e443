/*
 * Makes clip waveforms and spectrogram pictures on a background queue and stores them on the main
 * thread, where all members except the mailbox's contents are touched. A reload starts one load
 * per clip lacking a waveform; loads drop results into a shared mailbox, which a delayed
 * main-queue call empties in one batch. Rasters skip the mailbox: each posts its picture straight
 * back to the main queue. Superseded loads are recognised by a cancel flag, superseded pictures by
 * a stop token and the spectrogram's id, both checked again just before storing.
 */
#include "Vantrel_Quen_FCP/Timeline/TimelineBackgroundImaging.hpp"

#include "Platform/Foundation/DispatchQueue.hpp"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace vantrel {

namespace {

// Keeps clip order, because waveforms are stored by clip index: swapping two clips changes the
// result even though the same keys occur.
std::vector<std::string> cacheKeys(const std::vector<FCPXMLParser::AudioClip>& clips) {
    std::vector<std::string> keys;
    keys.reserve(clips.size());
    for (const auto& clip : clips) {
        keys.push_back(clip.cacheKey());
    }
    return keys;
}

DispatchQueue& workQueue() { return DispatchQueue::global(DispatchQueue::QualityOfService::userInitiated); }

std::optional<TimelineBackgroundImaging::RasterImage> rasterImage(
    const Spectrogram& spectrogram, std::int64_t columns, std::optional<std::pair<std::int64_t, std::int64_t>> frames,
    std::stop_token stop) {
    auto image = spectrogram.rasterize(columns, frames, stop);
    // A stop that arrives while rasterizing discards a finished picture too, so callers handle one
    // "no picture" case.
    if (!image.pixels || stop.stop_requested()) {
        return std::nullopt;
    }
    TimelineBackgroundImaging::RasterImage made;
    made.pixels = std::move(*image.pixels);
    made.width = image.width;
    made.height = image.height;
    return made;
}

}  // namespace

// What the loads hand to the main thread, kept until it takes them: per load, its latest partial
// envelope, or its end with the final envelope (none when it failed). Any thread.
struct TimelineBackgroundImaging::Mailbox {
    struct Delivery {
        std::shared_ptr<Load> load;
        std::int64_t index = 0;
        std::optional<std::vector<float>> envelope;
        bool finished = false;
    };

    std::mutex mutex;
    // The raw pointer is a sound key because each entry's shared pointer keeps its load alive, so
    // the address can't pass to another load while the entry is here.
    std::map<const Load*, Delivery> deliveries;
    bool takingScheduled = false;

    // Keeps the delivery, replacing an earlier partial one of the same load (never its end); true
    // when the main thread must be asked to take the deliveries in.
    bool put(Delivery delivery) {
        std::lock_guard lock(mutex);
        auto& slot = deliveries[delivery.load.get()];
        if (!slot.finished) {
            slot = std::move(delivery);
        }
        // Only the first put since the last take returns true. With a thousand loads delivering
        // within one interval, one main-queue call is scheduled.
        return !std::exchange(takingScheduled, true);
    }
    std::map<const Load*, Delivery> take() {
        std::lock_guard lock(mutex);
        // Cleared under the same lock that empties the map: a delivery put after this finds the
        // flag down and schedules its own taking, so none is left behind.
        takingScheduled = false;
        return std::exchange(deliveries, {});
    }
};

std::shared_ptr<TimelineBackgroundImaging> TimelineBackgroundImaging::create(WaveformSource source) {
    if (!source) {
        source = [](const FCPXMLParser::AudioClip& clip, const WaveformLoader::UpdateCallback& onUpdate) {
            return WaveformLoader::shared().waveform(clip, onUpdate);
        };
    }
    // The private constructor rules out make_shared. Shared ownership is required, since
    // background work reaches the object through weak_from_this.
    return std::shared_ptr<TimelineBackgroundImaging>(new TimelineBackgroundImaging(std::move(source)));
}

TimelineBackgroundImaging::TimelineBackgroundImaging(WaveformSource source)
    : source_(std::move(source)), mailbox_(std::make_shared<Mailbox>()) {}

void TimelineBackgroundImaging::redraw() {
    if (onRedraw) {
        onRedraw();
    }
}

void TimelineBackgroundImaging::reloadWaveforms(const std::vector<FCPXMLParser::AudioClip>& clips,
                                                const std::vector<FCPXMLParser::AudioClip>& previousClips) {
    if (cacheKeys(clips) != cacheKeys(previousClips)) {
        // Clearing the map does not end a load, as its queued work shares ownership of it; the
        // flag is what keeps its later results out.
        for (auto& [index, load] : loads_) {
            load->cancelled = true;
        }
        loads_.clear();
        loading_.clear();
        waveforms_.clear();
    }
    for (std::size_t i = 0; i < clips.size(); ++i) {
        const auto index = static_cast<std::int64_t>(i);
        // A clip whose load failed has neither entry, so the next call tries it again, even with
        // an unchanged clip list.
        if (!waveforms_.contains(index) && !loads_.contains(index)) {
            startLoad(index, clips[i]);
        }
    }
    reportLoadingChanged();
}

// Registers the load before queueing it, then runs the blocking source in the background. The work
// owns copies of the clip and source and shares the mailbox, so it needs this object only when
// results are taken in.
void TimelineBackgroundImaging::startLoad(std::int64_t index, const FCPXMLParser::AudioClip& clip) {
    auto load = std::make_shared<Load>();
    loads_[index] = load;
    loading_.insert(loading_.end(), index);
    std::weak_ptr<TimelineBackgroundImaging> weak = weak_from_this();
    workQueue().async([weak, mailbox = mailbox_, load, index, clip, source = source_] {
        const auto deliver = [&](Mailbox::Delivery delivery) {
            if (mailbox->put(std::move(delivery))) {
                DispatchQueue::main().after(kDeliveryInterval, [weak] {
                    if (const auto self = weak.lock()) {
                        self->takeDeliveries();
                    }
                });
            }
        };
        const auto onUpdate = [&](const std::vector<float>& partial) {
            if (!load->cancelled) {
                deliver({load, index, partial, false});
            }
        };
        std::optional<std::vector<float>> envelope;
        try {
            envelope = source(clip, onUpdate);
        } catch (const std::exception&) {
            // The clip simply has no waveform; the loader logs why.
        }
        // This check only spares the main thread needless work; the one in takeDeliveries decides,
        // because cancelling happens on that thread.
        if (!load->cancelled) {
            deliver({load, index, std::move(envelope), true});
        }
    });
}

void TimelineBackgroundImaging::takeDeliveries() {
    std::vector<std::int64_t> changed;
    bool ended = false;
    // Taking empties the mailbox and releases its lock before any callback runs, so loads can go
    // on delivering meanwhile.
    for (auto& [key, delivery] : mailbox_->take()) {
        // A cancelled load stores nothing: its clip index may already belong to a newer load.
        if (delivery.load->cancelled) {
            continue;
        }
        if (delivery.envelope) {
            waveforms_[delivery.index] = std::move(*delivery.envelope);
        } else if (delivery.finished) {
            // A failed load may already have shown a partial envelope, which must go.
            waveforms_.erase(delivery.index);
        }
        if (delivery.finished) {
            loads_.erase(delivery.index);
            loading_.erase(delivery.index);
            ended = true;
        }
        changed.push_back(delivery.index);
    }
    if (changed.empty()) {
        return;
    }
    // The deliveries came ordered by load address, not by clip index, so ascending order has to be
    // made here.
    std::sort(changed.begin(), changed.end());
    changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
    if (onWaveformsChanged) {
        onWaveformsChanged(changed);
    }
    // Partial envelopes leave the loading set as it was, so they cause no loading report.
    if (ended) {
        reportLoadingChanged();
    }
}

void TimelineBackgroundImaging::reportLoadingChanged() {
    if (onLoadingStateChanged) {
        onLoadingStateChanged(!loading_.empty());
    }
    redraw();
    // One report waits on the main queue at a time and tells the set as it stands when it runs.
    if (!onLoadingChanged || loadingReportPending_) {
        return;
    }
    loadingReportPending_ = true;
    std::weak_ptr<TimelineBackgroundImaging> weak = weak_from_this();
    DispatchQueue::main().async([weak] {
        const auto self = weak.lock();
        if (!self) {
            return;
        }
        // Lowered before the callback, so that a change made inside it queues a report of its own.
        self->loadingReportPending_ = false;
        // Tested again because the owner may have removed the callback while the report waited.
        if (self->onLoadingChanged) {
            self->onLoadingChanged(self->loading_);
        }
    });
}

std::optional<std::string> TimelineBackgroundImaging::spectrogramID() const {
    if (!spectrogram_) {
        return std::nullopt;
    }
    return spectrogram_->id;
}

void TimelineBackgroundImaging::setSpectrogram(std::shared_ptr<const Spectrogram> spectrogram) {
    spectrogram_ = std::move(spectrogram);
    // Without this, the same frame range of the new spectrogram would count as already requested
    // and get no detail picture.
    detailRequested_.reset();
    detailImage_.reset();
    if (spectrogram_) {
        startBaseRaster();
        return;
    }
    baseStop_.request_stop();
    detailStop_.request_stop();
    baseImage_.reset();
    redraw();
}

void TimelineBackgroundImaging::startBaseRaster() {
    if (!spectrogram_) {
        return;
    }
    // One column per frame up to the maximum: 5000 frames give 5000 columns, 100000 give 16384,
    // and none still gives 1.
    const std::int64_t columns = std::clamp<std::int64_t>(spectrogram_->numFrames, 1, kMaximumColumns);
    baseStop_.request_stop();
    // A stop source can't be rearmed once stopped, so each request needs a fresh one.
    baseStop_ = std::stop_source();
    std::weak_ptr<TimelineBackgroundImaging> weak = weak_from_this();
    workQueue().async([weak, spectrogram = spectrogram_, columns, stop = baseStop_.get_token()] {
        auto image = rasterImage(*spectrogram, columns, std::nullopt, stop);
        if (!image) {
            return;
        }
        image->start = spectrogram->timelineStart;
        image->duration = static_cast<double>(spectrogram->numFrames) * spectrogram->hopSeconds;
        DispatchQueue::main().async([weak, spectrogram, stop, image = std::move(*image)]() mutable {
            const auto self = weak.lock();
            // Stops are requested on this same thread, so none can slip in between this test and
            // the store.
            if (!self || stop.stop_requested() || self->spectrogramID() != spectrogram->id) {
                return;
            }
            self->baseImage_ = std::move(image);
            self->redraw();
        });
    });
}

TimelineBackgroundImaging::DetailPlan TimelineBackgroundImaging::planDetail(const Spectrogram& spectrogram,
                                                                            double duration, double viewWidth,
                                                                            double visibleLeft, double visibleRight) {
    const std::int64_t frames = spectrogram.numFrames;
    const double hop = spectrogram.hopSeconds;
    // Written as negated comparisons so that NaN also ends in keep, the default plan. A visible
    // span of one point or less does too.
    if (!(duration > 0) || !(viewWidth > 0) || frames < 1 || !(hop > 0) || !(visibleRight - visibleLeft > 1)) {
        return {};
    }
    const double pps = viewWidth / duration;
    const double t0 = spectrogram.timelineStart;
    const double start = std::max(visibleLeft / pps, t0);
    const double end = std::min(visibleRight / pps, t0 + static_cast<double>(frames) * hop);
    if (!(end > start)) {
        return {};
    }
    const auto f0 = std::max<std::int64_t>(0, static_cast<std::int64_t>(std::floor((start - t0) / hop)));
    const auto f1 = std::min<std::int64_t>(frames, static_cast<std::int64_t>(std::ceil((end - t0) / hop)));
    const std::int64_t visibleFrames = f1 - f0;
    if (visibleFrames <= 0) {
        return {};
    }
    // Compares the points the visible span fills with the columns the whole picture has for it.
    // With 40000 frames of 0.25 s starting at 0, 100 points per second and 2000 to 2010 s visible,
    // that is 1000 points and 40 frames against 16 columns, so detail is requested.
    const auto screenWidth = static_cast<std::int64_t>(std::llround(pps * (end - start)));
    const auto baseColumns = static_cast<std::int64_t>(
        std::floor(static_cast<double>(std::min(frames, kMaximumColumns)) * (end - start) / (static_cast<double>(frames) * hop)));
    if (!(baseColumns < screenWidth && baseColumns < visibleFrames)) {
        return {DetailPlan::Action::drop};
    }
    // Rounds towards minus infinity: 300 gives 256 and -1 gives -256, where plain integer division
    // would give 0.
    const auto alignDown = [](std::int64_t frame) { return frame >= 0 ? frame / 256 * 256 : -((-frame + 255) / 256 * 256); };
    // In the example above, frames 8000 to 8040 widen by 20 on either side to 7980 and 8060, then
    // align to 7936 and 8192. The columns are the smaller of 256 frames and 2000, so 256.
    const std::int64_t low = std::max<std::int64_t>(0, alignDown(f0 - visibleFrames / 2));
    const std::int64_t high = std::min(frames, alignDown(f1 + visibleFrames / 2) + 256);
    const std::int64_t columns = std::clamp<std::int64_t>(std::min(high - low, 2 * screenWidth), 1, kMaximumColumns);
    return {DetailPlan::Action::request, low, high, columns};
}

void TimelineBackgroundImaging::updateDetail(double duration, double viewWidth,
                                             std::optional<std::pair<double, double>> visible) {
    if (!spectrogram_ || !visible) {
        return;
    }
    const auto plan = planDetail(*spectrogram_, duration, viewWidth, visible->first, visible->second);
    if (plan.action == DetailPlan::Action::keep) {
        return;
    }
    if (plan.action == DetailPlan::Action::drop) {
        // A request in flight still stores its picture when it arrives.
        detailRequested_.reset();
        if (detailImage_) {
            detailImage_.reset();
            redraw();
        }
        return;
    }
    const std::pair range{plan.firstFrame, plan.endFrame};
    // Small scrolls often land on the same aligned range, so drawing passes don't keep restarting
    // the pause.
    if (range.first >= range.second || detailRequested_ == range) {
        return;
    }
    detailRequested_ = range;
    detailStop_.request_stop();
    detailStop_ = std::stop_source();
    // The pause lets a run of zoom and scroll steps end before a picture is made for the last one.
    std::weak_ptr<TimelineBackgroundImaging> weak = weak_from_this();
    DispatchQueue::main().after(kDetailPause, [weak, spectrogram = spectrogram_, plan, stop = detailStop_.get_token()] {
        if (stop.stop_requested()) {
            return;
        }
        workQueue().async([weak, spectrogram, plan, stop] {
            auto image = rasterImage(*spectrogram, plan.columns, std::pair{plan.firstFrame, plan.endFrame}, stop);
            if (!image) {
                return;
            }
            // The span comes from the widened frames, not the visible ones: frames 7936 to 8192 at
            // 0.25 s begin 1984 s after the spectrogram's start and last 64 s.
            image->start = static_cast<double>(plan.firstFrame) * spectrogram->hopSeconds + spectrogram->timelineStart;
            image->duration = spectrogram->hopSeconds * static_cast<double>(plan.endFrame - plan.firstFrame);
            DispatchQueue::main().async([weak, spectrogram, stop, image = std::move(*image)]() mutable {
                const auto self = weak.lock();
                if (!self || stop.stop_requested() || self->spectrogramID() != spectrogram->id) {
                    return;
                }
                self->detailImage_ = std::move(image);
                self->redraw();
            });
        });
    });
}

}  // namespace vantrel
