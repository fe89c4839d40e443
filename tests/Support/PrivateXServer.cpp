/*
 * Launches Xvfb as a child process and learns its display number through a pipe. The child
 * inherits the write end, while this side reads characters until a newline, end of file or a
 * timeout. The resulting object owns the process, and its destructor ends and reaps it.
 */
#include "tests/Support/PrivateXServer.hpp"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace vantrel::testing {

std::optional<PrivateXServer> PrivateXServer::start(int width, int height) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) {
        return std::nullopt;
    }
    // Xvfb writes the display number it took to this descriptor once it accepts clients.
    const std::string fd = std::to_string(pipeEnds[1]);
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    std::vector<std::string> arguments{"Xvfb", "-displayfd", fd, "-screen", "0", screen, "-nolisten", "tcp"};
    std::vector<char*> argv;
    for (auto& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t process = -1;
    const int spawned = posix_spawnp(&process, "Xvfb", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // With this copy left open, a child that exits early would cause no end of file here, and the
    // loop below would sit out its timeout.
    close(pipeEnds[1]);
    if (spawned != 0) {
        close(pipeEnds[0]);
        return std::nullopt;
    }
    std::string number;
    pollfd waitFor{pipeEnds[0], POLLIN, 0};
    // The ten seconds apply to each wait for a byte, not to the whole number.
    while (poll(&waitFor, 1, 10000) > 0) {
        char c = 0;
        if (read(pipeEnds[0], &c, 1) != 1 || c == '\n') {
            break;
        }
        number += c;
    }
    close(pipeEnds[0]);
    if (number.empty()) {
        kill(process, SIGTERM);
        waitpid(process, nullptr, 0);
        return std::nullopt;
    }
    return PrivateXServer(process, ":" + number);
}

PrivateXServer::PrivateXServer(PrivateXServer&& other) noexcept
    : process_(other.process_), displayName_(std::move(other.displayName_)) {
    // The destructor skips a process id of -1, so the server is stopped by its new owner alone.
    other.process_ = -1;
}

PrivateXServer::~PrivateXServer() {
    if (process_ > 0) {
        kill(process_, SIGTERM);
        waitpid(process_, nullptr, 0);
    }
}

}  // namespace vantrel::testing
