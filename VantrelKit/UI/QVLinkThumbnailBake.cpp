/*
 * Delays a callback until requests for it pause: schedule() queues a main-queue task that
 * remembers its generation, and the task calls bakeNow() if that number is still current.
 */
#include "VantrelKit/UI/QVLinkThumbnailBake.hpp"

#include "Platform/Foundation/DispatchQueue.hpp"
#include "VantrelKit/UI/QVTimelineInspectorView.hpp"

namespace vantrel {

QVLinkThumbnailBake::QVLinkThumbnailBake(const QVTimelineInspectorView& view, std::function<void()> bake)
    : view_(view), bake_(std::move(bake)), alive_(std::make_shared<QVLinkThumbnailBake*>(this)) {}

QVLinkThumbnailBake::~QVLinkThumbnailBake() = default;

void QVLinkThumbnailBake::schedule() {
    if (view_.isDetachedCopy())
        return;
    const std::int64_t generation = ++generation_;
    // The queued task can outlive this object. alive_ goes with it, so the lock fails and the raw
    // pointer inside is left untouched.
    std::weak_ptr<QVLinkThumbnailBake*> weak = alive_;
    DispatchQueue::main().after(delay, [weak, generation] {
        const auto alive = weak.lock();
        if (alive && (*alive)->generation_ == generation)
            (*alive)->bakeNow();
    });
}

void QVLinkThumbnailBake::bakeNow() {
    // A copy may have asked before it was marked as one.
    if (view_.isDetachedCopy() || !bake_)
        return;
    bake_();
}

}  // namespace vantrel
