/*
 * Fills in a stock message from domain and code when an error is raised without a description.
 */
#include "Vantrel_Quen_FCP/Audio/AudioEngineError.hpp"

namespace vantrel {

namespace {
std::string standardDescription(const std::string& domain, int code) {
    return "The operation couldn't be completed. (" + domain + " error " + std::to_string(code) + ".)";
}
}  // namespace

// The base is initialized first, so domain is read before it is moved.
AudioEngineError::AudioEngineError(std::string domain, int code, const std::string& description)
    : std::runtime_error(description.empty() ? standardDescription(domain, code) : description),
      domain_(std::move(domain)),
      code_(code) {}

}  // namespace vantrel
