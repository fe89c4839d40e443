#pragma once

#include <stdexcept>
#include <stop_token>

namespace vantrel {

// Cooperative cancellation of long work that runs in a task. The owner of the work keeps a
// std::stop_source and hands its token down; the work tests the token at its own safe points and
// leaves by throwing CancellationError, which the owner catches apart from real failures.
class CancellationError : public std::runtime_error {
public:
    CancellationError() : std::runtime_error("The operation was cancelled.") {}
};

// Throws CancellationError when a stop has been requested on the token. Any thread may call.
inline void checkCancellation(const std::stop_token& token) {
    if (token.stop_requested()) {
        throw CancellationError();
    }
}

}  // namespace vantrel
