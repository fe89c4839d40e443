#pragma once

#include "tests/Support/Journeys/DrivenApp.hpp"
#include "tests/Support/TemporaryFolder.hpp"

#include <nlohmann/json.hpp>

#include <sys/types.h>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vantrel::testing {

// A private home for the programs a journey starts: HOME and the XDG data, config, cache and
// runtime folders, all inside one temporary folder that goes when the object does. Programs started
// with one UserFolders share their settings and data, as two windows of one user do.
class UserFolders {
public:
    UserFolders();
    const std::filesystem::path& root() const { return folder_.path(); }
    std::filesystem::path home() const { return root() / "home"; }
    std::filesystem::path data() const { return root() / "data"; }
    std::filesystem::path config() const { return root() / "config"; }
    std::filesystem::path cache() const { return root() / "cache"; }
    std::filesystem::path runtime() const { return root() / "runtime"; }

private:
    TemporaryFolder folder_;
};

// One of this build's programs started for a journey, on the journey's X display, in a home of
// its own (UserFolders) and with the test-only UI probe on (Platform/UI/UIProbe), so that the
// journey can find its widgets and know when it has handled input. What it prints goes to a file
// that failure messages quote. The program's other environment is the test's (its D-Bus session,
// the sanitizers' settings).
class ProgramApp : public DrivenApp {
public:
    struct Launch {
        // A program of this build, found beside the test program ("quen-window"), or a path.
        std::string program;
        std::vector<std::string> arguments;
        // Added to or replacing the environment.
        std::vector<std::pair<std::string, std::string>> environment;
    };

    // Starts the program; throws JourneyError when it cannot.
    ProgramApp(XTestInput& input, const UserFolders& folders, Launch launch);
    // Asks a program still running to stop (SIGTERM) and kills it when it has not within the step time.
    ~ProgramApp() override;

    std::string name() const override;
    UiSnapshot widgets() override;
    std::string printed() const override;
    pid_t processID() const { return process_; }

    // What the program's state reporter says (UIProbe::setStateReporter); null without one. Throws
    // JourneyError when the program does not answer.
    nlohmann::json state();
    // Waits until the program shows a top-level window and returns what it shows.
    UiSnapshot waitUntilShown(std::chrono::milliseconds timeout = kStepTimeout);
    // Nothing while the program runs; once it has ended, its exit code, or minus the signal that
    // ended it.
    std::optional<int> exitStatus();
    // Waits until the program ends by itself; its exit status. Throws JourneyError when it does not.
    int waitForExit(std::chrono::milliseconds timeout = kStepTimeout);

protected:
    void letRun(std::chrono::milliseconds duration) override;
    unsigned long echoWindow() override;
    std::uint32_t lastEcho() override;
    void checkAlive() override;

private:
    // One question to the probe; nothing when the program does not answer (yet).
    std::optional<nlohmann::json> ask(const std::string& question);

    std::string programName_;
    std::filesystem::path probeSocket_;
    std::filesystem::path outputFile_;
    pid_t process_ = -1;
    std::optional<int> exitStatus_;
    unsigned long echoWindow_ = 0;
};

}  // namespace vantrel::testing
