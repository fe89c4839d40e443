#include "Platform/Foundation/TerminationRequest.hpp"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <semaphore.h>
#include <thread>
#include <unistd.h>

namespace vantrel::TerminationRequest {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT};

std::atomic<int> firstSignal{0};
std::chrono::milliseconds grace = kGracePeriod;
int notifyWriteEnd = -1;
// Posted by the first signal; the deadline thread waits on it. sem_post may be called from a handler.
sem_t graceStarts;

void onSignal(int number) {
    int none = 0;
    if (!firstSignal.compare_exchange_strong(none, number)) {
        endBy(number);  // a second request: the user means it
    }
    const char byte = 1;
    // Nothing to do when the pipe is full: the request is already readable.
    [[maybe_unused]] const auto written = ::write(notifyWriteEnd, &byte, 1);
    ::sem_post(&graceStarts);
}

// Ends the process once the grace period after the first signal has passed: a program that ends
// its own way is gone before then.
void enforceGracePeriod() {
    sigset_t signals;
    sigemptyset(&signals);
    for (const int number : kSignals) {
        sigaddset(&signals, number);
    }
    // The handlers run on another thread: this one only waits.
    ::pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    while (::sem_wait(&graceStarts) != 0 && errno == EINTR) {
    }
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(grace);
    timespec remaining{static_cast<time_t>(seconds.count()),
                       static_cast<long>(std::chrono::nanoseconds(grace - seconds).count())};
    while (::nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
    }
    endBy(firstSignal.load());
}

}  // namespace

int install(std::chrono::milliseconds gracePeriod) {
    static const int descriptor = [gracePeriod] {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0 || ::sem_init(&graceStarts, 0, 0) != 0) {
            return -1;
        }
        notifyWriteEnd = ends[1];
        grace = gracePeriod;
        try {
            std::thread(enforceGracePeriod).detach();
        } catch (const std::system_error&) {
            return -1;  // without the deadline a busy program could not be ended: keep the defaults
        }
        struct sigaction action {};
        action.sa_handler = onSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (const int number : kSignals) {
            struct sigaction current {};
            if (::sigaction(number, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) {
                continue;
            }
            ::sigaction(number, &action, nullptr);
        }
        return ends[0];
    }();
    return descriptor;
}

std::optional<int> signalNumber() {
    const int number = firstSignal.load();
    return number == 0 ? std::nullopt : std::optional<int>(number);
}

void endBy(int signalNumber) {
    // Only calls a signal handler may make: this also runs inside one.
    struct sigaction defaults {};
    defaults.sa_handler = SIG_DFL;
    sigemptyset(&defaults.sa_mask);
    ::sigaction(signalNumber, &defaults, nullptr);
    sigset_t signal;
    sigemptyset(&signal);
    sigaddset(&signal, signalNumber);
    ::pthread_sigmask(SIG_UNBLOCK, &signal, nullptr);
    ::raise(signalNumber);
    ::_exit(128 + signalNumber);
}

}  // namespace vantrel::TerminationRequest
