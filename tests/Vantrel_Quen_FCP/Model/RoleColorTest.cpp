/*
 * Checks that role names map to colours: known roles have fixed ones, no role or an empty name is
 * grey, and other names are hashed.
 */
#include "Vantrel_Quen_FCP/Model/RoleColor.hpp"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

// The tolerance is far below one 8-bit step of about 0.0039.
void expectColor(const RoleColor& color, double red, double green, double blue) {
    EXPECT_NEAR(color.red, red, 1e-4);
    EXPECT_NEAR(color.green, green, 1e-4);
    EXPECT_NEAR(color.blue, blue, 1e-4);
}

// "A" is lowered before hashing; 177670 modulo 360 leaves the hue of 190.
TEST(RoleColor, KnownRolesInAnyCaseNoRoleGreyOthersHashed) {
    for (const char* name : {"dialogue", "Dialogue", "DIALOGUE"}) {
        SCOPED_TRACE(name);
        expectColor(RoleColor::of(std::string(name)), 29 / 255.0, 52 / 255.0, 84 / 255.0);
    }
    expectColor(RoleColor::of(std::string("Titles")), 80 / 255.0, 53 / 255.0, 133 / 255.0);
    expectColor(RoleColor::of(std::nullopt), 104 / 255.0, 111 / 255.0, 123 / 255.0);
    expectColor(RoleColor::of(std::string()), 104 / 255.0, 111 / 255.0, 123 / 255.0);

    // djb2("a") = 177670, hue 190 degrees, at saturation 0.62 and brightness 0.34.
    expectColor(RoleColor::of(std::string("A")), 0.1292, 0.304867, 0.34);
    // The full name is hashed, so the part before the dot does not bring dialogue's fixed colour.
    const auto english = RoleColor::of(std::string("Dialogue.English"));
    expectColor(english, RoleColor::derived("dialogue.english").red, RoleColor::derived("dialogue.english").green,
                RoleColor::derived("dialogue.english").blue);
}

}  // namespace
}  // namespace vantrel
