// bench-prepare-audio: prepares one clip's audio for the speech engines as a transcription run
// does (both source channels averaged, the clip's stretch read, converted to 16 kHz mono and
// written as a segment file), and nothing else; the whole-process counterpart of
// `ffmpeg -i FILE -ac 1 -ar 16000 OUT.wav` in the audio preparation benchmark. The segment file is
// written in TMPDIR and removed at the end.
//
//   bench-prepare-audio FILE SECONDS

#include <cstdio>
#include <filesystem>
#include <string>

#include "Vantrel_Quen_FCP/Media/AudioPreparer.hpp"

int main(int argc, char** argv) {
    using namespace vantrel;
    if (argc != 3) {
        std::fputs("usage: bench-prepare-audio FILE SECONDS\n", stderr);
        return 2;
    }
    const std::filesystem::path input = std::filesystem::absolute(argv[1]);
    double seconds = 0;
    try {
        seconds = std::stod(argv[2]);
    } catch (const std::exception&) {
        seconds = 0;
    }
    if (!(seconds > 0)) {
        std::fputs("bench-prepare-audio: SECONDS must be a positive number\n", stderr);
        return 2;
    }
    AudioPreparer::ProcessingSegment segment;
    segment.sourceURL = "file://" + input.string();
    segment.sourceName = input.filename().string();
    segment.range = {0, seconds};
    segment.clipMappings.push_back({0, 0, 0, seconds, std::nullopt, std::nullopt, std::nullopt, std::nullopt});
    segment.sourceChannels = std::vector<std::int64_t>{1, 2};
    try {
        const auto prepared = AudioPreparer::extractAudio({segment});
        AudioPreparer::cleanup(prepared);
        if (prepared.empty()) {
            std::fputs("bench-prepare-audio: nothing was prepared\n", stderr);
            return 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench-prepare-audio: %s\n", e.what());
        return 1;
    }
    return 0;
}
