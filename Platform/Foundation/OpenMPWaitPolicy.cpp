// How the threads of the speech and language engines wait for each other. The engines (ggml) run
// every step of their graphs on an OpenMP team and end each node of the graph at a barrier; a
// decoding step is a small graph, so its threads meet at a barrier every few microseconds, and
// between steps they wait while one thread samples the next token.
//
// A thread that sleeps at every barrier must be woken for the next one, which made each decoding
// step 5 to 20 times slower than spinning. But spinning on a machine whose processors are all busy
// takes them from the threads being waited for: a 10-second transcription at all processors but
// one took over 10 minutes instead of 16 seconds. So while a computation runs (EngineComputation)
// its team has as many threads as other programs leave processors free, and those threads spin
// for a few milliseconds at most; the team follows the load through the computation, so one begun
// on a quiet machine shrinks when other work arrives. Whenever no computation runs, or the team
// cannot fit, the threads sleep at once.
//
// GCC's OpenMP runtime reads its spin budget from the environment once, as the process starts,
// and offers no call to change it; it is linked statically into every program that links an
// engine (cmake/VantrelThirdParty.cmake), together with this file, whose constructor runs before
// the runtime's own and sets that budget to nothing. The runtime reads the budget from its
// variable at every wait, which is how a computation turns spinning on and off. A choice the user
// made in the environment (OMP_WAIT_POLICY or GOMP_SPINCOUNT) is kept and never changed; child
// processes inherit the setting like any other environment variable. The team's size is bounded
// the same way, through the runtime's thread limit (which OMP_THREAD_LIMIT sets), read at the start
// of every parallel region; a user's OMP_THREAD_LIMIT stays the upper bound.
#include "Platform/Foundation/OpenMPWaitPolicy.hpp"

#include <sched.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>

// The runtime's spin budgets, in iterations of its wait loop: the budget, and the one used while it
// runs more threads than the process may use processors.
extern "C" unsigned long long gomp_spin_count_var;
extern "C" unsigned long long gomp_throttled_spin_count_var;

// The runtime's global control variables, as GCC 12's runtime lays them out; only the thread limit
// is used, and only once a check at start-up has shown it is where this layout says.
struct OpenMPGlobalControls {
    unsigned long threads;
    int schedule;
    int scheduleChunk;
    int defaultDevice;
    unsigned threadLimit;
};
extern "C" OpenMPGlobalControls gomp_global_icv;
extern "C" int omp_get_thread_limit();

namespace vantrel {

namespace {

bool managedHere = false;
bool teamSizeManaged = false;

// Whether the runtime reads its thread limit where this file writes it: a value written there must
// come back from the runtime's own call. Runs before the runtime reads its environment and before
// any thread exists.
bool threadLimitReachable() {
    unsigned* field = &gomp_global_icv.threadLimit;
    const unsigned saved = *field;
    *field = 7;
    const bool reachable = omp_get_thread_limit() == 7;
    *field = saved;
    return reachable && omp_get_thread_limit() == (saved > unsigned(INT_MAX) ? INT_MAX : int(saved));
}

__attribute__((constructor(101))) void chooseOpenMPWaitPolicy() {
    if (std::getenv("OMP_WAIT_POLICY") == nullptr && std::getenv("GOMP_SPINCOUNT") == nullptr) {
        ::setenv("OMP_WAIT_POLICY", "passive", 0);
        managedHere = true;
        teamSizeManaged = threadLimitReachable();
    }
}

// The limit the runtime had from its environment (OMP_THREAD_LIMIT), or none; read once it has
// read its environment, before the first computation changes it.
unsigned userThreadLimit() {
    static const unsigned limit = __atomic_load_n(&gomp_global_icv.threadLimit, __ATOMIC_RELAXED);
    return limit;
}

void setTeamLimit(std::optional<unsigned> threads) {
    const unsigned limit = threads ? std::min(*threads, userThreadLimit()) : userThreadLimit();
    __atomic_store_n(&gomp_global_icv.threadLimit, limit, __ATOMIC_RELAXED);
}

using Clock = std::chrono::steady_clock;

// Longer than the pause between two decoding steps, short enough that threads left waiting after
// the last step soon sleep.
constexpr auto kSpinTime = std::chrono::microseconds(2000);
constexpr auto kSampleEvery = std::chrono::milliseconds(250);
// The machine's counters advance in ticks of 10 ms per processor, so shorter readings mislead.
constexpr auto kFirstSample = std::chrono::milliseconds(100);
// A reading this old still starts a computation as it found the load, until the computation's own
// first reading, kFirstSample later: requests that come every few seconds (a chat's replies) then
// start spinning instead of sleeping through their first steps.
constexpr auto kStartFrom = std::chrono::seconds(10);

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

// The processors this process may run on.
cpu_set_t ownSet() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0 || CPU_COUNT(&set) == 0) {
        for (int i = 0; i < std::min(CPU_SETSIZE, int(sysconf(_SC_NPROCESSORS_ONLN))); ++i) {
            CPU_SET(i, &set);
        }
    }
    return set;
}

int ownProcessors() {
    const cpu_set_t set = ownSet();
    return std::max(1, CPU_COUNT(&set));
}

// Processors this process could use that nothing else keeps busy.
double freeProcessors(double othersBusy) { return std::max(0.0, ownProcessors() - othersBusy); }

// Processor seconds this process's processors have been busy, and this process's share of them.
// Only those processors count: a program kept to some of them (by taskset or a container) is not
// slowed by work on the others.
struct Reading {
    Clock::time_point at;
    double processorsBusy = 0;
    double ownBusy = 0;
};

std::optional<Reading> read() {
    const cpu_set_t set = ownSet();
    std::ifstream stat("/proc/stat");
    std::string line;
    unsigned long long ticks = 0;
    int counted = 0;
    while (std::getline(stat, line) && line.starts_with("cpu")) {
        int processor = -1;
        unsigned long long user = 0, nice = 0, system = 0, idle = 0, iowait = 0, irq = 0, softirq = 0;
        if (std::sscanf(line.c_str(), "cpu%d %llu %llu %llu %llu %llu %llu %llu", &processor, &user, &nice,
                        &system, &idle, &iowait, &irq, &softirq) == 8 &&
            processor >= 0 && processor < CPU_SETSIZE && CPU_ISSET(processor, &set)) {
            ticks += user + nice + system + irq + softirq;
            ++counted;
        }
    }
    if (counted == 0) {
        return std::nullopt;
    }
    timespec own{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &own);
    const double tick = 1.0 / double(sysconf(_SC_CLK_TCK));
    return Reading{Clock::now(), double(ticks) * tick, double(own.tv_sec) + double(own.tv_nsec) / 1e9};
}

// Processors kept busy by other programs between two readings.
double othersBusy(const Reading& from, const Reading& to) {
    const double seconds = std::chrono::duration<double>(to.at - from.at).count();
    if (seconds <= 0) {
        return 0;
    }
    return std::max(0.0, (to.processorsBusy - from.processorsBusy) - (to.ownBusy - from.ownBusy)) / seconds;
}

// Follows the load on this process's processors while computations run, and sizes their teams and
// turns spinning on or off for them.
class Monitor {
public:
    static Monitor& shared() {
        static Monitor* monitor = new Monitor;  // lives until exit, with its thread
        return *monitor;
    }

    // Processors other programs keep busy: from the running readings, or from two taken now.
    double busyNow() {
        if (const auto busy = recentBusy()) {
            return *busy;
        }
        const auto first = read();
        std::this_thread::sleep_for(kFirstSample);
        const auto second = read();
        if (!first || !second) {
            return 0;
        }
        const double busy = othersBusy(*first, *second);
        std::lock_guard lock(mutex_);
        remember(busy, second->at);
        return busy;
    }

    void begin(int threads) {
        std::lock_guard lock(mutex_);
        requests_.insert(threads);
        // Without a reading of the last few seconds the team starts whole and sleeping; the
        // computation's first reading, soon after, sizes it.
        if (recentBusyLocked(kStartFrom)) {
            decide(*recentBusy_);
        }
        if (!thread_.joinable()) {
            thread_ = std::thread([this] { follow(); });
        }
        changed_.notify_all();
    }

    void end(int threads) {
        std::lock_guard lock(mutex_);
        requests_.erase(requests_.find(threads));
        if (requests_.empty()) {
            setSpinning(false);
            setTeamLimit(std::nullopt);
            changed_.notify_all();
        }
    }

private:
    std::optional<double> recentBusy() {
        std::lock_guard lock(mutex_);
        return recentBusyLocked();
    }

    std::optional<double> recentBusyLocked(Clock::duration within = 4 * kSampleEvery) const {
        if (recentBusy_ && Clock::now() - recentAt_ < within) {
            return recentBusy_;
        }
        return std::nullopt;
    }

    void remember(double busy, Clock::time_point at) {
        recentBusy_ = busy;
        recentAt_ = at;
    }

    // Each computation's team gets an equal part of the free processors (the whole team it asked
    // for at most, one thread at least); the teams spin only while together they fit on them.
    void decide(double busy) {
        if (requests_.empty()) {
            return;
        }
        const double free = freeProcessors(busy);
        int perComputation = *requests_.rbegin();
        if (teamSizeManaged) {
            // A little slack, so that a processor that is idle but for a tick still counts as free.
            perComputation = std::max(1, int(std::floor((free + 0.2) / double(requests_.size()))));
            setTeamLimit(unsigned(perComputation));
        }
        int threads = 0;
        for (const int requested : requests_) {
            threads += std::min(requested, perComputation);
        }
        setSpinning(threads <= free + 0.5);
    }

    void follow() {
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [this] { return !requests_.empty(); });
            std::optional<Reading> last = read();
            auto wait = recentBusyLocked() ? kSampleEvery : kFirstSample;
            while (last && !requests_.empty()) {
                changed_.wait_until(lock, last->at + wait, [this] { return requests_.empty(); });
                const auto now = read();
                if (requests_.empty() || !now) {
                    break;
                }
                remember(othersBusy(*last, *now), now->at);
                decide(*recentBusy_);
                last = now;
                wait = kSampleEvery;
            }
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::thread thread_;
    std::multiset<int> requests_;  // the team each running computation asked for
    std::optional<double> recentBusy_;
    Clock::time_point recentAt_;
};

}  // namespace

std::optional<double> ownProcessorsBusySeconds() {
    if (const auto reading = read()) {
        return reading->processorsBusy;
    }
    return std::nullopt;
}

int engineThreadsNow(int most) {
    if (most <= 1) {
        return 1;
    }
    if (teamSizeManaged) {
        // The computation's team is sized while it runs (Monitor::decide).
        return std::min(most, ownProcessors());
    }
    // A team that cannot shrink leaves a quarter of the free processors as room for the bursts of
    // other programs, so its threads keep fitting (and spinning) while the load moves a little.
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
