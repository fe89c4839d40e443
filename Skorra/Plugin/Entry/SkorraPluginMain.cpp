// The drawing plug-in library's entry: it registers the principal class with its on-screen control.

#include "Skorra/Plugin/Core/SkorraPlugin.hpp"
#include "Skorra/Plugin/Tools/SkorraOSC.hpp"

VANTREL_FXPLUG_ENTRY(std::uint32_t abiVersion, vantrel::FxPrincipalRegistrar* registrar) {
    if (abiVersion != vantrel::kFxPlugABIVersion || !registrar) return false;
    vantrel::SkorraRegisterPrincipalClass(*registrar, [](vantrel::FxAPIManager& apiManager) {
        return std::make_unique<vantrel::SkorraOSC>(apiManager);
    });
    vantrel::FxPlugInJoinHostMainThread(*registrar);
    return true;
}
