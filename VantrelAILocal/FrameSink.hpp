#pragma once

#include "VantrelAI/Providers/LocalAIHelperIPC.hpp"

#include <mutex>

namespace vantrel {

// The one writer of a helper connection. Every frame of the connection goes through it: replies,
// chunks, status lines from the runner and download progress, from whichever thread produces
// them. Its lock keeps frames whole and in one piece each.
//
// It owns the connection's descriptor. Work that still holds the sink after the connection ended
// (a runner reporting late) finds it closed: its frames are dropped, never written to a descriptor
// number that the process has since reused. Any thread.
class FrameSink {
public:
    explicit FrameSink(int fd);
    ~FrameSink();
    FrameSink(const FrameSink&) = delete;
    FrameSink& operator=(const FrameSink&) = delete;

    // The descriptor, for the connection's reader.
    int fd() const { return fd_; }

    // Encodes and writes one frame; false when the connection is closed or the write failed.
    bool write(const HelperResponse& response);
    // The same, for frames whose loss nobody acts on.
    void send(const HelperResponse& response) { write(response); }

    // Closes the descriptor (once); later writes fail.
    void close();

private:
    std::mutex mutex_;
    int fd_;
    bool closed_ = false;
};

}  // namespace vantrel
