/*
 * Makes UUID texts through the platform and checks the shape of given ones, character by
 * character; the version digit isn't looked at, so any hex digit passes there.
 */
#include "VantrelKit/QVUUID.hpp"

#include "Platform/Foundation/UUID.hpp"

namespace vantrel {

std::string QVMakeUUIDString() { return newUUIDString(); }

bool QVIsValidInstanceUUID(std::string_view uuid) {
    if (uuid.size() != 36) return false;
    for (std::size_t i = 0; i < uuid.size(); ++i) {
        const char c = uuid[i];
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (dash ? c != '-' : !hex) return false;
    }
    return true;
}

}  // namespace vantrel
