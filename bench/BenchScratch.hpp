#pragma once

// Shared by the audio benchmarks: a scratch folder for their media, and test media made by the
// ffmpeg tool.

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "tests/Platform/Media/MediaFixtures.hpp"

namespace vantrel::bench {

// A folder made under /tmp for one benchmark run and removed at the end. It also becomes TMPDIR,
// so the temporary files the code under test writes land in it too.
class BenchScratch {
public:
    explicit BenchScratch(const std::string& name) {
        std::string pattern = "/tmp/" + name + "-XXXXXX";
        if (!mkdtemp(pattern.data())) {
            throw std::runtime_error("no scratch folder");
        }
        folder_ = pattern;
        setenv("TMPDIR", folder_.c_str(), 1);
    }
    ~BenchScratch() {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    BenchScratch(const BenchScratch&) = delete;
    BenchScratch& operator=(const BenchScratch&) = delete;

    std::filesystem::path operator/(const std::string& name) const { return folder_ / name; }

private:
    std::filesystem::path folder_;
};

// A stereo 48 kHz recording of `seconds`: a tone on the left, another tone with a little noise on
// the right, encoded with `codec` into `path` by the ffmpeg tool.
inline void makeStereoTestRecording(const std::filesystem::path& path, int seconds, const std::string& codec) {
    if (!vantrel::testing::runTool({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                    "aevalsrc=0.5*sin(2*PI*440*t)|0.3*sin(2*PI*1250*t)+0.05*random(0):s=48000:d=" +
                                        std::to_string(seconds),
                                    "-c:a", codec, path.string()})) {
        throw std::runtime_error("ffmpeg could not make the source");
    }
}

}  // namespace vantrel::bench
