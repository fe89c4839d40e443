#pragma once

#include "Platform/Foundation/Logger.hpp"

namespace vantrel::LocalAIHelperServer {

// The helper's own log, where every part of the server writes.
inline const Logger& helperLog() {
    static const Logger logger("com.vantrel", "ai.helper");
    return logger;
}

}  // namespace vantrel::LocalAIHelperServer
