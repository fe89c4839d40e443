/*
 * Runs one worker thread that sleeps until a frame is wanted, renders it and passes the result on.
 * request overwrites a single pending time under the mutex, and run takes it from there together
 * with the newest serial. Rendering and delivery happen outside the lock, so request and busy do
 * not wait for them.
 */
#include "Hosts/ViewerHost/ViewerFrameRenderer.hpp"

#include "Hosts/FxHost/FxHostError.hpp"

namespace vantrel {

// thread_ is declared last, so the members that run uses are already built when the thread starts.
ViewerFrameRenderer::ViewerFrameRenderer(std::function<FxHostImage(FxTime)> render,
                                         std::function<void(Result)> delivered)
    : render_(std::move(render)), delivered_(std::move(delivered)), thread_([this] { run(); }) {}

ViewerFrameRenderer::~ViewerFrameRenderer() {
    {
        std::lock_guard lock(mutex_);
        // Set under the mutex so the worker cannot miss it between testing the condition and going
        // to sleep.
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

std::uint64_t ViewerFrameRenderer::request(FxTime time) {
    std::uint64_t serial = 0;
    {
        std::lock_guard lock(mutex_);
        wanted_ = time;
        serial = ++requested_;
    }
    wake_.notify_all();
    return serial;
}

bool ViewerFrameRenderer::busy() const {
    std::lock_guard lock(mutex_);
    return answered_ < requested_;
}

void ViewerFrameRenderer::run() {
    for (;;) {
        Result result;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || wanted_.has_value(); });
            if (stopping_) return;
            result.time = *wanted_;
            // If requests 2 and 3 arrive while 1 is rendering, the next result carries serial 3
            // and none carries 2.
            result.serial = requested_;
            wanted_.reset();
        }
        // A thread's top function: nothing escapes it.
        try {
            result.frame = render_(result.time);
        } catch (const FxHostError& e) {
            result.errorMessage = e.what();
            result.errorDetail = e.detail();
        } catch (const std::exception& e) {
            result.errorMessage = "The frame could not be rendered.";
            result.errorDetail = e.what();
        }
        {
            std::lock_guard lock(mutex_);
            // Marked before delivery, so busy() inside the callback is true only if a newer
            // request has come in.
            answered_ = result.serial;
        }
        if (delivered_) delivered_(std::move(result));
    }
}

}  // namespace vantrel
