#pragma once

#include <stdexcept>
#include <string>

namespace vantrel {

// The one error of the HTTP layer. `what()` is a sentence a user can read; `detail()` carries the
// transport's own words for the log (never shown, never holding request headers or bodies).
class NetError : public std::runtime_error {
public:
    enum class Kind {
        invalidRequest,  // a URL or method the transport refuses before sending anything
        cannotConnect,   // name resolution, refused or reset connection, TLS failure
        timedOut,        // a connect, idle or total time-out ran out
        httpStatus,      // the server answered with a status outside 200..299 (see httpStatus())
        cancelled,       // the caller's stop token asked to stop
        fileSystem,      // a download's file could not be written or moved into place
        insecureRedirect,  // an https address redirected to a plain http one, which is not followed
        responseTooLarge,  // a successful answer's body is larger than the request allows
        transport,       // any other transfer failure
    };

    NetError(Kind kind, const std::string& userMessage, std::string detail = {}, int httpStatus = 0);

    Kind kind() const { return kind_; }
    // The HTTP status for Kind::httpStatus, else 0.
    int httpStatus() const { return httpStatus_; }
    const std::string& detail() const { return detail_; }

private:
    Kind kind_;
    std::string detail_;
    int httpStatus_;
};

}  // namespace vantrel
