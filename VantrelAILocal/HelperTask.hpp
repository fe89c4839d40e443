#pragma once

#include <stop_token>

namespace vantrel {

// The cancellation of the helper job that the calling thread works for.
//
// The helper runs each generation on its connection's thread and cancels it through the job's
// std::stop_source (see JobRegistry). While a Scope lives, the runner finds that job's stop token
// here and hands it to the model runtime and the hub client, which stop between tokens and between
// transfers. Outside a scope the token never stops. Per thread; work moved to another thread takes
// the token along explicitly.
namespace HelperTask {

class Scope {
public:
    explicit Scope(std::stop_token token);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

private:
    std::stop_token previous_;
};

std::stop_token currentStopToken();

}  // namespace HelperTask

}  // namespace vantrel
