#include "Lumeth/Plugin/Shell/LumethAudioPool.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>

#include "VantrelKit/QVPallix.hpp"
#include "VantrelKit/QVSpectrogramFile.hpp"
#include "tests/Support/TemporaryFolder.hpp"

namespace vantrel {
namespace {

using testing::ScopedEnvironment;
using testing::TemporaryFolder;

constexpr double kHop = 0.1;

// Published sources in a private shared container.
class LumethAudioPool : public ::testing::Test {
protected:
    LumethAudioPool() : container_("VANTREL_GROUP_CONTAINER", root_.path().string()) {
        std::filesystem::create_directories(folder());
    }

    std::filesystem::path folder() const { return root_ / "Pallix" / "Sources"; }

    // Publishes `id` with `bandCount` bands over 40 frames from `start` seconds on; band b of frame f
    // is value(f, b).
    double publish(const std::string& id, std::uint32_t bandCount, const std::function<float(int, int)>& value,
                   double start = 0) {
        std::vector<float> bands;
        for (int f = 0; f < 40; ++f) {
            for (int b = 0; b < int(bandCount); ++b) bands.push_back(value(f, b));
        }
        const std::vector<float> waveform(400, 0.5f);
        EXPECT_TRUE(QVSpectrogramWriteWithWaveform(folder() / (id + ".qvsg"), bands, 40, bandCount, waveform,
                                                   waveform.size(), kHop, start, -85, -15, 100, nullptr));
        manifest_.push_back({{"id", id}, {"name", id}, {"identityVersion", 2}});
        std::ofstream(folder() / "manifest.json") << manifest_.dump();
        return QVPallixSourceKeyForSource(manifest_.back());
    }

    std::vector<LumethPoolEntry> fill(const std::string& shader, double t) {
        const auto model = LumethShaderModel::modelForSource(shader);
        std::vector<LumethPoolEntry> pool(kLumethUniformPoolEntries, LumethPoolEntry{9, 9, 9, 9});
        LumethFillAudioPool(*model, pool.data(), t, [&](const std::string& label) -> std::vector<double> {
            const auto found = lanes_.find(label);
            return found == lanes_.end() ? std::vector<double>{} : std::vector<double>{found->second};
        });
        return pool;
    }

    static float band(const std::vector<LumethPoolEntry>& pool, int base, int i) {
        const LumethPoolEntry& e = pool[std::size_t(base + i / 4)];
        const float components[4] = {e.x, e.y, e.z, e.w};
        return components[i % 4];
    }

    TemporaryFolder root_;
    ScopedEnvironment container_;
    nlohmann::json manifest_ = nlohmann::json::array();
    std::map<std::string, double> lanes_;
};

TEST_F(LumethAudioPool, BandsComeFromThePublishedSourceTheLaneSelects) {
    const double loud = publish("show_music", 8, [](int, int b) { return float(b + 1) / 8; });
    const double quiet = publish("show_voice", 8, [](int, int) { return 0.125f; });
    const std::string shader = "// #audio smooth=0\nuniform vec4 uMusic[4];\n// #audio smooth=0\nuniform vec4 uVoice[1];\n";
    const auto model = LumethShaderModel::modelForSource(shader);
    ASSERT_EQ(model->audioCount(), 2);
    const int musicBase = model->audioProps()[0].poolBase;
    const int voiceBase = model->audioProps()[1].poolBase;

    lanes_["uMusic"] = loud + 0.4;   // rounds to the key
    lanes_["uVoice"] = quiet - 0.5;  // a half rounds away from zero: the key again
    auto pool = fill(shader, 1.0);
    // 16 bands from 8: band g takes band g / 2.
    for (int g = 0; g < 16; ++g) {
        EXPECT_FLOAT_EQ(band(pool, musicBase, g), float(g / 2 + 1) / 8) << g;
    }
    // 4 bands from 8: the larger of each pair.
    EXPECT_FLOAT_EQ(band(pool, voiceBase, 3), 0.125f);

    // An unpublished key reads zeros and leaves the other control alone.
    lanes_["uMusic"] = 12345;
    pool = fill(shader, 1.0);
    for (int g = 0; g < 16; ++g) EXPECT_EQ(band(pool, musicBase, g), 0.0f);
    EXPECT_FLOAT_EQ(band(pool, voiceBase, 0), 0.125f);
}

// An analysis of a clip late in the sequence starts where the clip does: the shader hears it at its
// time on the timeline and silence before it.
TEST_F(LumethAudioPool, AnAnalysisThatStartsLateIsHeardAtItsTimeAndSilentBefore) {
    lanes_["uCue"] = publish("film_cue", 4, [](int, int) { return 0.75f; }, 7200);
    const std::string shader = "// #audio smooth=0\nuniform vec4 uCue[1];\n";
    const int base = LumethShaderModel::modelForSource(shader)->audioProps()[0].poolBase;
    for (int b = 0; b < 4; ++b) {
        EXPECT_FLOAT_EQ(band(fill(shader, 7201), base, b), 0.75f) << b;
        EXPECT_EQ(band(fill(shader, 10), base, b), 0.0f) << b;
    }
}

TEST_F(LumethAudioPool, SmoothingGateAndWaveformFollowTheirLanes) {
    // Band 0 rises by 0.01 per frame. Band 1 is loud (0.9) in frames 8 and 9, then below the gate
    // (0.5) in frames 10 to 15, then silent.
    const double key = publish("ramp", 2, [](int f, int b) {
        if (b == 0) return 0.01f * float(f);
        if (f == 8 || f == 9) return 0.9f;
        return f >= 10 && f <= 15 ? 0.5f : 0.0f;
    });
    const std::string shader = "// #audio waveform=4\nuniform vec4 uA[1];\n";
    const auto model = LumethShaderModel::modelForSource(shader);
    const LumethAudioProp& audio = model->audioProps()[0];
    lanes_["uA"] = key;
    // Four bands from two: bands 0 and 1 read working band 0, bands 2 and 3 working band 1.

    // No smoothing: the frame itself. Smoothing 1 s over hops of 0.1 s: ten taps centred on t.
    lanes_["uA.smooth"] = 0;
    EXPECT_NEAR(band(fill(shader, 2.0), audio.poolBase, 0), 0.2f, 1e-5);
    lanes_["uA.smooth"] = 1.0;
    EXPECT_NEAR(band(fill(shader, 2.0), audio.poolBase, 0), 0.2f, 1e-5);  // a ramp averages to its centre
    lanes_["uA.smooth"] = 0;

    // A gate of -40 dB is a level of 45/70. With no release, what is below it now is 0.
    lanes_["uA.gate"] = -40;
    lanes_["uA.release"] = 0;
    EXPECT_EQ(band(fill(shader, 1.1), audio.poolBase, 2), 0.0f);
    EXPECT_EQ(band(fill(shader, 1.1), audio.poolBase, 0), 0.0f);
    // Release 0.5 s, hop 0.1 s: two hops after the band was last above the gate it keeps 60 %;
    // six hops after, beyond the look-back of five, nothing.
    lanes_["uA.release"] = 0.5;
    EXPECT_NEAR(band(fill(shader, 1.1), audio.poolBase, 2), 0.5f * 0.6f, 1e-4);
    EXPECT_EQ(band(fill(shader, 1.5), audio.poolBase, 2), 0.0f);
    EXPECT_NEAR(band(fill(shader, 0.9), audio.poolBase, 2), 0.9f, 1e-4);  // above it now: whole
    lanes_.erase("uA.gate");

    // The waveform window is clamped to 0.25 s and filled from the file's waveform.
    lanes_["uA.wavewindow"] = 1.0;
    const auto pool = fill(shader, 1.0);
    for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(band(pool, audio.waveformPoolIndex, k), 0.5f) << k;
}

TEST_F(LumethAudioPool, ARepublishedFileIsOpenedAfreshAndThreeSourcesTakeTurns) {
    const double a = publish("a", 4, [](int, int) { return 0.25f; });
    const double b = publish("b", 4, [](int, int) { return 0.5f; });
    const double c = publish("c", 4, [](int, int) { return 0.75f; });
    const std::string shader = "// #audio smooth=0\nuniform vec4 uX[1];\n";
    const int base = LumethShaderModel::modelForSource(shader)->audioProps()[0].poolBase;
    for (int round = 0; round < 2; ++round) {
        for (const auto& [key, level] : {std::pair{a, 0.25f}, std::pair{b, 0.5f}, std::pair{c, 0.75f}}) {
            lanes_["uX"] = key;
            EXPECT_FLOAT_EQ(band(fill(shader, 1.0), base, 0), level);
        }
    }
    // Published again with other values: a new file, new values.
    manifest_ = nlohmann::json::array();
    publish("a", 4, [](int, int) { return 1.0f; });
    lanes_["uX"] = a;
    EXPECT_FLOAT_EQ(band(fill(shader, 1.0), base, 0), 1.0f);
}

}  // namespace
}  // namespace vantrel
