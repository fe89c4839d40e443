// The drawing plug-in library's entry: it registers the principal class and nothing else.

#include "Skorra/Plugin/Core/SkorraPlugin.hpp"

VANTREL_FXPLUG_ENTRY(std::uint32_t abiVersion, vantrel::FxPrincipalRegistrar* registrar) {
    if (abiVersion != vantrel::kFxPlugABIVersion || !registrar) return false;
    vantrel::SkorraRegisterPrincipalClass(*registrar);
    return true;
}
