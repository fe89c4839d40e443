// The shader plug-in library's entry: it registers the principal class and nothing else.

#include "Lumeth/Plugin/Core/Shell/LumethPlugin.hpp"

VANTREL_FXPLUG_ENTRY(std::uint32_t abiVersion, vantrel::FxPrincipalRegistrar* registrar) {
    if (abiVersion != vantrel::kFxPlugABIVersion || !registrar) return false;
    vantrel::LumethRegisterPrincipalClass(*registrar);
    return true;
}
