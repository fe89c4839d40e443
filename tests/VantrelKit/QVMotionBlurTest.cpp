/*
 * Turns motion blur settings in JSON into a fixed-size snapshot, then turns the snapshot into the
 * times at which a frame is sampled. The host supplies the frame duration, which converts the
 * shutter angle to seconds while the snapshot is made. After that, sample times depend on the
 * snapshot and the render time alone. The tests pin the byte layout, the handling of bad settings
 * and the spread of the times.
 */
#include "VantrelKit/QVMotionBlur.hpp"

#include <gtest/gtest.h>

#include <cstring>

#include "Platform/FxPlug/FxInMemoryHost.hpp"

namespace vantrel {
namespace {

// A frame lasts 0.04 s here, so a shutter of 180 degrees is open for 0.02 s and one of 360 degrees
// for the whole 0.04 s.
void setTo25fps(FxInMemoryHost& host) {
    FxInMemoryHost::Timing timing;
    timing.frameDuration = FxTime{1, 25};
    host.setTiming(timing);
}

TEST(QVMotionBlur, SnapshotHasTheSharedByteLayout) {
    FxInMemoryHost host;
    setTo25fps(host);
    const auto snapshot = QVMotionBlur::snapshotStateFromJSON(
        R"({"enabled":true,"shutterAngle":180,"samples":6,"technique":0})", &host, FxTime{10, 25});
    // Fatal on a mismatch, because the copies below read up to byte 24.
    ASSERT_EQ(sizeof snapshot, 24u);
    std::int32_t samples = 0;
    double shutter = 0.0;
    std::int32_t angle = 0;
    std::int32_t technique = -1;
    // The fields are copied out at fixed offsets, so moving or resizing one fails here even if its
    // accessor still works. The double sits at 8, on its natural alignment.
    std::memcpy(&samples, snapshot.bytes.data() + 4, 4);
    std::memcpy(&shutter, snapshot.bytes.data() + 8, 8);
    std::memcpy(&angle, snapshot.bytes.data() + 16, 4);
    std::memcpy(&technique, snapshot.bytes.data() + 20, 4);
    EXPECT_EQ(snapshot.bytes[0], 1);
    EXPECT_EQ(samples, 6);
    EXPECT_DOUBLE_EQ(shutter, 0.02);
    EXPECT_EQ(angle, 180);
    EXPECT_EQ(technique, 0);
}

TEST(QVMotionBlur, SettingsAreReadLeniently) {
    struct Case {
        const char* name;
        const char* json;
        bool enabled;
        std::int32_t samples;
        double shutter;
    };
    // An angle of 720 gives 0.04 s, the same as 360 degrees, and 1000 samples come down to 64. A
    // member of the wrong type falls back to its own default: "yes" leaves the blur off.
    const Case cases[] = {
        {"empty parameter: off with defaults", "", false, 6, 0.02},
        {"missing members take defaults", R"({"enabled":true})", true, 6, 0.02},
        {"samples and angle clamped", R"({"enabled":true,"samples":1000,"shutterAngle":720})", true, 64, 0.04},
        {"wrong types ignored", R"({"enabled":"yes","samples":"six"})", false, 6, 0.02},
        {"zero samples read as one", R"({"enabled":true,"samples":0})", true, 1, 0.02},
    };
    FxInMemoryHost host;
    setTo25fps(host);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto snapshot = QVMotionBlur::snapshotStateFromJSON(c.json, &host, FxTime::zero());
        EXPECT_EQ(snapshot.enabled(), c.enabled);
        EXPECT_EQ(snapshot.sampleCount(), c.samples);
        EXPECT_DOUBLE_EQ(snapshot.shutterSeconds(), c.shutter);
    }
    // Without a frame duration a 60 fps frame is assumed; one text read again follows the frame
    // duration of each call.
    EXPECT_DOUBLE_EQ(QVMotionBlur::snapshotStateFromJSON(R"({"shutterAngle":360})", nullptr, {}).shutterSeconds(),
                     1.0 / 60.0);
    // The same text is read with no host, with this host and with no host again, so a shutter
    // length remembered by text alone would show up as a wrong value.
    EXPECT_DOUBLE_EQ(QVMotionBlur::snapshotStateFromJSON(R"({"shutterAngle":360})", &host, {}).shutterSeconds(), 0.04);
    EXPECT_DOUBLE_EQ(QVMotionBlur::snapshotStateFromJSON(R"({"shutterAngle":360})", nullptr, {}).shutterSeconds(),
                     1.0 / 60.0);
}

TEST(QVMotionBlur, SampleTimesSpreadOverTheShutter) {
    FxInMemoryHost host;
    setTo25fps(host);
    auto snapshot = QVMotionBlur::snapshotStateFromJSON(R"({"enabled":true,"samples":4,"shutterAngle":360})", &host,
                                                        FxTime{50, 25});
    const FxTime render{50, 25};  // 2 s
    const auto times = QVMotionBlur::sampleTimesForState(snapshot, render);
    ASSERT_EQ(times.size(), 4u);
    // The 0.04 s shutter is centred on the render time and cut into four slices of 0.01 s, each
    // sampled at its middle: 0.005 s and 0.015 s to either side of 2 s.
    const double expected[] = {2.0 - 0.015, 2.0 - 0.005, 2.0 + 0.005, 2.0 + 0.015};
    for (std::size_t i = 0; i < times.size(); ++i) {
        EXPECT_NEAR(times[i].seconds(), expected[i], 1e-9);
    }

    snapshot.setEnabled(false);
    EXPECT_EQ(QVMotionBlur::sampleTimesForState(snapshot, render), std::vector<FxTime>{render});
    snapshot.setEnabled(true);
    snapshot.setSampleCount(1);
    EXPECT_EQ(QVMotionBlur::sampleTimesForState(snapshot, render).size(), 1u);
    snapshot.setSampleCount(3);
    // Three samples over a closed shutter would all fall on one instant, so a single render time
    // comes back instead of three equal ones.
    snapshot.setShutterSeconds(0.0);
    EXPECT_EQ(QVMotionBlur::sampleTimesForState(snapshot, render), std::vector<FxTime>{render});
}

}  // namespace
}  // namespace vantrel
