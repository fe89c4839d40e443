#pragma once

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>

namespace vantrel {

// An unbounded stream of text chunks from one producer to one consumer, which may end with an
// error. The producer never blocks; the consumer blocks in next(). Thread-safe.
class TextChunkStream {
public:
    void yield(std::string chunk);
    // Ends the stream normally; later yields are dropped.
    void finish();
    // Ends the stream with an error, which next() throws once the chunks before it are consumed.
    void finish(std::exception_ptr error);

    // The next chunk, or nothing once the stream has ended normally. Blocks until one of the two.
    std::optional<std::string> next();

    // Every remaining chunk joined, for callers that want the whole answer.
    std::string collect();

    // The consumer gives up: the stream ends at once (next() gives nothing, chunks not yet taken
    // are dropped) and stopToken() asks the producer to stop its work.
    void cancel();
    bool isCancelled() const;
    // Set once the consumer has cancelled; a producer passes it to the work that fills the stream.
    std::stop_token stopToken() const;

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::string> chunks_;
    bool finished_ = false;
    std::exception_ptr error_;
    std::stop_source cancelled_;
};

}  // namespace vantrel
