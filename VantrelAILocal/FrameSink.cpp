/*
 * Encodes each response before taking the lock, then tests closed_ and writes while holding it.
 * close() takes the same lock, so it waits for a frame in progress and none can follow it.
 */
#include "VantrelAILocal/FrameSink.hpp"

#include <unistd.h>

namespace vantrel {

FrameSink::FrameSink(int fd) : fd_(fd) {}

FrameSink::~FrameSink() { close(); }

bool FrameSink::write(const HelperResponse& response) {
    std::string body;
    try {
        body = response.encode();
    } catch (const std::exception&) {
        return false;
    }
    std::lock_guard lock(mutex_);
    if (closed_) {
        return false;
    }
    try {
        HelperFraming::write(body, fd_);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void FrameSink::close() {
    std::lock_guard lock(mutex_);
    if (!closed_) {
        closed_ = true;
        ::close(fd_);
    }
}

}  // namespace vantrel
