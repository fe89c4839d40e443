/*
 * Hands text from a producer to a consumer through a queue guarded by a mutex. Closing it, by
 * finish or cancel, is final: later chunks are ignored, and next() wakes on a chunk or on the
 * close.
 */
#include "VantrelAI/Providers/TextChunkStream.hpp"

namespace vantrel {

void TextChunkStream::yield(std::string chunk) {
    {
        std::lock_guard lock(mutex_);
        if (finished_) {
            return;
        }
        chunks_.push_back(std::move(chunk));
    }
    changed_.notify_all();
}

void TextChunkStream::finish() { finish(nullptr); }

void TextChunkStream::finish(std::exception_ptr error) {
    {
        std::lock_guard lock(mutex_);
        if (finished_) {
            return;
        }
        finished_ = true;
        error_ = std::move(error);
    }
    changed_.notify_all();
}

std::optional<std::string> TextChunkStream::next() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !chunks_.empty() || finished_; });
    // Queued chunks go out before the close is looked at: after yield("a") and finish(error), the
    // first next() returns "a" and the second throws.
    if (!chunks_.empty()) {
        std::string chunk = std::move(chunks_.front());
        chunks_.pop_front();
        return chunk;
    }
    if (error_) {
        std::rethrow_exception(error_);
    }
    return std::nullopt;
}

std::string TextChunkStream::collect() {
    std::string whole;
    while (auto chunk = next()) {
        whole += *chunk;
    }
    return whole;
}

void TextChunkStream::cancel() {
    {
        std::lock_guard lock(mutex_);
        chunks_.clear();
        finished_ = true;
        error_ = nullptr;
    }
    // Signalled after the lock is released, because stop callbacks can run inside request_stop()
    // and may call back into this stream.
    cancelled_.request_stop();
    changed_.notify_all();
}

bool TextChunkStream::isCancelled() const { return cancelled_.stop_requested(); }

std::stop_token TextChunkStream::stopToken() const { return cancelled_.get_token(); }

}  // namespace vantrel
