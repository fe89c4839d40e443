// A real qv-ai-helper process for tests that need one: the program built beside the test, a
// temporary shared container, a model hub on 127.0.0.1 that serves a tiny generated model, and the
// settings that point a tool at that program. Header only; shared by the test programs that start
// the helper.
#pragma once

#include "Platform/Foundation/DispatchQueue.hpp"
#include "Platform/Foundation/UserDefaults.hpp"
#include "VantrelAI/Providers/LocalAIHelperIPC.hpp"
#include "VantrelAI/Providers/LocalAIHelperSocket.hpp"
#include "VantrelAI/Providers/LocalModelCatalog.hpp"
#include "VantrelAI/Providers/QVAIEngine.hpp"
#include "tests/Support/FakeModelHub.hpp"
#include "tests/Support/TemporaryFolder.hpp"
#include "tests/Support/TinyGGUFModel.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace vantrel::testing {

inline std::filesystem::path helperProgram() {
    return std::filesystem::read_symlink("/proc/self/exe").parent_path() / "qv-ai-helper";
}

// Waits until the process ends (it need not be our child); false when it is still running.
inline bool waitForExit(pid_t pid, std::chrono::milliseconds timeout) {
    const int pidFD = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (pidFD < 0) {
        return true;  // already gone
    }
    pollfd watched{pidFD, POLLIN, 0};
    const bool ended = ::poll(&watched, 1, static_cast<int>(timeout.count())) == 1;
    ::close(pidFD);
    return ended;
}

// The process serving the socket now, found through the connection's peer credentials.
inline std::optional<pid_t> servingHelper(const std::string& socketPath) {
    auto fd = LocalAIHelperSocket::clientConnect(socketPath);
    if (!fd) {
        return std::nullopt;
    }
    ucred peer{};
    socklen_t length = sizeof(peer);
    const bool known = ::getsockopt(*fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0;
    ::close(*fd);
    return known ? std::optional<pid_t>(peer.pid) : std::nullopt;
}

// Asks whatever helper serves the socket to shut down, and waits for it to go.
inline void shutDownHelper(const std::string& socketPath) {
    using namespace std::chrono_literals;
    const auto pid = servingHelper(socketPath);
    if (!pid) {
        return;
    }
    if (auto fd = LocalAIHelperSocket::clientConnect(socketPath)) {
        HelperRequest request;
        request.control = "shutdown";
        try {
            HelperFraming::write(request.encode(), *fd);
            HelperFraming::read(*fd);
        } catch (const std::exception&) {
        }
        ::close(*fd);
    }
    if (!waitForExit(*pid, 20s)) {
        ::kill(*pid, SIGKILL);
        waitForExit(*pid, 20s);
    }
}

class HelperProcessTest : public ::testing::Test {
protected:
    // Publishes a tiny model for the catalogue entry `modelID` on the hub, one that answers every
    // request with `reply`, and points the tools' settings at the helper program.
    void setUpHelper(const std::string& modelID, const std::string& reply) {
        drainMainQueue();
        ASSERT_TRUE(std::filesystem::exists(helperProgram())) << "build the qv-ai-helper target first";
        const auto model = LocalModelCatalog::model(modelID).value();
        TinyGGUFModelOptions says;
        says.reply = TinyGGUFModelOptions::Reply::says;
        says.spokenText = reply;
        writeTinyGGUFModel(folder / "model.gguf", says);
        std::ifstream file(folder / "model.gguf", std::ios::binary);
        std::stringstream bytes;
        bytes << file.rdbuf();
        hub.addFile(model.ggufRepoID, model.ggufFileName, bytes.str());
        hub.start();
        endpoint.emplace("HF_ENDPOINT", hub.baseURL());
        settings.set(std::string(QVAIEngine::kHelperPathKey), helperProgram().string());
    }

    // Ends whatever helper serves the socket and the one this test started.
    void stopHelpers() {
        hub.releaseHeldFiles();
        shutDownHelper(socketPath);
        if (startedHelper > 0) {
            ::kill(startedHelper, SIGKILL);
            int status;
            ::waitpid(startedHelper, &status, 0);
            startedHelper = -1;
        }
    }

    // Starts the helper the way the system would: no arguments, the shared container from the
    // environment, its log in a file of the test folder. Returns once it serves the socket; until
    // then a client would wake (and so start) a second helper of its own.
    void startHelper() {
        using namespace std::chrono_literals;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        const std::string log = (folder / "helper.log").string();
        posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        std::string program = helperProgram().string();
        char* argv[] = {program.data(), nullptr};
        ASSERT_EQ(posix_spawn(&startedHelper, program.c_str(), &actions, nullptr, argv, environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (servingHelper(socketPath) != startedHelper) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the helper did not come up";
            std::this_thread::sleep_for(10ms);
        }
    }

    TemporaryFolder folder;
    ScopedEnvironment container{"VANTREL_GROUP_CONTAINER", (folder / "g").string()};
    std::string socketPath = (folder / "g" / "qvai.sock").string();
    UserDefaults settings{"com.vantrel", folder / "config"};
    FakeModelHub hub;
    std::optional<ScopedEnvironment> endpoint;
    pid_t startedHelper = -1;
};

}  // namespace vantrel::testing
