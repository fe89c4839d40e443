/*
 * Serializes console output with one process-wide mutex, flushing each line before the next caller
 * proceeds.
 */
#include "Vantrel_Quen_FCP/Media/ConsoleLine.hpp"

#include <iostream>
#include <mutex>

namespace vantrel {

void printConsoleLine(std::string_view line) {
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    std::cout << line << '\n' << std::flush;
}

}  // namespace vantrel
