#pragma once

#include <stdexcept>
#include <string>

namespace vantrel {

// The pasteboard cannot be reached: no GUI application runs in this process, or the call came
// from another thread than the application's. what() is a sentence for the user; detail() is for
// the log.
class PasteboardError : public std::runtime_error {
public:
    enum class Kind { unavailable };

    PasteboardError(Kind kind, std::string detail);

    Kind kind() const { return kind_; }
    const std::string& detail() const { return detail_; }

private:
    Kind kind_;
    std::string detail_;
};

}  // namespace vantrel
