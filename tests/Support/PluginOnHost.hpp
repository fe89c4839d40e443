#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "Platform/FxPlug/FxInMemoryHost.hpp"
#include "VantrelKit/QVInstanceState.hpp"
#include "tests/Support/QtTestApplication.hpp"

namespace vantrel::testing {

// A plug-in on a host in memory with its parameters declared, a clip of four seconds at 25 frames
// a second, and the widget test application. The plug-in may be destroyed early to see what its
// views do without it.
template <class Plugin>
class PluginOnHost : public ::testing::Test {
protected:
    PluginOnHost() {
        qtTestApplication();
        plugin = std::make_unique<Plugin>(host);
        FxError error;
        EXPECT_TRUE(plugin->addParameters(&error)) << error.description;
        FxInMemoryHost::Timing timing;
        timing.effectDuration = FxTime::fromSeconds(4);
        timing.frameDuration = FxTime::fromSeconds(1.0 / 25.0);
        host.setTiming(timing);
    }
    ~PluginOnHost() override {
        plugin.reset();
        QVInstanceStateRemoveForAPI(&host);
    }

    FxInMemoryHost host;
    std::unique_ptr<Plugin> plugin;
};

}  // namespace vantrel::testing
