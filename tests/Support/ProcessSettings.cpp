// Every test program gets user defaults and user data of its own. ctest runs test programs side by
// side in one session; the standard defaults domain is a file under XDG_CONFIG_HOME and the user-data
// folder (thumbnails, library, models) lies under XDG_DATA_HOME: without this, one program's settings
// (a test server's address, say) would leak into another's requests, and its files into another's folders.
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

void givePrivateFolder(const char* variable) {
    const char* base = std::getenv(variable);
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/test-process-XXXXXX";
    if (::mkdtemp(pattern.data()) != nullptr) {
        ::setenv(variable, pattern.c_str(), 1);
    }
}

const bool kUserFoldersIsolated = [] {
    givePrivateFolder("XDG_CONFIG_HOME");
    givePrivateFolder("XDG_DATA_HOME");
    return true;
}();

}  // namespace
