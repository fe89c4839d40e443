/*
 * Hands saved effect bytes to a unit and reduces the outcome to a bool, logging each failure with
 * the effect's name.
 */
#include "Vantrel_Quen_FCP/Audio/Engine/FCPEffectState.hpp"

#include "Platform/Foundation/Logger.hpp"

namespace vantrel {

bool FCPEffectState::apply(const std::vector<std::uint8_t>& state, AudioEffectUnit& unit, const std::string& name) {
    static const Logger log("com.vantrel.audio", "FCPEffectState");
    // Returns before the unit is touched, so it keeps the state it had.
    if (state.empty()) {
        log.error("[FCPEffectState] no 'effectState' key in archive for " + name);
        return false;
    }
    const AudioUnitStatus status = unit.setClassInfo(state);
    if (status != 0) {
        log.error("[FCPEffectState] ClassInfo set failed (" + std::to_string(status) + ") for " + name);
        return false;
    }
    return true;
}

}  // namespace vantrel
