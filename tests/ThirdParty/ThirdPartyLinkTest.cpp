// Calls into each engine the bootstrap builds, so a missing or mismatched library fails here
// rather than deep inside a layer's tests.
#include <gtest/gtest.h>
#include <llama.h>
#include <parakeet.h>
#include <whisper.h>

#include <cstdlib>
#include <string>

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
