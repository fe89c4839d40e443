// Each plug-in's two modules as the viewer host opens them: the render module and the view module
// must share one copy of the plug-in's core, or what the inspector publishes for the whole process
// never reaches the render module.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "Hosts/FxHost/FxPlugInLibrary.hpp"
#include "Hosts/ViewerHost/FxViewModule.hpp"
#include "VantrelKit/QVOSCGuideBridge.hpp"

namespace vantrel {
namespace {

// The kit's process-wide frame duration and the drawing plug-in's guide bridge, by the names the
// modules export.
constexpr const char* kSharedGuideBridge = "_ZN7vantrel26SkorraSharedOSCGuideBridgeEv";
constexpr const char* kPublishFrameDuration = "_ZN7vantrel32QVSetProcessFrameDurationSecondsEd";
constexpr const char* kReadFrameDuration = "_ZN7vantrel29QVProcessFrameDurationSecondsEv";

// The file that holds the code a symbol of a loaded module resolves to.
std::string fileDefining(void* handle, const char* symbol) {
    Dl_info info{};
    void* address = dlsym(handle, symbol);
    if (address == nullptr || dladdr(address, &info) == 0 || info.dli_fname == nullptr) return {};
    return info.dli_fname;
}

TEST(LumethModules, ShareOneCoreSoTheInspectorsStateReachesTheRenderModule) {
    const auto library = FxPlugInLibrary::load(LUMETH_PLUGIN_MODULE);
    const auto views = FxViewModule::load(LUMETH_VIEWS_MODULE);
    ASSERT_NE(views->viewsForClass("LumethPlugin"), nullptr);
    void* render = dlopen(LUMETH_PLUGIN_MODULE, RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    void* view = dlopen(LUMETH_VIEWS_MODULE, RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    ASSERT_NE(render, nullptr);
    ASSERT_NE(view, nullptr);

    auto publish = reinterpret_cast<void (*)(double)>(dlsym(view, kPublishFrameDuration));
    auto read = reinterpret_cast<double (*)()>(dlsym(render, kReadFrameDuration));
    ASSERT_NE(publish, nullptr);
    ASSERT_NE(read, nullptr);
    publish(1.0 / 24.0);
    EXPECT_DOUBLE_EQ(read(), 1.0 / 24.0);

    // Neither module holds a copy of its own: both resolve to the one core library beside them.
    const std::string core = fileDefining(render, kReadFrameDuration);
    EXPECT_NE(core.find("libLumethPluginCore.so"), std::string::npos) << core;
    EXPECT_EQ(fileDefining(view, kReadFrameDuration), core);
    EXPECT_EQ(fileDefining(view, kPublishFrameDuration), fileDefining(render, kPublishFrameDuration));
    dlclose(view);
    dlclose(render);
}

TEST(SkorraModules, ShareOneCoreSoTheInspectorsStateReachesTheRenderModule) {
    const auto library = FxPlugInLibrary::load(SKORRA_PLUGIN_MODULE);
    const auto views = FxViewModule::load(SKORRA_VIEWS_MODULE);
    ASSERT_NE(views->viewsForClass("SkorraPlugin"), nullptr);
    void* render = dlopen(SKORRA_PLUGIN_MODULE, RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    void* view = dlopen(SKORRA_VIEWS_MODULE, RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    ASSERT_NE(render, nullptr);
    ASSERT_NE(view, nullptr);

    // Called through its own type: the sanitizers check the type of every call through a pointer.
    using BridgeGetter = QVOSCGuideBridge& (*)();
    auto fromView = reinterpret_cast<BridgeGetter>(dlsym(view, kSharedGuideBridge));
    auto fromRender = reinterpret_cast<BridgeGetter>(dlsym(render, kSharedGuideBridge));
    ASSERT_NE(fromView, nullptr);
    ASSERT_NE(fromRender, nullptr);
    EXPECT_EQ(&fromView(), &fromRender());

    const std::string core = fileDefining(render, kSharedGuideBridge);
    EXPECT_NE(core.find("libSkorraPluginCore.so"), std::string::npos) << core;
    EXPECT_EQ(fileDefining(view, kSharedGuideBridge), core);
    dlclose(view);
    dlclose(render);
}

}  // namespace
}  // namespace vantrel
