// What arrives on the helper's socket: a stream of frames, each read as the helper reads a
// client's request and as a client reads the helper's reply.

#include "VantrelAI/Providers/LocalAIHelperIPC.hpp"
#include "fuzz/FuzzSupport.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vantrel;
    const auto path = fuzz::writeScratchFile("helper-stream", fuzz::inputText(data, size));
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        std::abort();
    }
    try {
        while (const auto body = HelperFraming::read(fd)) {
            try {
                const auto request = HelperRequest::decode(*body);
                if (!(HelperRequest::decode(request.encode()) == request)) {
                    std::abort();  // a request the helper would pass on differently
                }
            } catch (const HelperDecodeError&) {
            }
            try {
                const auto response = HelperResponse::decode(*body);
                (void)HelperResponse::decode(response.encode());
            } catch (const HelperDecodeError&) {
            }
        }
    } catch (const HelperFramingError&) {
    }
    ::close(fd);
    return 0;
}
