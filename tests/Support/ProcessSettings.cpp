// Every test program gets user defaults and user data of its own. ctest runs test programs side by
// side in one session; the standard defaults domain is a file under XDG_CONFIG_HOME and the user-data
// folder (thumbnails, library, models) lies under XDG_DATA_HOME: without this, one program's settings
// (a test server's address, say) would leak into another's requests, and its files into another's folders.
//
// A program run by hand, without those variables, makes its folders in the temporary folder
// ($TMPDIR, else /tmp) and removes them when it exits normally; under folders given from outside
// (the test session's, or a developer's who wants to look at them afterwards) they stay for whoever
// gave them.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace {

// The folders this program made on its own, removed at a normal exit. A forked child (a death
// test) leaves through the same exit code and must not take its parent's folders with it.
class OwnFolders {
public:
    void add(std::string folder) { folders_.push_back(std::move(folder)); }
    ~OwnFolders() {
        if (::getpid() != owner_) return;
        for (const std::string& folder : folders_) {
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        }
    }

private:
    pid_t owner_ = ::getpid();
    std::vector<std::string> folders_;
};

// Made at start-up, before any other object of the program that might write into the folders, so
// it is destroyed after them.
OwnFolders& ownFolders() {
    static OwnFolders folders;
    return folders;
}

// The environment's value of a variable, or null when it is unset or empty.
const char* valueOf(const char* variable) {
    const char* value = std::getenv(variable);
    return value != nullptr && *value != '\0' ? value : nullptr;
}

void givePrivateFolder(const char* variable) {
    const char* base = valueOf(variable);
    const bool given = base != nullptr;
    if (!given) base = valueOf("TMPDIR") != nullptr ? valueOf("TMPDIR") : "/tmp";
    std::string pattern = std::string(base) + "/test-process-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) return;
    ::setenv(variable, pattern.c_str(), 1);
    if (!given) ownFolders().add(pattern);
}

const bool kUserFoldersIsolated = [] {
    givePrivateFolder("XDG_CONFIG_HOME");
    givePrivateFolder("XDG_DATA_HOME");
    return true;
}();

}  // namespace
