#include "Platform/Foundation/TerminationRequest.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <poll.h>
#include <unistd.h>

namespace vantrel {
namespace {

// Each case runs in a fresh process of this program (the death-test child), since the handlers
// are per process.
class TerminationRequestTest : public ::testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// Asks itself to stop and waits for the request to be readable; exits 7 when it came as sent.
[[noreturn]] void watchForTheRequest(int number) {
    const int descriptor = TerminationRequest::install();
    ::kill(::getpid(), number);
    pollfd entry{descriptor, POLLIN, 0};
    const bool readable = ::poll(&entry, 1, 60'000) == 1;
    ::_exit(readable && TerminationRequest::signalNumber() == number ? 7 : 1);
}

// Asks itself to stop and then never looks.
[[noreturn]] void stayBusy(int number) {
    TerminationRequest::install();
    ::kill(::getpid(), number);
    for (std::atomic<bool> busy{true};;) {
        busy.store(true);
    }
}

// A program that takes the request ends its own way, with the status it chooses.
TEST_F(TerminationRequestTest, ProgramThatWatchesEndsItsOwnWay) {
    for (const int number : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(number);
        EXPECT_EXIT(watchForTheRequest(number), ::testing::ExitedWithCode(7), "");
    }
}

// A program whose main thread never looks (busy, or blocked) is ended by the signal itself.
TEST_F(TerminationRequestTest, BusyProgramIsEndedByTheSignal) {
    for (const int number : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(number);
        EXPECT_EXIT(stayBusy(number), ::testing::KilledBySignal(number), "");
    }
}

}  // namespace
}  // namespace vantrel
