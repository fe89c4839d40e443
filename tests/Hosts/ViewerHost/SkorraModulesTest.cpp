// The drawing plug-in's two modules as the viewer host opens them: the render module (Skorra.so) and
// the view module (SkorraViews.so) must share one copy of the plug-in's core, or the inspector's
// writes (guide state, hooks, the AI draft) never reach the render module.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "Hosts/FxHost/FxPlugInLibrary.hpp"
#include "Hosts/ViewerHost/FxViewModule.hpp"

namespace vantrel {
namespace {

// The plug-in's process-wide guide bridge, by the name the modules export.
constexpr const char* kSharedGuideBridge = "_ZN7vantrel26SkorraSharedOSCGuideBridgeEv";

std::string fileDefining(void* handle, const char* symbol) {
    Dl_info info{};
    void* address = dlsym(handle, symbol);
    if (address == nullptr || dladdr(address, &info) == 0 || info.dli_fname == nullptr) return {};
    return info.dli_fname;
}

TEST(SkorraModules, ShareOneCoreSoTheInspectorsStateReachesTheRenderModule) {
    const auto library = FxPlugInLibrary::load(SKORRA_PLUGIN_MODULE);
    const auto views = FxViewModule::load(SKORRA_VIEWS_MODULE);
    ASSERT_NE(views->viewsForClass("SkorraPlugin"), nullptr);
    void* render = dlopen(SKORRA_PLUGIN_MODULE, RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    void* view = dlopen(SKORRA_VIEWS_MODULE, RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    ASSERT_NE(render, nullptr);
    ASSERT_NE(view, nullptr);

    using BridgeGetter = void* (*)();
    auto fromView = reinterpret_cast<BridgeGetter>(dlsym(view, kSharedGuideBridge));
    auto fromRender = reinterpret_cast<BridgeGetter>(dlsym(render, kSharedGuideBridge));
    ASSERT_NE(fromView, nullptr);
    ASSERT_NE(fromRender, nullptr);
    EXPECT_EQ(fromView(), fromRender());

    const std::string core = fileDefining(render, kSharedGuideBridge);
    EXPECT_NE(core.find("libSkorraPluginCore.so"), std::string::npos) << core;
    EXPECT_EQ(fileDefining(view, kSharedGuideBridge), core);
    dlclose(view);
    dlclose(render);
}

}  // namespace
}  // namespace vantrel
