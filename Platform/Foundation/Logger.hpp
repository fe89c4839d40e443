#pragma once

#include <functional>
#include <string>
#include <vector>

namespace vantrel {

// The system logger: messages with a subsystem, a category and a level, written to stderr and to
// syslog. Any thread may log. Arguments are logged as given; never pass secrets.
enum class LogLevel { debug, info, notice, error, fault };  // notice is the logger's default level

struct LogRecord {
    std::string subsystem;
    std::string category;
    LogLevel level;
    std::string message;

    // "subsystem:category level message", the form a capture compares against.
    std::string line() const;
};

class Logger {
public:
    Logger(std::string subsystem, std::string category);

    void log(LogLevel level, const std::string& message) const;
    void debug(const std::string& message) const { log(LogLevel::debug, message); }
    void info(const std::string& message) const { log(LogLevel::info, message); }
    void notice(const std::string& message) const { log(LogLevel::notice, message); }
    void error(const std::string& message) const { log(LogLevel::error, message); }
    void fault(const std::string& message) const { log(LogLevel::fault, message); }

private:
    std::string subsystem_;
    std::string category_;
};

const char* logLevelName(LogLevel level);

// Collects every record logged anywhere in the process while it lives, so tests can check the
// exact lines. Captures may nest; each sees the records logged during its own life.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<LogRecord> records() const;
    // The records' line() texts, in the order they were logged.
    std::vector<std::string> lines() const;

private:
    int id_;
};

}  // namespace vantrel
