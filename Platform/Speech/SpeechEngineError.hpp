#pragma once

#include <stdexcept>
#include <string>

namespace vantrel {

// A speech engine that could not be loaded or failed while recognising. The message is for the
// user; the detail (what exactly is wrong with a damaged file) is for the log.
class SpeechEngineError : public std::runtime_error {
public:
    enum class Kind { missingFile, damagedFile, failed };

    explicit SpeechEngineError(const std::string& message, Kind kind = Kind::failed, std::string detail = {})
        : std::runtime_error(message), kind_(kind), detail_(std::move(detail)) {}

    Kind kind() const { return kind_; }
    const std::string& detail() const { return detail_; }

private:
    Kind kind_;
    std::string detail_;
};

}  // namespace vantrel
