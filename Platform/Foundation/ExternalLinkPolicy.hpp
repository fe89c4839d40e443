#pragma once

#include <string_view>

namespace vantrel {

// Which addresses from outside (an update checker's release notes, a feedback page) the tools
// hand to the system to open: only https addresses with a host. Anything else (a
// file, a script, another scheme the system would launch an app for) is never opened. Any thread.
namespace ExternalLinkPolicy {

bool isOpenable(std::string_view url);

}  // namespace ExternalLinkPolicy

}  // namespace vantrel
