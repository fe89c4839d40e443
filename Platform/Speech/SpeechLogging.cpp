/*
 * Points both speech libraries' log callbacks at a function that drops the text, once for the
 * whole process.
 */
#include "Platform/Speech/SpeechLogging.hpp"

#include <parakeet.h>
#include <whisper.h>

#include <mutex>

namespace vantrel {

namespace {
void discard(ggml_log_level, const char*, void*) {}
}  // namespace

void silenceSpeechEngineLogs() {
    static std::once_flag once;
    std::call_once(once, [] {
        whisper_log_set(discard, nullptr);
        parakeet_log_set(discard, nullptr);
    });
}

}  // namespace vantrel
