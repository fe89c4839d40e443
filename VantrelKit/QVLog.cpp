/*
 * Routes each message to one platform logger at a level chosen by its flag; the printf-style form
 * builds the text first and hands it to the string form.
 */
#include "VantrelKit/QVLog.hpp"

#include <cstdarg>
#include <cstdio>
#include <vector>

#include "Platform/Foundation/Logger.hpp"

namespace vantrel {

QVLog& QVLog::shared() {
    static QVLog log;
    return log;
}

void QVLog::logFlagValue(int flag, const char*, const char*, int, const std::string& message) {
    static const Logger logger("com.vantrel.kit", "plugin");
    switch (flag) {
        case 1:
            logger.error(message);
            break;
        case 2:
            logger.notice(message);
            break;
        case 8:
            logger.debug(message);
            break;
        default:
            logger.info(message);
            break;
    }
}

void QVLog::logFlagValue(int flag, const char* file, const char* function, int line, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    va_list copy;
    va_copy(copy, arguments);
    // This pass returns only the length, the second fills the buffer; vsnprintf uses up a va_list,
    // so each pass needs its own. A failed or empty format still logs an empty message.
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string message;
    if (length > 0) {
        std::vector<char> buffer(static_cast<std::size_t>(length) + 1);
        std::vsnprintf(buffer.data(), buffer.size(), format, arguments);
        message.assign(buffer.data(), static_cast<std::size_t>(length));
    }
    va_end(arguments);
    // A std::string argument selects the other overload, so this does not recurse.
    logFlagValue(flag, file, function, line, message);
}

}  // namespace vantrel
