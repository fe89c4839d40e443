#include "Vantrel_Quen_FCP/Templates/Community/CommunityTemplateStore.hpp"

#include "Platform/Foundation/AtomicFile.hpp"
#include "Platform/Foundation/DispatchQueue.hpp"
#include "Platform/Net/HttpClient.hpp"
#include "Vantrel_Quen_FCP/Templates/InstalledTemplateVersions.hpp"
#include "Vantrel_Quen_FCP/Templates/TemplatePublishedParamsStore.hpp"
#include "tests/Support/ExpectError.hpp"
#include "tests/Support/TemporaryFolder.hpp"
#include "tests/Vantrel_Quen_FCP/OzmlFixtures.hpp"
#include "tests/Vantrel_Quen_FCP/Templates/Community/FakeTemplateCommunityRepository.hpp"

#include <gtest/gtest.h>

using namespace vantrel;
using nlohmann::json;
using Answer = vantrel::testing::FakeTemplateCommunityRepository::Answer;

namespace {

const std::string kAPI = "/repos/own/repo";
const std::string kRaw = "/raw/own/repo/main";

json dir(const std::string& name) { return {{"name", name}, {"type", "dir"}, {"download_url", nullptr}}; }

class CommunityStore : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(titles());
        CommunityTemplateStore::Environment environment;
        environment.repository.apiBaseURL = fake.baseURL();
        environment.repository.rawBaseURL = fake.baseURL() + "/raw";
        environment.repository.owner = "own";
        environment.repository.name = "repo";
        environment.http = std::make_shared<HttpClient>();
        environment.titlesFolder = titles();
        environment.parameters = &parameters;
        environment.versions = &versions;
        environment.onMain = [](std::function<void()> work) {
            if (isMainThread()) {
                work();
            } else {
                DispatchQueue::main().async(std::move(work));
            }
        };
        environment.maxFileBytes = 1 << 20;
        store = std::make_unique<CommunityTemplateStore>(std::move(environment));
    }

    std::filesystem::path titles() const { return folder / "Titles.localized/Vantrel"; }

    // A catalogue folder whose subfolder holds the metadata, and the files an install downloads.
    void publishFolder(const std::string& folderName, const std::string& subfolder, const json& metadata,
                       const std::vector<std::pair<std::string, std::string>>& files = {}) {
        fake.answerJSON("GET", kAPI + "/contents/Captions/" + folderName + "?ref=main",
                        json::array({{{"name", "notes.txt"}, {"type", "file"}}, dir(subfolder)}));
        fake.answerJSON("GET", kRaw + "/Captions/" + folderName + "/" + subfolder + "/metadata.json", metadata);
        json listing = json::array();
        for (const auto& [name, content] : files) {
            const std::string path = kRaw + "/Captions/" + folderName + "/" + subfolder + "/" + name;
            listing.push_back({{"name", name}, {"type", "file"}, {"download_url", fake.baseURL() + path}});
            fake.answer("GET", path, Answer{200, content, "application/octet-stream"});
        }
        listing.push_back(dir("Media"));
        fake.answerJSON("GET", kAPI + "/contents/Captions/" + folderName + "/" + subfolder + "?ref=main", listing);
    }

    void waitForListing() {
        ASSERT_TRUE(runMainQueueUntil([&] { return !store->isLoading.get(); }, std::chrono::seconds(20)));
    }

    vantrel::testing::TemporaryFolder folder;
    vantrel::testing::ScopedEnvironment data{"XDG_DATA_HOME", (folder / "data").string()};
    vantrel::testing::FakeTemplateCommunityRepository fake;
    TemplatePublishedParamsStore parameters;
    InstalledTemplateVersions versions;
    std::unique_ptr<CommunityTemplateStore> store;
};

}  // namespace

TEST_F(CommunityStore, ListsTheCatalogueSortedWithDefaults) {
    fake.answerJSON("GET", kAPI + "/contents/Captions?ref=main",
                    json::array({dir("b-folder"), {{"name", "README.md"}, {"type", "file"}}, dir("a-folder"),
                                 dir("no-sub"), dir("no-name"), dir(".."), dir("bad-id"), {{"type", "dir"}}}));
    publishFolder("a-folder", "Pop Title", {{"name", "apple"}, {"id", "id-a"}, {"author", "Ann"}, {"perWord", true},
                                            {"perWordStartsAtZero", true}, {"version", 4},
                                            {"params", json::array({{{"name", "Colour"}, {"kind", "color"}}})}});
    publishFolder("b-folder", "Sub", {{"name", "Apple"}, {"version", "7"}, {"params", json::array({{{"n", 1}}})}});
    fake.answerJSON("GET", kAPI + "/contents/Captions/no-sub?ref=main", json::array({{{"name", "x"}, {"type", "file"}}}));
    publishFolder("no-name", "Sub", {{"id", "x"}});
    publishFolder("bad-id", "Sub", {{"name", "Bad"}, {"id", "../../escape"}});

    store->fetch();
    store->fetch();  // a listing runs already: nothing more happens
    waitForListing();
    EXPECT_EQ(store->error.get(), std::nullopt);
    const auto& listed = store->templates.get();
    ASSERT_EQ(listed.size(), 2u);
    // Names equal but for case keep listing order.
    EXPECT_EQ(listed[0].name, "Apple");
    EXPECT_EQ(listed[1].name, "apple");
    const CommunityTemplate& minimal = listed[0];
    EXPECT_EQ(minimal.id, "b-folder");
    EXPECT_EQ(minimal.author, "");
    EXPECT_FALSE(minimal.perWord);
    EXPECT_TRUE(minimal.params.empty());  // a non-string value voids the list
    EXPECT_EQ(minimal.version, 1);        // a version of another type counts as missing
    const CommunityTemplate& full = listed[1];
    EXPECT_EQ(full.id, "id-a");
    EXPECT_TRUE(full.perWord && full.perWordStartsAtZero);
    EXPECT_EQ(full.version, 4);
    EXPECT_EQ(full.folderName, "Pop Title");
    EXPECT_EQ(full.previewGifURL, fake.baseURL() + "/raw/own/repo/main/Captions/a-folder/Pop%20Title/preview.gif");
    EXPECT_EQ(full.params, (std::vector<CommunityTemplate::ParameterDescription>{{{"name", "Colour"}, {"kind", "color"}}}));
    // The folder named ".." was never asked for.
    for (const auto& line : fake.requestLines()) {
        EXPECT_EQ(line.find("/.."), std::string::npos) << line;
    }
}

TEST_F(CommunityStore, AFailedListingIsAnErrorAndKeepsTheList) {
    fake.answerJSON("GET", kAPI + "/contents/Captions?ref=main", json::array());
    store->fetch();
    waitForListing();
    EXPECT_EQ(store->error.get(), std::nullopt);  // an empty catalogue is no error

    publishFolder("a", "Sub", {{"name", "Kept"}});
    fake.answerJSON("GET", kAPI + "/contents/Captions?ref=main", json::array({dir("a")}));
    store->fetch();
    waitForListing();
    ASSERT_EQ(store->templates.get().size(), 1u);

    struct Case {
        const char* name;
        Answer answer;
        std::string errorPart;
    };
    const Case cases[] = {
        {"404 page", Answer{404, "<html>Not Found</html>", "text/html"}, "HTTP 404"},
        {"rate limit document",
         Answer{403, R"({"message":"API rate limit exceeded for 127.0.0.1.","documentation_url":"x"})"},
         "API rate limit exceeded for 127.0.0.1."},
        {"an object, not a list", Answer{200, R"({"message":"Moved"})"}, "cannot read"},
        {"not JSON", Answer{200, "<html>", "text/html"}, "cannot read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake.answer("GET", kAPI + "/contents/Captions?ref=main", c.answer);
        store->fetch();
        waitForListing();
        ASSERT_TRUE(store->error.get().has_value());
        EXPECT_NE(store->error.get()->find(c.errorPart), std::string::npos) << *store->error.get();
        EXPECT_EQ(store->templates.get().size(), 1u);
    }
}

TEST_F(CommunityStore, InstallsTheFilesItMayAndRecordsTheTemplate) {
    publishFolder("pop", "Pop-Files",
                  {{"name", "Pop"}},
                  {{"Original.moti", vantrel::testing::titleTemplate()},
                   {"large.png", "png"},
                   {"metadata.json", "{}"}});
    CommunityTemplate pop;
    pop.id = "pop";
    pop.name = "Pop";
    pop.author = "Ann";
    pop.folderName = "Pop-Files";
    pop.version = 3;
    pop.params = {{{"name", "Font"}, {"kind", "off"}}, {{"name", "Size"}, {"kind", "nonsense"}}};
    // Entries the install must not follow: another host, a name that climbs out, an error page.
    fake.clearRequests();
    auto current = json::array();
    current.push_back({{"name", "Pop.moti"}, {"type", "file"},
                       {"download_url", fake.baseURL() + kRaw + "/Captions/pop/Pop-Files/Original.moti"}});
    current.push_back({{"name", "large.png"}, {"type", "file"},
                       {"download_url", fake.baseURL() + kRaw + "/Captions/pop/Pop-Files/large.png"}});
    current.push_back({{"name", "metadata.json"}, {"type", "file"},
                       {"download_url", fake.baseURL() + kRaw + "/Captions/pop/Pop-Files/metadata.json"}});
    current.push_back({{"name", "stolen.png"}, {"type", "file"}, {"download_url", "http://example.invalid/x.png"}});
    current.push_back({{"name", "../escape.png"}, {"type", "file"},
                       {"download_url", fake.baseURL() + kRaw + "/Captions/pop/Pop-Files/large.png"}});
    current.push_back(dir("Media"));
    fake.answerJSON("GET", kAPI + "/contents/Captions/pop/Pop-Files?ref=main", current);

    store->install(pop);
    const auto installed = titles() / "Pop";
    EXPECT_EQ(readFileContents(installed / "Pop.moti"), vantrel::testing::titleTemplate());
    EXPECT_EQ(readFileContents(installed / "large.png"), "png");
    EXPECT_EQ(readFileContents(installed / "author.txt"), "Ann");
    EXPECT_FALSE(std::filesystem::exists(installed / "metadata.json"));
    EXPECT_FALSE(std::filesystem::exists(installed / "stolen.png"));
    EXPECT_FALSE(std::filesystem::exists(titles() / "escape.png"));
    EXPECT_FALSE(std::filesystem::exists(installed / "Media"));
    for (const auto& line : fake.requestLines()) {
        EXPECT_EQ(line.find("metadata.json"), std::string::npos) << line;
    }

    const auto settings = parameters.settingsFor(CommunityTemplateStore::installedTemplateID("Pop"));
    ASSERT_TRUE(settings);
    const auto detected = PublishedParameter::parse(installed / "Pop.moti").customParams;
    ASSERT_EQ(settings->allParams.size(), detected.size());
    for (std::size_t i = 0; i < detected.size(); ++i) {
        SCOPED_TRACE(detected[i].name);
        // The community's kind where it names a known one; an unknown kind changes nothing.
        const auto expected = detected[i].name == "Font" ? PublishedParameter::ParamKind::off : detected[i].kind;
        EXPECT_EQ(settings->allParams[i].kind, expected);
    }
    EXPECT_EQ(versions.versions.get().at("pop"), 3);
    EXPECT_TRUE(store->needsFCPRestart.get());

    // A file the host answers with an error page: the install fails and the page is not saved.
    fake.answer("GET", kRaw + "/Captions/pop/Pop-Files/large.png", Answer{404, "<html>gone</html>", "text/html"});
    std::filesystem::remove(installed / "large.png");
    EXPECT_THROW(store->install(pop), NetError);
    EXPECT_FALSE(std::filesystem::exists(installed / "large.png"));
    EXPECT_FALSE(std::filesystem::exists(installed / "large.png.download"));
}

TEST_F(CommunityStore, RefusesUnsafeNamesForeignFoldersAndHugeFiles) {
    CommunityTemplate hostile;
    hostile.id = "pop";
    hostile.name = "../../Escape";
    hostile.folderName = "Sub";
    vantrel::testing::expectErrorKind<CommunityError>([&] { store->install(hostile); },
                                                      CommunityError::Kind::unsafeName);
    EXPECT_TRUE(fake.requests().empty());
    EXPECT_FALSE(std::filesystem::exists(folder / "Escape"));

    // The user's own template of the same name is never written into.
    publishFolder("pop", "Sub", {{"name", "Pop"}}, {{"Pop.moti", "community"}});
    vantrel::testing::writeText(titles() / "Pop/Pop.moti", "mine");
    CommunityTemplate pop;
    pop.id = "pop";
    pop.name = "Pop";
    pop.folderName = "Sub";
    vantrel::testing::expectErrorKind<CommunityError>([&] { store->install(pop); }, CommunityError::Kind::folderTaken);
    EXPECT_EQ(readFileContents(titles() / "Pop/Pop.moti"), "mine");

    // A file beyond the limit is not kept, not even in part.
    publishFolder("big", "Sub", {{"name", "Big"}}, {{"Big.moti", std::string((1 << 20) + 1, 'x')}});
    CommunityTemplate big;
    big.id = "big";
    big.name = "Big";
    big.folderName = "Sub";
    vantrel::testing::expectErrorKind<CommunityError>([&] { store->install(big); }, CommunityError::Kind::tooLarge);
    EXPECT_FALSE(std::filesystem::exists(titles() / "Big/Big.moti"));
    EXPECT_FALSE(std::filesystem::exists(titles() / "Big/Big.moti.download"));
}

TEST_F(CommunityStore, UpdatesOnlyItsOwnOlderInstallsAndKeepsTheUsersChoices) {
    publishFolder("pop", "Sub", {{"name", "Pop"}}, {{"Pop.moti", vantrel::testing::titleTemplate()}});
    CommunityTemplate pop;
    pop.id = "pop";
    pop.name = "Pop";
    pop.folderName = "Sub";
    pop.version = 2;
    pop.params = {{{"name", "Font"}, {"kind", "font"}}};
    store->install(pop);
    const std::string templateID = CommunityTemplateStore::installedTemplateID("Pop");

    // The user makes the font a plain control and sets a value in this run.
    auto settings = *parameters.settingsFor(templateID);
    PublishedParameter font;
    for (auto& param : settings.allParams) {
        if (param.name == "Font") {
            param.kind = PublishedParameter::ParamKind::off;
            font = param;
        }
    }
    parameters.updateSettings(templateID, settings.allParams, settings.hasPerWordAnimation);
    TemplatePublishedParamsStore::ParamValue chosen;
    chosen.customFont = "Avenir";
    parameters.setValue(chosen, font.id(), templateID);

    // Someone else's folder of a listed template's name is left alone.
    vantrel::testing::writeText(titles() / "Theirs/Theirs.moti", "theirs");
    CommunityTemplate theirs = pop;
    theirs.id = "theirs";
    theirs.name = "Theirs";
    theirs.version = 9;

    struct Case {
        const char* name;
        std::int64_t listedVersion;
        bool reinstalls;
    };
    const Case cases[] = {{"same version", 2, false}, {"newer version", 3, true}, {"older version", 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake.clearRequests();
        CommunityTemplate listed = pop;
        listed.version = c.listedVersion;
        store->updateInstalledTemplates({theirs, listed});
        EXPECT_EQ(fake.requests().empty(), !c.reinstalls);
    }
    EXPECT_EQ(versions.versions.get().at("pop"), 3);
    EXPECT_EQ(readFileContents(titles() / "Theirs/Theirs.moti"), "theirs");
    const auto updated = parameters.settingsFor(templateID);
    ASSERT_TRUE(updated);
    for (const auto& param : updated->allParams) {
        if (param.name == "Font") {
            EXPECT_EQ(param.kind, PublishedParameter::ParamKind::off);
        }
    }
    EXPECT_EQ(parameters.sessionValue(font.id(), templateID), chosen);
}
