#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "Lumeth/Plugin/Core/Shell/LumethPlugin.hpp"
#include "Platform/FxPlug/FxInMemoryHost.hpp"
#include "VantrelKit/QVInstanceState.hpp"
#include "tests/Support/QtTestApplication.hpp"

namespace vantrel::testing {

// The shader plug-in on a host in memory with its parameters declared, a clip of four seconds at
// 25 frames a second, and the widget test application. The plug-in may be destroyed early to see
// what its views do without it.
class LumethPluginOnHost : public ::testing::Test {
protected:
    LumethPluginOnHost() {
        qtTestApplication();
        plugin = std::make_unique<LumethPlugin>(host);
        FxError error;
        EXPECT_TRUE(plugin->addParameters(&error)) << error.description;
        FxInMemoryHost::Timing timing;
        timing.effectDuration = FxTime::fromSeconds(4);
        timing.frameDuration = FxTime::fromSeconds(1.0 / 25.0);
        host.setTiming(timing);
    }
    ~LumethPluginOnHost() override {
        plugin.reset();
        QVInstanceStateRemoveForAPI(&host);
    }

    FxInMemoryHost host;
    std::unique_ptr<LumethPlugin> plugin;
};

}  // namespace vantrel::testing
