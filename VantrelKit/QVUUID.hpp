#pragma once

#include <string>

namespace vantrel {

// A new random (version 4) UUID in upper-case text, e.g. "1B4E28BA-2FA1-41D2-883F-0016D3CCA427".
// Any thread.
std::string QVMakeUUIDString();

}  // namespace vantrel
