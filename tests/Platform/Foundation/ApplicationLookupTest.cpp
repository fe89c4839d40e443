/*
 * Checks how an application's identifier leads to its folder through desktop entry files. Two
 * scoped variables point the XDG data folders into a temporary folder, so the machine's own
 * entries play no part. Each case then compares the Path found in the matching file, or nothing,
 * with what is expected.
 */
#include "Platform/Foundation/ApplicationLookup.hpp"

#include "tests/Support/TemporaryFolder.hpp"

#include <gtest/gtest.h>

#include <fstream>

using namespace vantrel;

TEST(ApplicationLookup, FindsTheApplicationByItsIdentity) {
    vantrel::testing::TemporaryFolder folder;
    const auto home = folder / "home";
    const auto system = folder / "system";
    vantrel::testing::ScopedEnvironment dataHome("XDG_DATA_HOME", home.string());
    // The relative entry comes first in the list and must not keep the lookup from reaching the
    // system folder after it.
    vantrel::testing::ScopedEnvironment dataDirs("XDG_DATA_DIRS", "relative:" + system.string());
    std::filesystem::create_directories(home / "applications");
    std::filesystem::create_directories(system / "applications");
    std::filesystem::create_directories(folder / "UserApp");
    std::filesystem::create_directories(folder / "SystemApp");
    // The temporary stream closes at the end of the statement, so the file is complete before any
    // lookup.
    auto write = [](const std::filesystem::path& file, const std::string& text) { std::ofstream(file) << text; };

    write(system / "applications/com.example.Both.desktop", "[Desktop Entry]\nPath=" + (folder / "SystemApp").string());
    // The user's copy wins over the system one. Its Path has spaces around the equals sign and a
    // carriage return to strip, while the localized Path and the one in a later group must not be
    // taken.
    write(home / "applications/com.example.Both.desktop",
          "# user copy\n[Desktop Entry]\nName=Both\nPath[de]=/elsewhere\nPath = " + (folder / "UserApp").string() +
              "\r\n[Desktop Action x]\nPath=/tmp\n");
    write(system / "applications/com.example.System.desktop",
          "[Desktop Entry]\nPath=" + (folder / "SystemApp").string() + "\n");
    // A hidden user entry also masks the system file of the same name, so the lookup gives nothing
    // instead of falling through.
    write(home / "applications/com.example.Hidden.desktop",
          "[Desktop Entry]\nHidden=true\nPath=" + (folder / "UserApp").string() + "\n");
    write(system / "applications/com.example.Hidden.desktop",
          "[Desktop Entry]\nPath=" + (folder / "SystemApp").string() + "\n");
    write(home / "applications/com.example.NoPath.desktop", "[Desktop Entry]\nExec=app\n");
    write(home / "applications/com.example.Gone.desktop", "[Desktop Entry]\nPath=" + (folder / "gone").string());
    write(home / "applications/com.example.Relative.desktop", "[Desktop Entry]\nPath=UserApp\n");

    struct Case {
        const char* identifier;
        std::optional<std::filesystem::path> expected;
    };
    const Case cases[] = {
        {"com.example.Both", folder / "UserApp"},
        {"com.example.System", folder / "SystemApp"},
        {"com.example.Hidden", std::nullopt},
        {"com.example.NoPath", std::nullopt},
        {"com.example.Gone", std::nullopt},
        {"com.example.Relative", std::nullopt},
        {"com.example.Missing", std::nullopt},
        {"../home/applications/com.example.Both", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.identifier);
        EXPECT_EQ(applicationFolder(c.identifier), c.expected);
    }
}
