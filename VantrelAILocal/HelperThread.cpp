/*
 * Runs a function on a POSIX thread with a stack size the caller picks. The constructor moves the
 * function to the heap and passes it to runBody, which frees it; join, detach or the destructor
 * then gives up the thread handle once, tracked by joinable_.
 */
#include "VantrelAILocal/HelperThread.hpp"

#include "Platform/Foundation/Logger.hpp"

#include <memory>
#include <system_error>

namespace vantrel {

namespace {

// Instrumented builds use several times the stack of a normal one; their threads get room to match.
#if defined(__SANITIZE_ADDRESS__)
constexpr std::size_t kStackScale = 4;
#else
constexpr std::size_t kStackScale = 1;
#endif

void* runBody(void* argument) {
    // Takes over the heap copy, so it is freed on return even when the body throws.
    std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(argument));
    try {
        (*body)();
    } catch (const std::exception& e) {
        Logger("com.vantrel", "ai.helper").error(std::string("helper: thread ended by an error: ") + e.what());
    } catch (...) {
        Logger("com.vantrel", "ai.helper").error("helper: thread ended by an unknown error");
    }
    return nullptr;
}

}  // namespace

HelperThread::HelperThread(std::size_t stackBytes, std::function<void()> body) {
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, stackBytes * kStackScale);
    auto* owned = new std::function<void()>(std::move(body));
    const int failed = pthread_create(&thread_, &attributes, runBody, owned);
    pthread_attr_destroy(&attributes);
    // Without a thread runBody never takes ownership, so the copy is freed here. pthread_create
    // returns its error number rather than setting errno.
    if (failed != 0) {
        delete owned;
        throw std::system_error(failed, std::generic_category(), "helper thread");
    }
    joinable_ = true;
}

HelperThread::~HelperThread() {
    if (joinable_) {
        join();
    }
}

void HelperThread::join() {
    if (joinable_) {
        pthread_join(thread_, nullptr);
        joinable_ = false;
    }
}

void HelperThread::detach() {
    if (joinable_) {
        pthread_detach(thread_);
        joinable_ = false;
    }
}

void HelperThread::startDetached(std::size_t stackBytes, std::function<void()> body) {
    // detach clears joinable_ before the temporary is destroyed, so its destructor does not wait
    // for the body.
    HelperThread(stackBytes, std::move(body)).detach();
}

}  // namespace vantrel
