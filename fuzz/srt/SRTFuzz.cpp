// An SRT file a user imports: read as the import reads it (UTF-8 text only), its cues kept as the
// transcription store keeps them (JSON) and written back as SRT, which must read again.

#include "Platform/Text/UnicodeText.hpp"
#include "Vantrel_Quen_FCP/Captions/CaptionBuilder.hpp"
#include "Vantrel_Quen_FCP/Captions/SRTCue.hpp"
#include "fuzz/FuzzSupport.hpp"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vantrel;
    const std::string_view text = fuzz::inputText(data, size);
    if (!isValidUTF8(text)) {
        return 0;
    }
    const auto cues = SRTCue::parse(text);
    std::vector<CaptionSegment> segments;
    for (const auto& cue : cues) {
        const auto stored = SRTCue::fromJSON(nlohmann::json::parse(cue.toJSON().dump()));
        if (!stored || !(*stored == cue)) {
            std::abort();  // the store would lose or change the cue
        }
        segments.push_back({0, "clip", cue.text, {cue.text}, cue.startTime, cue.endTime, {}});
    }
    const std::string written = CaptionBuilder::srtText(segments);
    if (SRTCue::parse(written).size() != cues.size()) {
        std::abort();  // an exported cue that does not read again
    }
    return 0;
}
