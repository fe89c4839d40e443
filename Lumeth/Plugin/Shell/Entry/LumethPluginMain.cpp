// The shader plug-in library's entry: it registers the principal class and has the host drain the
// plug-in's main queue.

#include "Lumeth/Plugin/Shell/LumethPlugin.hpp"

VANTREL_FXPLUG_ENTRY(std::uint32_t abiVersion, vantrel::FxPrincipalRegistrar* registrar) {
    if (abiVersion != vantrel::kFxPlugABIVersion || !registrar) return false;
    vantrel::LumethRegisterPrincipalClass(*registrar);
    vantrel::FxPlugInJoinHostMainThread(*registrar);
    return true;
}
