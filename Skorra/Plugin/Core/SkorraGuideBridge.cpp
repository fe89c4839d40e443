/*
 * The bridge is a function-local static, so the first call constructs it.
 */
#include "Skorra/Plugin/Core/SkorraGuideBridge.hpp"

namespace vantrel {

QVOSCGuideBridge& SkorraSharedOSCGuideBridge() {
    static QVOSCGuideBridge bridge;
    return bridge;
}

}  // namespace vantrel
