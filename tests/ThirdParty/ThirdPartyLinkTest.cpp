// Calls into each engine the bootstrap builds, so a missing or mismatched library fails here
// rather than deep inside a layer's tests.
#include "Platform/Foundation/OpenMPWaitPolicy.hpp"
#include "tests/Platform/Foundation/BusyProcessors.hpp"

#include <gtest/gtest.h>
#include <llama.h>
#include <parakeet.h>
#include <whisper.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <string>
#include <thread>

extern "C" unsigned long long gomp_spin_count_var;
extern "C" int omp_get_thread_limit();

namespace {

bool waitPolicyManaged() {
    const char* policy = std::getenv("OMP_WAIT_POLICY");
    return std::getenv("GOMP_SPINCOUNT") == nullptr && policy != nullptr && std::string(policy) == "passive";
}

}  // namespace

TEST(ThirdPartyLink, EnginesLinkAndAnswer) {
    EXPECT_NE(std::string(whisper_print_system_info()), "");
    EXPECT_NE(std::string(parakeet_version()), "");
    EXPECT_GT(llama_max_devices(), 0u);
}

// A program that links the engines starts with their OpenMP threads set to sleep at barriers
// (Platform/Foundation/OpenMPWaitPolicy.cpp) unless its environment already chose how they wait.
TEST(ThirdPartyLink, EngineThreadsWaitPassivelyUnlessTheEnvironmentChose) {
    if (std::getenv("GOMP_SPINCOUNT") != nullptr) {
        GTEST_SKIP() << "the environment sets GOMP_SPINCOUNT";
    }
    const char* policy = std::getenv("OMP_WAIT_POLICY");
    ASSERT_NE(policy, nullptr) << "the wait policy was not linked into the program";
    if (std::string(policy) != "passive") {
        GTEST_SKIP() << "the environment chose OMP_WAIT_POLICY=" << policy;
    }
}

// Whatever the load, the threads sleep at once outside computations, so none is left spinning.
TEST(ThirdPartyLink, EngineThreadsSleepAtOnceOutsideComputations) {
    if (!waitPolicyManaged()) {
        GTEST_SKIP() << "the environment chose how the threads wait";
    }
    EXPECT_EQ(gomp_spin_count_var, 0u);
    { const vantrel::EngineComputation computing(2); }
    EXPECT_EQ(gomp_spin_count_var, 0u);
}

TEST(ThirdPartyLink, EngineThreadsStayWithinTheirLimit) {
    EXPECT_EQ(vantrel::engineThreadsNow(1), 1);
    EXPECT_EQ(vantrel::engineThreadsNow(0), 1);
    const int most = int(std::max(2u, std::thread::hardware_concurrency()));
    const int threads = vantrel::engineThreadsNow(most);
    EXPECT_GE(threads, 1);
    EXPECT_LE(threads, most);
}

// A computation begun on processors other programs then fill shrinks its team to one thread; when it
// ends, the next may have a whole team again.
TEST(ThirdPartyLink, AComputationsTeamShrinksWhileOtherProgramsTakeItsProcessors) {
    if (!waitPolicyManaged() || std::getenv("OMP_THREAD_LIMIT") != nullptr) {
        GTEST_SKIP() << "the environment chose how the threads wait";
    }
    {
        const vantrel::EngineComputation computing(4);
        const vantrel::testing::BusyProcessors busy(std::chrono::seconds(120));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (omp_get_thread_limit() != 1 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_EQ(omp_get_thread_limit(), 1);
    }
    EXPECT_EQ(omp_get_thread_limit(), INT_MAX);
}
