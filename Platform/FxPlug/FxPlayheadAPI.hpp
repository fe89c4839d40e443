#pragma once

#include <optional>

#include "Platform/FxPlug/FxHostAPI.hpp"

namespace vantrel {

// The host's playhead, for a plug-in's views that follow it while the user scrubs or plays. A host
// that offers it implements this interface on the same object as its FxAPIManager. Any thread.
class FxPlayheadAPI {
public:
    virtual ~FxPlayheadAPI() = default;
    // Where the playhead stands, on the effect's clock (the timing interface's startTimeForEffect is
    // the effect's first frame); nothing while the host shows no playhead.
    virtual std::optional<FxTime> playheadTime() const = 0;
};

// The playhead interface of the host behind `apiManager`; null when it offers none.
inline FxPlayheadAPI* FxPlayheadAPIOf(FxAPIManager* apiManager) { return dynamic_cast<FxPlayheadAPI*>(apiManager); }

}  // namespace vantrel
