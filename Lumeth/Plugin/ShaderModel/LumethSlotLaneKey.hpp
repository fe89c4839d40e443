#pragma once

#include <string>
#include <string_view>

namespace vantrel {

// The lane key of `key` in one instance of a slot scope (a `#slots` group name, or the rack
// scope "~Rack"): the framework's scoped key, deterministic and never the bare key. Pure; any
// thread.
std::string LumethSlotLaneKey(std::string_view scope, std::string_view instanceID, std::string_view key);

}  // namespace vantrel
