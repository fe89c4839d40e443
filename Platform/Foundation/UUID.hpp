#pragma once

#include <string>

namespace vantrel {

// A new random (version 4) UUID, such as "E621E1F8-C36C-495A-93FC-0C247A3E6E5F". Any thread.
std::string newUUIDString();

}  // namespace vantrel
