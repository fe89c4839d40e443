// Calls into each engine the bootstrap builds, so a missing or mismatched library fails here
// rather than deep inside a layer's tests.
#include <gtest/gtest.h>
#include <llama.h>
#include <parakeet.h>
#include <string>
#include <whisper.h>

TEST(ThirdPartyLink, EnginesLinkAndAnswer) {
    EXPECT_NE(std::string(whisper_print_system_info()), "");
    EXPECT_NE(std::string(parakeet_version()), "");
    EXPECT_GT(llama_max_devices(), 0u);
}
