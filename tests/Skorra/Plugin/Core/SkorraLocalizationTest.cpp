/*
 * Checks that the localization resources are found beside the running program, that a format gets
 * its arguments filled in, and that a text without a table entry comes back unchanged.
 */
#include "Skorra/Plugin/Core/SkorraLocalization.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace vantrel {
namespace {

TEST(SkorraLocalization, FormatsTextsFromThePluginsTable) {
    ASSERT_TRUE(SkorraLocalizationBundle()) << "the resources are staged beside the program";
    EXPECT_TRUE(std::filesystem::is_regular_file(*SkorraLocalizationBundle() / "SkorraUI.json"));
    EXPECT_EQ(SkorraLocalizedFormat("%@ Centerline", {"Logo"}), "Logo Centerline");
    EXPECT_EQ(SkorraLocalized("A text the table lacks"), "A text the table lacks");
}

}  // namespace
}  // namespace vantrel
