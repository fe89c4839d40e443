/*
 * Sends a log message to the live captures, stderr and syslog, with debug messages held back from
 * some of these. A LogCapture registers a list when built and removes it when destroyed; in
 * between, Logger::log() appends a copy of each record to it. The lists share one table behind one
 * mutex, which is released before the slower output starts.
 */
#include "Platform/Foundation/Logger.hpp"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <syslog.h>

namespace vantrel {

namespace {

struct Captures {
    std::mutex mutex;
    int nextID = 1;
    std::map<int, std::vector<LogRecord>> active;
};

Captures& captures() {
    static Captures* instance = new Captures();  // outlives every static that may log at exit
    return *instance;
}

int syslogPriority(LogLevel level) {
    switch (level) {
    case LogLevel::debug: return LOG_DEBUG;
    case LogLevel::info: return LOG_INFO;
    case LogLevel::notice: return LOG_NOTICE;
    case LogLevel::error: return LOG_ERR;
    case LogLevel::fault: return LOG_CRIT;
    }
    return LOG_NOTICE;
}

// Debug lines stay out of stderr unless asked for; they are for the developer at a terminal.
bool writesDebugToStderr() {
    // Read once, on first use; a variable that is set but empty also turns it on.
    static const bool enabled = std::getenv("VANTREL_LOG_DEBUG") != nullptr;
    return enabled;
}

}  // namespace

const char* logLevelName(LogLevel level) {
    switch (level) {
    case LogLevel::debug: return "debug";
    case LogLevel::info: return "info";
    case LogLevel::notice: return "default";
    case LogLevel::error: return "error";
    case LogLevel::fault: return "fault";
    }
    return "default";
}

std::string LogRecord::line() const {
    return subsystem + ":" + category + " " + logLevelName(level) + " " + message;
}

Logger::Logger(std::string subsystem, std::string category)
    : subsystem_(std::move(subsystem)), category_(std::move(category)) {}

void Logger::log(LogLevel level, const std::string& message) const {
    LogRecord record{subsystem_, category_, level, message};
    {
        auto& shared = captures();
        std::lock_guard lock(shared.mutex);
        for (auto& [id, records] : shared.active) {
            records.push_back(record);
        }
    }
    if (level != LogLevel::debug || writesDebugToStderr()) {
        // Joined with its newline and written in one call, so that lines from several threads do
        // not mix.
        const std::string text = record.line() + "\n";
        std::fwrite(text.data(), 1, text.size(), stderr);
    }
    if (level != LogLevel::debug) {
        // The fixed format keeps a '%' in a message from being read as a conversion.
        syslog(syslogPriority(level), "%s:%s %s", subsystem_.c_str(), category_.c_str(), message.c_str());
    }
}

LogCapture::LogCapture() {
    auto& shared = captures();
    std::lock_guard lock(shared.mutex);
    id_ = shared.nextID++;
    // Indexing creates the empty list that log() appends to; without it, at() in records() would
    // throw.
    shared.active[id_];
}

LogCapture::~LogCapture() {
    auto& shared = captures();
    std::lock_guard lock(shared.mutex);
    shared.active.erase(id_);
}

std::vector<LogRecord> LogCapture::records() const {
    auto& shared = captures();
    std::lock_guard lock(shared.mutex);
    return shared.active.at(id_);
}

std::vector<std::string> LogCapture::lines() const {
    std::vector<std::string> result;
    // This loops over a copy, so the mutex is not held while lines are built.
    for (const auto& record : records()) {
        result.push_back(record.line());
    }
    return result;
}

}  // namespace vantrel
