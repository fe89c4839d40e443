#pragma once

#include <stdexcept>
#include <string>

namespace vantrel {

// The GPU layer's one error type. what() is a sentence for the user; detail() holds the driver's
// result code and the call that failed, for the log.
class GPUError : public std::runtime_error {
public:
    enum class Kind {
        noDevice,           // no Vulkan device, or the registry ID names none
        outOfMemory,        // a texture or buffer could not be allocated
        unsupported,        // a pixel format, sample count or usage the device lacks
        invalidArgument,    // a size of 0, a region outside the texture, a wrong descriptor
        pipelineFailed,     // a shader module or pipeline could not be built
        submissionFailed,   // the device refused or lost the work
    };
    GPUError(Kind kind, const std::string& userMessage, std::string detail = {})
        : std::runtime_error(userMessage), kind_(kind), detail_(std::move(detail)) {}
    Kind kind() const { return kind_; }
    const std::string& detail() const { return detail_; }

private:
    Kind kind_;
    std::string detail_;
};

}  // namespace vantrel
