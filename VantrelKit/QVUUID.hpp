#pragma once

#include <string>
#include <string_view>

namespace vantrel {

// A new random (version 4) UUID in upper-case text, e.g. "1B4E28BA-2FA1-41D2-883F-0016D3CCA427".
// Any thread.
std::string QVMakeUUIDString();

// True for a UUID in its text form: 36 characters, hex digits in groups of 8-4-4-4-12 joined by
// "-", either case. Only such a UUID may become part of a file name.
bool QVIsValidInstanceUUID(std::string_view uuid);

}  // namespace vantrel
