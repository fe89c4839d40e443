#pragma once

#include <optional>
#include <string>
#include <sys/types.h>

namespace vantrel::testing {

// An Xvfb server of the test's own on a free display number, stopped when the object dies. Tests
// that need a real X server skip when Xvfb is not installed or does not start.
class PrivateXServer {
public:
    // Starts Xvfb with one screen of that size (24-bit colour) and waits until it names its
    // display; nothing on failure.
    static std::optional<PrivateXServer> start(int width = 640, int height = 480);
    ~PrivateXServer();
    PrivateXServer(PrivateXServer&& other) noexcept;
    PrivateXServer& operator=(PrivateXServer&&) = delete;
    PrivateXServer(const PrivateXServer&) = delete;

    // ":<n>".
    const std::string& displayName() const { return displayName_; }

private:
    PrivateXServer(pid_t process, std::string displayName) : process_(process), displayName_(std::move(displayName)) {}

    pid_t process_ = -1;
    std::string displayName_;
};

}  // namespace vantrel::testing
