/*
 * Pins the provider list, with its raw values and display data, and the rule for offering the
 * local provider. That rule needs the runtime and enough memory, and its result decides whether
 * local appears among the available cases. The platform functions take runtime and memory as
 * arguments, so the limits can be tested on any machine.
 */
#include "VantrelAI/Providers/AIProvider.hpp"

#include "VantrelAI/Providers/AIPlatform.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vantrel {
namespace {

// Matching is exact: a different case, a display name or a trailing space gives no provider.
TEST(AIProvider, MapsOnlyExactRawValues) {
    struct Case {
        const char* name;
        std::string raw;
        std::optional<AIProvider> expected;
    };
    const Case cases[] = {
        {"local", "local", AIProvider::local},
        {"anthropic", "anthropic", AIProvider::anthropic},
        {"openai", "openai", AIProvider::openai},
        {"capitalised", "Local", std::nullopt},
        {"display name", "ChatGPT", std::nullopt},
        {"empty", "", std::nullopt},
        {"trailing space", "openai ", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AIProviders::fromRawValue(c.raw), c.expected);
    }
    // The round trip catches a listed provider whose raw value has no way back.
    for (AIProvider provider : AIProviders::allCases()) {
        EXPECT_EQ(AIProviders::fromRawValue(rawValue(provider)), provider);
    }
}

TEST(AIProvider, DescribesEachProvider) {
    EXPECT_THAT(AIProviders::allCases(),
                ::testing::ElementsAre(AIProvider::local, AIProvider::anthropic, AIProvider::openai));

    EXPECT_EQ(displayName(AIProvider::local), "Local");
    // A provider without a key has neither a console address nor a prefix hint, so both are empty
    // optionals here.
    EXPECT_FALSE(requiresAPIKey(AIProvider::local));
    EXPECT_EQ(keyConsoleURL(AIProvider::local), std::nullopt);
    EXPECT_EQ(keyPrefixHint(AIProvider::local), std::nullopt);

    EXPECT_EQ(displayName(AIProvider::anthropic), "Claude");
    EXPECT_TRUE(requiresAPIKey(AIProvider::anthropic));
    EXPECT_THAT(keyConsoleURL(AIProvider::anthropic).value(), ::testing::StartsWith("https://"));
    EXPECT_THAT(keyConsoleURL(AIProvider::anthropic).value(), ::testing::EndsWith("/settings/keys"));
    EXPECT_EQ(keyPrefixHint(AIProvider::anthropic).value().size(), 7u);

    EXPECT_EQ(displayName(AIProvider::openai), "ChatGPT");
    EXPECT_TRUE(requiresAPIKey(AIProvider::openai));
    EXPECT_THAT(keyConsoleURL(AIProvider::openai).value(), ::testing::StartsWith("https://"));
    EXPECT_THAT(keyConsoleURL(AIProvider::openai).value(), ::testing::EndsWith("/api-keys"));
    EXPECT_EQ(keyPrefixHint(AIProvider::openai).value().size(), 3u);
}

TEST(AIProvider, OffersLocalOnlyWhereItCanRun) {
    EXPECT_THAT(AIProviders::availableCases(true),
                ::testing::ElementsAre(AIProvider::local, AIProvider::anthropic, AIProvider::openai));
    EXPECT_THAT(AIProviders::availableCases(false), ::testing::ElementsAre(AIProvider::anthropic, AIProvider::openai));
    // The call without arguments must agree with the check of the real machine, whichever way that
    // turns out.
    EXPECT_EQ(AIProviders::availableCases(), AIProviders::availableCases(AIPlatform::supportsLocal()));
}

TEST(AIPlatform, SupportsLocalFromTwentyFourWholeGiBWithTheRuntime) {
    constexpr std::uint64_t GiB = 1ull << 30;
    struct Case {
        const char* name;
        bool runtime;
        std::uint64_t bytes;
        std::int64_t expectedGB;
        bool expectedSupport;
    };
    // Bytes are rounded down to whole GiB before the limit is applied. One byte under 24 GiB
    // therefore counts as 23 and is refused, while exactly 24 is accepted. Unknown memory is
    // passed as 0 and falls below the limit, and 64 GiB doesn't help without the runtime.
    const Case cases[] = {
        {"exactly 24 GiB", true, 24 * GiB, 24, true},
        {"a little under 24 GiB", true, 24 * GiB - 1, 23, false},
        {"16 GiB", true, 16 * GiB, 16, false},
        {"64 GiB", true, 64 * GiB, 64, true},
        {"no runtime", false, 64 * GiB, 64, false},
        {"memory unknown", true, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AIPlatform::physicalMemoryGB(c.bytes), c.expectedGB);
        EXPECT_EQ(AIPlatform::supportsLocal(c.runtime, c.bytes), c.expectedSupport);
    }
}

}  // namespace
}  // namespace vantrel
