/*
 * Runs a single test of the current executable in a child process and judges how it ended. The
 * starter finds the program through /proc/self/exe and returns a process id, which the caller
 * hands to endedWell once, so that the child is reaped.
 */
#include "tests/Support/ThisTestProgram.hpp"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <filesystem>
#include <string_view>

extern char** environ;

namespace vantrel::testing {

pid_t startThisTestProgram(const std::string& test, const std::vector<std::pair<std::string, std::string>>& variables) {
    std::error_code error;
    const std::string program = std::filesystem::read_symlink("/proc/self/exe", error).string();
    if (error) {
        return -1;
    }
    std::vector<std::string> arguments{program, "--gtest_filter=" + test};
    std::vector<std::string> environment;
    for (const auto& [name, value] : variables) {
        // The given variables come first, because getenv commonly returns the first match when a
        // name occurs twice.
        environment.push_back(name + "=" + value);
    }
    for (char** variable = environ; *variable; ++variable) {
        if (!std::string_view(*variable).starts_with("GTEST_")) {
            environment.emplace_back(*variable);
        }
    }
    // Pointers are taken only now that both string lists have stopped growing, as a reallocation
    // could leave them dangling.
    std::vector<char*> argv, envp;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    for (std::string& variable : environment) {
        envp.push_back(variable.data());
    }
    envp.push_back(nullptr);
    pid_t process = 0;
    return posix_spawn(&process, program.c_str(), nullptr, nullptr, argv.data(), envp.data()) == 0 ? process : -1;
}

bool endedWell(pid_t process) {
    int status = 0;
    pid_t ended = 0;
    while ((ended = ::waitpid(process, &status, 0)) < 0 && errno == EINTR) {
    }
    return ended == process && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace vantrel::testing
