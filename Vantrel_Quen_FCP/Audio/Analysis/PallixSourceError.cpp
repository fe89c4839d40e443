/*
 * Builds the exception text from the failure kind: the first two kinds have fixed sentences and
 * ignore the reason, while the other two pass it on unchanged.
 */
#include "Vantrel_Quen_FCP/Audio/Analysis/PallixSourceError.hpp"

namespace vantrel {

namespace {
std::string describe(PallixSourceError::Kind kind, const std::string& reason) {
    switch (kind) {
        case PallixSourceError::Kind::noContainer:
            return "Couldn't reach the shared container that plugins read from.";
        case PallixSourceError::Kind::emptySpectrogram:
            return "There's no analysis to publish.";
        case PallixSourceError::Kind::writeFailed:
        case PallixSourceError::Kind::manifestFailed:
            return reason;
    }
    // Reached only when kind holds a value outside the enumerators.
    return reason;
}
}  // namespace

PallixSourceError::PallixSourceError(Kind kind, const std::string& reason)
    : std::runtime_error(describe(kind, reason)), kind_(kind) {}

}  // namespace vantrel
