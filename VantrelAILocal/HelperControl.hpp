#pragma once

#include "VantrelAI/Providers/LocalAIHelperIPC.hpp"
#include "VantrelAILocal/FrameSink.hpp"
#include "VantrelAILocal/LocalAIHelperServer.hpp"

namespace vantrel::LocalAIHelperServer {

// Answers one control request ("status", "cancel", "download", "cancel-download", "shutdown", or
// an unknown word) on its connection. Each writes one reply frame, "download" its own sequence;
// frames that cannot be written are dropped, and the connection's loop reads on. "cancel" stops
// the jobs of the asking client only. "shutdown" ends the process through the context right after
// its reply. Runs on the connection's thread.
void handleControl(const HelperRequest& request, JobRegistry::ClientID client, FrameSink& sink,
                   const HelperContext& context);

}  // namespace vantrel::LocalAIHelperServer
