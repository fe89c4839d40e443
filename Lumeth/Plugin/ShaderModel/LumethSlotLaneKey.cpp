#include "Lumeth/Plugin/ShaderModel/LumethSlotLaneKey.hpp"

namespace vantrel {

// TODO(issue 11): forward to the framework's QVSlotLaneKey once VantrelKit provides it.
std::string LumethSlotLaneKey(std::string_view scope, std::string_view instanceID, std::string_view key) {
    std::string result;
    result.reserve(scope.size() + instanceID.size() + key.size() + 2);
    result.append(scope).append("/").append(instanceID).append("/").append(key);
    return result;
}

}  // namespace vantrel
