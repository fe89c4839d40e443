// Every test program gets user defaults of its own. ctest runs test programs side by side in one
// session, and the standard defaults domain is a file under XDG_CONFIG_HOME: without this, one
// program's settings (a test server's address, say) would leak into another's requests.
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

const bool kSettingsIsolated = [] {
    const char* base = std::getenv("XDG_CONFIG_HOME");
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/test-process-XXXXXX";
    if (::mkdtemp(pattern.data()) != nullptr) {
        ::setenv("XDG_CONFIG_HOME", pattern.c_str(), 1);
    }
    return true;
}();

}  // namespace
