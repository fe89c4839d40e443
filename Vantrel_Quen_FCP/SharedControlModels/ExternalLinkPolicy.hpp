#pragma once

#include <string_view>

namespace vantrel {

// Which addresses from outside (the update checker's release notes and feedback page) the
// extension hands to the system to open: only https addresses with a host. Anything else (a
// file, a script, another scheme the system would launch an app for) is never opened. Any thread.
namespace ExternalLinkPolicy {

bool isOpenable(std::string_view url);

}  // namespace ExternalLinkPolicy

}  // namespace vantrel
