// A speech-model file a user or a download put where the caption tool looks for models: checked as
// a Whisper model and as a transducer, and loaded by the engine wherever the check passes it. A
// file the check passes must load or fail with an error, within the fuzzer's memory limit: the
// check is what stands between the engine and the file.

#include "Platform/Speech/ParakeetEngine.hpp"
#include "Platform/Speech/SpeechModelCheck.hpp"
#include "Platform/Speech/WhisperEngine.hpp"
#include "fuzz/FuzzSupport.hpp"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vantrel;
    const std::string_view bytes = fuzz::inputText(data, size);
    for (const auto layout : {SpeechModelCheck::Layout::whisper, SpeechModelCheck::Layout::parakeetTransducer}) {
        const auto outcome = SpeechModelCheck::checkBytes(bytes, layout);
        if (!outcome.sound()) {
            continue;
        }
        if (outcome.summary.weightBytes > size) {
            std::abort();  // the engine would allocate more than the file holds
        }
        const auto file = fuzz::writeScratchFile("whisper-models/model.bin", bytes);
        try {
            if (layout == SpeechModelCheck::Layout::whisper) {
                WhisperEngine::load(file);
            } else {
                ParakeetEngine::load(file);
            }
        } catch (const SpeechEngineError&) {
        }
    }
    return 0;
}
