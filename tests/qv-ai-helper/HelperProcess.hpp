#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace vantrel::testing {

// The helper program run as a real child process, its log lines (standard error) collected as
// they come. The program is the one the build made (VANTREL_HELPER_PROGRAM, else the one beside
// the test program). The child gets this
// process's environment with the given variables set (an empty value removes one). Destroying a
// child that still runs kills it.
class HelperProcess {
public:
    HelperProcess(const std::vector<std::string>& arguments, const std::map<std::string, std::string>& environment);
    ~HelperProcess();
    HelperProcess(const HelperProcess&) = delete;
    HelperProcess& operator=(const HelperProcess&) = delete;

    static std::string programPath();

    pid_t pid() const { return pid_; }
    // Waits for a log line containing the text; the whole line, or nothing after the timeout.
    std::optional<std::string> waitForLine(const std::string& text,
                                           std::chrono::milliseconds timeout = std::chrono::seconds(30));
    // Waits for the process to end, and for its log lines to be read to the last; its exit status,
    // or nothing after the timeout (or when it was ended by a signal).
    std::optional<int> waitForExit(std::chrono::milliseconds timeout = std::chrono::seconds(30));
    std::vector<std::string> lines();

private:
    void readLines(int fd);

    pid_t pid_ = -1;
    int pidFD_ = -1;
    std::optional<int> exitStatus_;
    bool reaped_ = false;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> lines_;
    bool streamEnded_ = false;
    std::thread reader_;
};

}  // namespace vantrel::testing
