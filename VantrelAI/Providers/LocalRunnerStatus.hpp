#pragma once

#include <functional>
#include <optional>
#include <string>

namespace vantrel {

// Where a runner's status lines ("Loading model") go. Inside the helper, each request binds a sink
// that sends the line to the requesting client; everywhere else a line lands in
// AIDraftState::shared().routingStatus.
//
// A binding holds for the thread that made it, for as long as the Binding lives. Work a request
// hands to another thread carries the sink along with currentSink() and binds it there, so the
// lines of concurrent requests never cross.
namespace LocalRunnerStatus {

using Sink = std::function<void(const std::string&)>;

class Binding {
public:
    explicit Binding(Sink sink);
    ~Binding();
    Binding(const Binding&) = delete;
    Binding& operator=(const Binding&) = delete;

private:
    std::optional<Sink> previous_;
};

// The sink bound on this thread, or nothing.
std::optional<Sink> currentSink();

// Delivers the line: to the bound sink, on this thread; without one, to the shared routing status
// on the main thread, returning once it is set (so a caller off the main thread waits for the
// main queue to run).
void report(const std::string& line);

}  // namespace LocalRunnerStatus

}  // namespace vantrel
