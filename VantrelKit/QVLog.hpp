#pragma once

#include <string>

namespace vantrel {

// The kit's logger, shared by every plug-in in the process. Flags: 1 failures (logged as errors),
// 2 warnings and undecodable input (notices), 8 render diagnostics (debug); other flags log as
// info. Only the message text is logged, so log captures compare exact lines. Any thread.
class QVLog {
public:
    static QVLog& shared();

    void logFlagValue(int flag, const char* file, const char* function, int line, const std::string& message);
    // printf-style form.
    void logFlagValue(int flag, const char* file, const char* function, int line, const char* format, ...)
        __attribute__((format(printf, 6, 7)));

private:
    QVLog() = default;
};

}  // namespace vantrel
