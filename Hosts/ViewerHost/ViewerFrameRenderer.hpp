#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "Hosts/FxHost/FxFrameSource.hpp"
#include "Platform/FxPlug/FxTime.hpp"

namespace vantrel {

// Renders a viewer's frames on a thread of its own, so that a shader that takes long to compile or
// to draw its first frame never stops the window: the window asks, keeps answering its user, and
// shows the frame when it comes. The newest request wins: asking while a frame is being rendered
// renders once more afterwards, at the newest time, and the requests in between are dropped.
//
// `render` and `delivered` run on the renderer's thread, one call at a time, `delivered` after each
// render with its outcome; the owner moves that to its own thread. Construct and destroy on one
// thread; `request` and `busy` from any.
class ViewerFrameRenderer {
public:
    struct Result {
        std::uint64_t serial = 0;  // of the request it answers
        FxTime time;
        std::optional<FxHostImage> frame;  // nothing when the render failed
        std::string errorMessage;          // the user's text of a failure
        std::string errorDetail;           // for the log
    };

    // `render` throws FxHostError or any std::exception for a frame it cannot make.
    ViewerFrameRenderer(std::function<FxHostImage(FxTime)> render, std::function<void(Result)> delivered);
    // Waits for the render in hand; requests not begun are dropped.
    ~ViewerFrameRenderer();
    ViewerFrameRenderer(const ViewerFrameRenderer&) = delete;
    ViewerFrameRenderer& operator=(const ViewerFrameRenderer&) = delete;

    // Asks for the frame at `time`; returns the request's serial (counting from 1).
    std::uint64_t request(FxTime time);
    // Whether a request has not been answered yet.
    bool busy() const;

private:
    void run();

    std::function<FxHostImage(FxTime)> render_;
    std::function<void(Result)> delivered_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::optional<FxTime> wanted_;
    std::uint64_t requested_ = 0;
    std::uint64_t answered_ = 0;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace vantrel
