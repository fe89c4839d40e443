/*
 * Checks how a version text is read, how the Subtitle template is found through an installed
 * application, and when that template counts as available. The lookup runs against a made-up
 * installation: environment variables point to a temporary folder with a desktop entry, which in
 * turn names the application folder. The version comes from a separate host object that is
 * registered for the length of a case. Availability needs both, while the template's path depends
 * on the installation alone.
 */
#include "Vantrel_Quen_FCP/Captions/FinalCutProLocator.hpp"

#include "Platform/ProApps/ProExtensionHost.hpp"
#include "tests/Support/TemporaryFolder.hpp"

#include <gtest/gtest.h>

#include <fstream>

using namespace vantrel;
namespace Locator = vantrel::FinalCutProLocator;

namespace {

// Stands in for the running host and reports whatever version text the case gives it.
class FixedHost : public FCPXHost {
public:
    explicit FixedHost(std::string version) : version_(std::move(version)) {}
    std::string name() const override { return "Host"; }
    std::string versionString() const override { return version_; }
    bool movePlayheadTo(double) override { return false; }

private:
    std::string version_;
};

// A host application installed under its identity, with or without the Subtitle title.
class InstalledHost {
public:
    // XDG_DATA_DIRS points to a folder that is never created, so an application installed on the
    // machine cannot influence the result.
    explicit InstalledHost(bool withSubtitle)
        : dataHome_("XDG_DATA_HOME", (folder_ / "data").string()), dataDirs_("XDG_DATA_DIRS", (folder_ / "none").string()) {
        const auto application = folder_ / "Host.app";
        std::filesystem::create_directories(folder_ / "data/applications");
        // The entry is named after the bundle identifier, and its Path line leads to the
        // application folder. The stream is a temporary, so the file is closed and complete when
        // the statement ends.
        std::ofstream(folder_ / "data/applications" / (std::string(Locator::kBundleIdentifier) + ".desktop"))
            << "[Desktop Entry]\nName=Host\nPath=" << application.string() << "\n";
        subtitle_ = application / Locator::kSubtitleTemplatePath;
        // The parent folder is made in both cases, so the template file itself is the only
        // difference between them.
        std::filesystem::create_directories(subtitle_.parent_path());
        if (withSubtitle) {
            std::ofstream(subtitle_) << "<ozml/>";
        }
    }
    const std::filesystem::path& subtitle() const { return subtitle_; }

private:
    // Must stay the first member: the members after it are initialised from its path, and members
    // are initialised in order of declaration.
    vantrel::testing::TemporaryFolder folder_;
    vantrel::testing::ScopedEnvironment dataHome_;
    vantrel::testing::ScopedEnvironment dataDirs_;
    std::filesystem::path subtitle_;
};

struct ScopedHost {
    explicit ScopedHost(std::shared_ptr<FCPXHost> host) { setProExtensionHost(std::move(host)); }
    // Clears the registered host, so a later case does not inherit this version.
    ~ScopedHost() { setProExtensionHost(nullptr); }
};

}  // namespace

TEST(FinalCutProLocator, ReadsVersionTexts) {
    struct Case {
        const char* text;
        std::optional<Locator::Version> expected;
    };
    // The first two usable numbers count and a missing second one is 0. Empty parts are skipped,
    // so ".12..4" gives 12 and 4. A part without a number is passed over, and so is one too large
    // to hold, which is why the long row of nines followed by .1 gives 1 and 0.
    const Case cases[] = {
        {"12.3", Locator::Version{12, 3}},  {"12.3.1", Locator::Version{12, 3}}, {"12.2.9", Locator::Version{12, 2}},
        {"13", Locator::Version{13, 0}},    {"11.1", Locator::Version{11, 1}},  {"12.3b2", Locator::Version{12, 3}},
        {".12..4", Locator::Version{12, 4}}, {"beta", std::nullopt},           {"", std::nullopt},
        {"x.7", Locator::Version{7, 0}},    {"99999999999999999999.1", Locator::Version{1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Locator::parseVersion(c.text), c.expected);
    }
}

TEST(FinalCutProLocator, SubtitleNeedsARecentHostAndItsFile) {
    struct Case {
        const char* name;
        std::optional<std::string> hostVersion;  // nothing: outside a host
        bool withSubtitle;
        bool available;
    };
    // The limit lies at 12.3. Version 13 reads as 13.0 and must pass although its second number is
    // below 3, so the first number decides before the second is compared.
    const Case cases[] = {
        {"12.3 with the file", "12.3", true, true},
        {"12.3.1 with the file", "12.3.1", true, true},
        {"13 with the file", "13", true, true},
        {"12.2.9 with the file", "12.2.9", true, false},
        {"11.1 with the file", "11.1", true, false},
        {"12.3 without the file", "12.3", false, false},
        {"no host object", std::nullopt, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InstalledHost installed(c.withSubtitle);
        // A null pointer registers no host, which is the situation outside a host application.
        ScopedHost scoped(c.hostVersion ? std::make_shared<FixedHost>(*c.hostVersion) : nullptr);
        EXPECT_EQ(Locator::isSubtitleTemplateAvailable(), c.available);
        // The path is expected whenever the file exists, even for 12.2.9 or without a host; only
        // availability looks at the version.
        EXPECT_EQ(Locator::subtitleTemplateURL(), c.withSubtitle ? std::optional(installed.subtitle()) : std::nullopt);
    }
}

TEST(FinalCutProLocator, NoInstalledHostNoTemplate) {
    vantrel::testing::TemporaryFolder folder;
    vantrel::testing::ScopedEnvironment dataHome("XDG_DATA_HOME", folder.path().string());
    vantrel::testing::ScopedEnvironment dataDirs("XDG_DATA_DIRS", folder.path().string());
    ScopedHost scoped(std::make_shared<FixedHost>("12.3"));
    // The host is recent enough, so the missing desktop entry is the only reason for finding
    // nothing.
    EXPECT_EQ(Locator::subtitleTemplateURL(), std::nullopt);
    EXPECT_FALSE(Locator::isSubtitleTemplateAvailable());
}
