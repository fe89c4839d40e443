#pragma once

namespace vantrel {

// Keeps the speech engines' own chatter (model loading, timings) off standard error, where the
// transcription engine prints its console lines. Idempotent; any thread.
void silenceSpeechEngineLogs();

}  // namespace vantrel
