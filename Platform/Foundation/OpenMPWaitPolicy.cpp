// How the threads of the speech and language engines wait for each other. The engines (ggml) run
// every step of their graphs on an OpenMP team and end each node of the graph at a barrier; a
// decoding step is a small graph, so its threads meet at a barrier every few microseconds, and
// between steps they wait while one thread samples the next token.
//
// A thread that sleeps at every barrier must be woken for the next one, which made each decoding
// step 5 to 20 times slower than spinning. But spinning on a machine whose processors are all busy
// takes them from the threads being waited for: a 10-second transcription at all processors but
// one took over 10 minutes instead of 16 seconds. So the threads spin, for a few milliseconds at
// most, only while a computation runs (EngineComputation) and only while the processors it uses
// are free of other work; otherwise, and whenever no computation runs, they sleep at once.
//
// GCC's OpenMP runtime reads its spin budget from the environment once, as the process starts,
// and offers no call to change it; it is linked statically into every program that links an
// engine (cmake/VantrelThirdParty.cmake), together with this file, whose constructor runs before
// the runtime's own and sets that budget to nothing. The runtime reads the budget from its
// variable at every wait, which is how a computation turns spinning on and off. A choice the user
// made in the environment (OMP_WAIT_POLICY or GOMP_SPINCOUNT) is kept and never changed; child
// processes inherit the setting like any other environment variable.
#include "Platform/Foundation/OpenMPWaitPolicy.hpp"

#include <sched.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

// The runtime's spin budgets, in iterations of its wait loop: the budget, and the one used while it
// runs more threads than the process may use processors.
extern "C" unsigned long long gomp_spin_count_var;
extern "C" unsigned long long gomp_throttled_spin_count_var;

namespace vantrel {

namespace {

bool managedHere = false;

__attribute__((constructor(101))) void chooseOpenMPWaitPolicy() {
    if (std::getenv("OMP_WAIT_POLICY") == nullptr && std::getenv("GOMP_SPINCOUNT") == nullptr) {
        ::setenv("OMP_WAIT_POLICY", "passive", 0);
        managedHere = true;
    }
}

using Clock = std::chrono::steady_clock;

// Longer than the pause between two decoding steps, short enough that threads left waiting after
// the last step soon sleep.
constexpr auto kSpinTime = std::chrono::microseconds(2000);
constexpr auto kSampleEvery = std::chrono::milliseconds(250);
// The machine's counters advance in ticks of 10 ms per processor, so shorter readings mislead.
constexpr auto kFirstSample = std::chrono::milliseconds(100);

// What the runtime's wait loop does between two looks at the barrier.
inline void relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    __asm__ __volatile__("yield" ::: "memory");
#endif
}

// Iterations of a wait loop like the runtime's (one pause each) that take kSpinTime here.
unsigned long long spinIterations() {
    static const unsigned long long iterations = [] {
        constexpr int kProbe = 4000;
        double fastest = 1e9;
        for (int attempt = 0; attempt < 3; ++attempt) {
            const auto start = Clock::now();
            for (int i = 0; i < kProbe; ++i) {
                relax();
            }
            fastest = std::min(fastest, std::chrono::duration<double>(Clock::now() - start).count());
        }
        const double perIteration = std::max(fastest / kProbe, 1e-9);
        return static_cast<unsigned long long>(std::chrono::duration<double>(kSpinTime).count() / perIteration);
    }();
    return iterations;
}

void setSpinning(bool spin) {
    const unsigned long long budget = spin ? spinIterations() : 0;
    __atomic_store_n(&gomp_spin_count_var, budget, __ATOMIC_RELAXED);
    __atomic_store_n(&gomp_throttled_spin_count_var, std::min(budget, 100ull), __ATOMIC_RELAXED);
}

// The machine's processors, which its counters cover, and those this process may run on.
int machineProcessors() { return std::max(1, int(sysconf(_SC_NPROCESSORS_ONLN))); }

int ownProcessors() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        return std::max(1, CPU_COUNT(&set));
    }
    return machineProcessors();
}

// Processors this process could use that nothing else keeps busy.
double freeProcessors(double othersBusy) {
    return std::min(double(ownProcessors()), machineProcessors() - othersBusy);
}

// Processor seconds the whole machine has been busy, and this process's share of them.
struct Reading {
    Clock::time_point at;
    double machineBusy = 0;
    double ownBusy = 0;
};

std::optional<Reading> read() {
    std::ifstream stat("/proc/stat");
    std::string label;
    unsigned long long user = 0, nice = 0, system = 0, idle = 0, iowait = 0, irq = 0, softirq = 0, steal = 0;
    if (!(stat >> label >> user >> nice >> system >> idle >> iowait >> irq >> softirq >> steal) || label != "cpu") {
        return std::nullopt;
    }
    timespec own{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &own);
    const double tick = 1.0 / double(sysconf(_SC_CLK_TCK));
    return Reading{Clock::now(), double(user + nice + system + irq + softirq + steal) * tick,
                   double(own.tv_sec) + double(own.tv_nsec) / 1e9};
}

// Processors kept busy by other programs between two readings.
double othersBusy(const Reading& from, const Reading& to) {
    const double seconds = std::chrono::duration<double>(to.at - from.at).count();
    if (seconds <= 0) {
        return 0;
    }
    return std::max(0.0, (to.machineBusy - from.machineBusy) - (to.ownBusy - from.ownBusy)) / seconds;
}

// Follows the machine's load while computations run, and turns spinning on or off for them.
class Monitor {
public:
    static Monitor& shared() {
        static Monitor* monitor = new Monitor;  // lives until exit, with its thread
        return *monitor;
    }

    // Processors other programs keep busy: from the running readings, or from two taken now.
    double busyNow() {
        {
            std::lock_guard lock(mutex_);
            if (recentBusy_ && Clock::now() - recentAt_ < 4 * kSampleEvery) {
                return *recentBusy_;
            }
        }
        const auto first = read();
        std::this_thread::sleep_for(kFirstSample);
        const auto second = read();
        if (!first || !second) {
            return 0;
        }
        const double busy = othersBusy(*first, *second);
        std::lock_guard lock(mutex_);
        recentBusy_ = busy;
        recentAt_ = Clock::now();
        return busy;
    }

    void begin(int threads) {
        const double busy = busyNow();
        std::lock_guard lock(mutex_);
        threads_ += threads;
        decide(busy);
        if (!thread_.joinable()) {
            thread_ = std::thread([this] { follow(); });
        }
        changed_.notify_all();
    }

    void end(int threads) {
        std::lock_guard lock(mutex_);
        threads_ -= threads;
        if (threads_ == 0) {
            setSpinning(false);
            changed_.notify_all();
        }
    }

private:
    // Spinning only where the computing threads fit on processors nothing else uses.
    void decide(double busy) { setSpinning(threads_ > 0 && threads_ <= freeProcessors(busy) + 0.5); }

    void follow() {
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [this] { return threads_ > 0; });
            std::optional<Reading> last = read();
            while (last && threads_ > 0) {
                changed_.wait_until(lock, last->at + kSampleEvery, [this] { return threads_ == 0; });
                const auto now = read();
                if (threads_ == 0 || !now) {
                    break;
                }
                recentBusy_ = othersBusy(*last, *now);
                recentAt_ = now->at;
                decide(*recentBusy_);
                last = now;
            }
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::thread thread_;
    int threads_ = 0;
    std::optional<double> recentBusy_;
    Clock::time_point recentAt_;
};

}  // namespace

int engineThreadsNow(int most) {
    if (most <= 1) {
        return 1;
    }
    // A quarter of the free processors is left as room for the bursts of other programs, so the
    // threads keep fitting (and spinning) while the load moves a little.
    return std::clamp(int(std::floor(freeProcessors(Monitor::shared().busyNow()) * 0.75)), 1, most);
}

EngineComputation::EngineComputation(int threads) : threads_(std::max(1, threads)) {
    if (managedHere) {
        Monitor::shared().begin(threads_);
    }
}

EngineComputation::~EngineComputation() {
    if (managedHere) {
        Monitor::shared().end(threads_);
    }
}

}  // namespace vantrel

// Named on the link line of every program that links an engine, so the linker takes this file out
// of the library even though no code calls into it.
extern "C" const int vantrelOpenMPWaitPolicy = 1;
