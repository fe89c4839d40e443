#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

namespace vantrel {

class QVTimelineInspectorView;

// An inspector's link thumbnails, baked again after changes once they have stopped for `delay`:
// each ask bumps a generation and only the newest ask bakes (a counter, not a cancel), so a drag
// bakes once at its end. A detached copy of the inspector bakes nothing: the original publishes.
// Main thread.
class QVLinkThumbnailBake {
public:
    QVLinkThumbnailBake(const QVTimelineInspectorView& view, std::function<void()> bake);
    ~QVLinkThumbnailBake();
    QVLinkThumbnailBake(const QVLinkThumbnailBake&) = delete;
    QVLinkThumbnailBake& operator=(const QVLinkThumbnailBake&) = delete;

    // Asks for a bake `delay` from now; a later ask replaces this one.
    void schedule();
    // Bakes at once, unless the view is a detached copy.
    void bakeNow();
    std::chrono::milliseconds delay{800};
    std::int64_t generation() const { return generation_; }

private:
    const QVTimelineInspectorView& view_;
    std::function<void()> bake_;
    std::int64_t generation_ = 0;
    std::shared_ptr<QVLinkThumbnailBake*> alive_;
};

}  // namespace vantrel
