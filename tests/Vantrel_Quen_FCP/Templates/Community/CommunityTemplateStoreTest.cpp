/*
 * Tests listing a community catalogue, installing its templates into a titles folder and updating
 * earlier installs, with a fake server in place of the hosting service. publishFolder sets up the
 * listings, metadata and files the store asks for; the tests then look at the requests made, the
 * files on disk, the recorded parameters and versions, and the store's observable state. A listing
 * finishes through the main queue, so a test must run that queue before it reads the outcome,
 * whereas install and updateInstalledTemplates are checked as soon as they return. One install
 * runs in a separate process so that it can be killed.
 */
#include "Vantrel_Quen_FCP/Templates/Community/CommunityTemplateStore.hpp"

#include "Platform/Foundation/AtomicFile.hpp"
#include "Platform/Foundation/DispatchQueue.hpp"
#include "Platform/Net/HttpClient.hpp"
#include "Vantrel_Quen_FCP/Templates/InstalledTemplateVersions.hpp"
#include "Vantrel_Quen_FCP/Templates/TemplatePublishedParamsStore.hpp"
#include "tests/Support/ExpectError.hpp"
#include "tests/Support/TemporaryFolder.hpp"
#include "tests/Support/ThisTestProgram.hpp"
#include "tests/Vantrel_Quen_FCP/OzmlFixtures.hpp"
#include "tests/Vantrel_Quen_FCP/Templates/Community/FakeTemplateCommunityRepository.hpp"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdlib>
#include <thread>
#include <unistd.h>

using namespace vantrel;
using nlohmann::json;
using Answer = vantrel::testing::FakeTemplateCommunityRepository::Answer;

namespace {

const std::string kAPI = "/repos/own/repo";
const std::string kRaw = "/raw/own/repo/main";

// Folders in a listing have a null download address, unlike files, so code that reads the address
// must cope with a value that is not a string.
json dir(const std::string& name) { return {{"name", name}, {"type", "dir"}, {"download_url", nullptr}}; }

// The environment holds plain pointers to the two stores passed in, so they must outlive the
// CommunityTemplateStore made from it. Callers see to that by declaring them before the store.
CommunityTemplateStore::Environment storeEnvironment(const std::string& baseURL, const std::filesystem::path& titles,
                                                     TemplatePublishedParamsStore& parameters,
                                                     InstalledTemplateVersions& versions) {
    CommunityTemplateStore::Environment environment;
    environment.repository.apiBaseURL = baseURL;
    environment.repository.rawBaseURL = baseURL + "/raw";
    environment.repository.owner = "own";
    environment.repository.name = "repo";
    environment.http = std::make_shared<HttpClient>();
    environment.titlesFolder = titles;
    environment.parameters = &parameters;
    environment.versions = &versions;
    // Work runs at once when the caller is already on the main thread, so a test can check the
    // recorded settings and versions straight after install. From another thread the work is
    // queued and waits until the main queue is run.
    environment.onMain = [](std::function<void()> work) {
        if (isMainThread()) {
            work();
        } else {
            DispatchQueue::main().async(std::move(work));
        }
    };
    // Small limits keep the tests quick: 1 MiB for one file, 4 MiB for a whole template and 8
    // files. The sizes and refusal texts in the limit tests depend on these numbers.
    environment.maxFileBytes = 1 << 20;
    environment.maxTemplateBytes = 4 << 20;
    environment.maxFileCount = 8;
    return environment;
}

// An install of such a template asks for the catalogue folder named by the id and the subfolder
// inside it, so id "cut" with the default leads to Captions/cut/Sub.
CommunityTemplate listedTemplate(const std::string& id, const std::string& name, const std::string& subfolder = "Sub") {
    CommunityTemplate t;
    t.id = id;
    t.name = name;
    t.folderName = subfolder;
    return t;
}

// The install a program of its own makes when this test program runs as one (installOnItsOwn).
constexpr const char* kInstallFrom = "VANTREL_TEST_INSTALL_FROM";
constexpr const char* kInstallInto = "VANTREL_TEST_INSTALL_INTO";
constexpr const char* kInstallTemplate = "VANTREL_TEST_INSTALL_TEMPLATE";

// Starts this test program as a program of its own that installs `id` from the catalogue at
// `baseURL` into `titles` (CommunityStoreProgram.InstallsWhenRunAsAProgramOfItsOwn).
pid_t startInstallProgram(const std::string& baseURL, const std::filesystem::path& titles, const std::string& id) {
    // The three variables carry the arguments, because the test framework runs a test without any.
    // The caller owns the returned process and has to end it and wait for it.
    return vantrel::testing::startThisTestProgram(
        "CommunityStoreProgram.InstallsWhenRunAsAProgramOfItsOwn",
        {{kInstallFrom, baseURL}, {kInstallInto, titles.string()}, {kInstallTemplate, id}});
}

class CommunityStore : public ::testing::Test {
protected:
    // The titles folder exists before the store is made, so whatever appears in it later comes
    // from the test or from an install.
    void SetUp() override {
        std::filesystem::create_directories(titles());
        store = std::make_unique<CommunityTemplateStore>(storeEnvironment(fake.baseURL(), titles(), parameters, versions));
    }

    std::filesystem::path titles() const { return folder / "Titles.localized/Vantrel"; }

    // A catalogue folder whose subfolder holds the metadata, and the files an install downloads.
    void publishFolder(const std::string& folderName, const std::string& subfolder, const json& metadata,
                       const std::vector<std::pair<std::string, std::string>>& files = {}) {
        // A plain file comes before the subfolder in the listing, so the store has to pick the
        // first entry that is a folder, not simply the first entry.
        fake.answerJSON("GET", kAPI + "/contents/Captions/" + folderName + "?ref=main",
                        json::array({{{"name", "notes.txt"}, {"type", "file"}}, dir(subfolder)}));
        fake.answerJSON("GET", kRaw + "/Captions/" + folderName + "/" + subfolder + "/metadata.json", metadata);
        json listing = json::array();
        for (const auto& [name, content] : files) {
            // The address in the listing and the canned answer are built from the same path, so
            // whatever is listed can also be downloaded, unless a test later replaces the answer.
            // No size is listed.
            const std::string path = kRaw + "/Captions/" + folderName + "/" + subfolder + "/" + name;
            listing.push_back({{"name", name}, {"type", "file"}, {"download_url", fake.baseURL() + path}});
            fake.answer("GET", path, Answer{200, content, "application/octet-stream"});
        }
        // Each listing ends with a folder among the files, which an install must pass over.
        listing.push_back(dir("Media"));
        fake.answerJSON("GET", kAPI + "/contents/Captions/" + folderName + "/" + subfolder + "?ref=main", listing);
    }

    CommunityTemplate listed(const std::string& id, const std::string& name, const std::string& subfolder = "Sub") {
        return listedTemplate(id, name, subfolder);
    }

    // What lies beside the titles folder and in it: nothing an install left on the way.
    std::vector<std::string> foldersAround() const {
        // Names are relative to the parent of the titles folder, so working folders left beside it
        // show up as well. If nothing was installed, the list is just "Vantrel".
        std::vector<std::string> names;
        for (const auto& item : std::filesystem::recursive_directory_iterator(titles().parent_path())) {
            names.push_back(std::filesystem::relative(item.path(), titles().parent_path()).string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    // Whether the fake has been asked `times` times for the file within a minute.
    bool askedFor(const std::string& target, long times = 1) {
        // Polls the recorded requests, because they come from another process or thread that gives
        // no signal of its own. The count is taken once more after the loop, so a request that
        // arrives at the last moment still counts.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        const auto count = [&] {
            const auto lines = fake.requestLines();
            return std::count(lines.begin(), lines.end(), "GET " + target);
        };
        while (count() < times && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return count() >= times;
    }

    // Runs the main queue while it waits, since work from other threads is delivered there;
    // sleeping on this thread would keep isLoading from changing. The function returns void
    // because ASSERT macros require that.
    void waitForListing() {
        ASSERT_TRUE(runMainQueueUntil([&] { return !store->isLoading.get(); }, std::chrono::seconds(20)));
    }

    vantrel::testing::TemporaryFolder folder;
    // Members are built in the order they are declared. The variable needs the folder's path, and
    // it must be set before parameters and versions are built, so that they find the temporary
    // data folder and not the user's own.
    vantrel::testing::ScopedEnvironment data{"XDG_DATA_HOME", (folder / "data").string()};
    vantrel::testing::FakeTemplateCommunityRepository fake;
    TemplatePublishedParamsStore parameters;
    InstalledTemplateVersions versions;
    // Declared last and so destroyed first, while the parameters and versions it points to still
    // exist.
    std::unique_ptr<CommunityTemplateStore> store;
};

}  // namespace

// Eight entries go in and two templates come out. The others fall away because they are a file,
// have no subfolder, no name in their metadata, an id or folder name that climbs out of its place,
// or no folder name at all.
TEST_F(CommunityStore, ListsTheCatalogueSortedWithDefaults) {
    fake.answerJSON("GET", kAPI + "/contents/Captions?ref=main",
                    json::array({dir("b-folder"), {{"name", "README.md"}, {"type", "file"}}, dir("a-folder"),
                                 dir("no-sub"), dir("no-name"), dir(".."), dir("bad-id"), {{"type", "dir"}}}));
    publishFolder("a-folder", "Pop Title", {{"name", "apple"}, {"id", "id-a"}, {"author", "Ann"}, {"perWord", true},
                                            {"perWordStartsAtZero", true}, {"version", 4},
                                            {"params", json::array({{{"name", "Colour"}, {"kind", "color"}}})}});
    // Leaves out the id and gives the version as a string and a parameter value as a number. The
    // checks below expect the folder name as id, version 1 and no parameters.
    publishFolder("b-folder", "Sub", {{"name", "Apple"}, {"version", "7"}, {"params", json::array({{{"n", 1}}})}});
    fake.answerJSON("GET", kAPI + "/contents/Captions/no-sub?ref=main", json::array({{{"name", "x"}, {"type", "file"}}}));
    publishFolder("no-name", "Sub", {{"id", "x"}});
    publishFolder("bad-id", "Sub", {{"name", "Bad"}, {"id", "../../escape"}});

    store->fetch();
    store->fetch();  // a listing runs already: nothing more happens
    waitForListing();
    EXPECT_EQ(store->error.get(), std::nullopt);
    const auto& listed = store->templates.get();
    // Stops here on a wrong count, as the following lines index both entries. Folder b-folder is
    // listed before a-folder, which is why its "Apple" comes ahead of "apple".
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
    // The address is built from the folder names, with the space in "Pop Title" escaped as %20.
    EXPECT_EQ(full.previewGifURL, fake.baseURL() + "/raw/own/repo/main/Captions/a-folder/Pop%20Title/preview.gif");
    EXPECT_EQ(full.params, (std::vector<CommunityTemplate::ParameterDescription>{{{"name", "Colour"}, {"kind", "color"}}}));
    // The folder named ".." was never asked for.
    for (const auto& line : fake.requestLines()) {
        EXPECT_EQ(line.find("/.."), std::string::npos) << line;
    }
}

// Each failing reply must set an error and leave the one template listed earlier in place. The
// order matters: the good listing has to come first, or there would be nothing to keep.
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
    // The error text takes the message from a JSON reply and otherwise names the status. A reply
    // with status 200 is an error too if it is not a JSON list.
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

// Installs from a listing that mixes usable entries with ones to be passed over, then checks the
// files, the recorded parameters and the version. A second install with one failing download
// follows.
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
    // Font gets a known kind and Size an unknown one, so both outcomes of merging the catalogue's
    // kinds with those found in the file can be seen.
    pop.params = {{{"name", "Font"}, {"kind", "off"}}, {{"name", "Size"}, {"kind", "nonsense"}}};
    // Entries the install must not follow: another host, a name that climbs out, an error page.
    fake.clearRequests();
    auto current = json::array();
    // The listed name differs from the last part of the address. The file must be saved as
    // Pop.moti, so the name comes from the listing and not from the address.
    current.push_back({{"name", "Pop.moti"}, {"type", "file"},
                       {"download_url", fake.baseURL() + kRaw + "/Captions/pop/Pop-Files/Original.moti"}});
    current.push_back({{"name", "large.png"}, {"type", "file"},
                       {"download_url", fake.baseURL() + kRaw + "/Captions/pop/Pop-Files/large.png"}});
    current.push_back({{"name", "metadata.json"}, {"type", "file"},
                       {"download_url", fake.baseURL() + kRaw + "/Captions/pop/Pop-Files/metadata.json"}});
    current.push_back({{"name", "stolen.png"}, {"type", "file"}, {"download_url", "http://example.invalid/x.png"}});
    // The address is a good one and serves a real file, so the name alone can be the reason for
    // leaving this entry out.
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
    // The metadata was not fetched at all, rather than being downloaded and then dropped.
    for (const auto& line : fake.requestLines()) {
        EXPECT_EQ(line.find("metadata.json"), std::string::npos) << line;
    }

    // Settings are stored under an id derived from the installed name, "Pop", while the version is
    // stored under the catalogue id, "pop". Mixing up the two keys would make a lookup miss.
    const auto settings = parameters.settingsFor(CommunityTemplateStore::installedTemplateID("Pop"));
    ASSERT_TRUE(settings);
    // Parses the installed file again to learn which parameters it has by itself. That gives the
    // expected kinds without a fixed list that would have to follow every change of the sample
    // title.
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
    // Removed first, so that if the file exists after the failed install, it can only be the error
    // page saved under its name.
    std::filesystem::remove(installed / "large.png");
    EXPECT_THROW(store->install(pop), NetError);
    EXPECT_FALSE(std::filesystem::exists(installed / "large.png"));
    EXPECT_FALSE(std::filesystem::exists(installed / "large.png.download"));
}

// Three refusals with different reasons and at different moments: a bad name before any request, a
// folder the store does not own, and a file that turns out too large during its download.
TEST_F(CommunityStore, RefusesUnsafeNamesForeignFoldersAndHugeFiles) {
    CommunityTemplate hostile;
    hostile.id = "pop";
    hostile.name = "../../Escape";
    hostile.folderName = "Sub";
    vantrel::testing::expectErrorKind<CommunityError>([&] { store->install(hostile); },
                                                      CommunityError::Kind::unsafeName);
    EXPECT_TRUE(fake.requests().empty());
    // From Titles.localized/Vantrel the two steps up lead to the temporary folder itself, so this
    // is where the name "../../Escape" would have landed.
    EXPECT_FALSE(std::filesystem::exists(folder / "Escape"));

    // The user's own template of the same name is never written into.
    publishFolder("pop", "Sub", {{"name", "Pop"}}, {{"Pop.moti", "community"}});
    // The folder is written without the store's marker file, which is what makes it the user's
    // own.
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
    // The file is one byte over 1 MiB and the listing states no size, so the limit has to be
    // noticed from the downloaded data. The checks below also look for the partial file with the
    // .download ending.
    vantrel::testing::expectErrorKind<CommunityError>([&] { store->install(big); }, CommunityError::Kind::tooLarge);
    EXPECT_FALSE(std::filesystem::exists(titles() / "Big/Big.moti"));
    EXPECT_FALSE(std::filesystem::exists(titles() / "Big/Big.moti.download"));
}

// An update must leave three things alone: folders the store did not install, versions that are
// not newer, and the choices the user made for an installed template.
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
    // The user's choice goes against the catalogue, which lists Font as a font. The changed
    // parameter is kept aside because its id is needed to store and read back the value.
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
    // Version 9 is newer than anything recorded, so the version cannot be what holds this update
    // back; the missing marker in the folder has to be.
    CommunityTemplate theirs = pop;
    theirs.id = "theirs";
    theirs.name = "Theirs";
    theirs.version = 9;

    struct Case {
        const char* name;
        std::int64_t listedVersion;
        bool reinstalls;
    };
    // The cases build on each other. Version 2 is installed at the start, the second case raises
    // the record to 3, and the third then offers version 1 against that 3.
    const Case cases[] = {{"same version", 2, false}, {"newer version", 3, true}, {"older version", 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake.clearRequests();
        CommunityTemplate listed = pop;
        listed.version = c.listedVersion;
        store->updateInstalledTemplates({theirs, listed});
        // The other template is offered in every round as well, so a round without requests shows
        // that its folder was left alone too.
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
    // The value was set before the reinstall and is looked up by the same parameter id, so the id
    // has to stay the same when the file is parsed again.
    EXPECT_EQ(parameters.sessionValue(font.id(), templateID), chosen);
}

TEST_F(CommunityStore, ATemplateWithoutATemplateFileInstallsNothing) {
    publishFolder("nomoti", "Sub", {{"name", "No Moti"}}, {{"preview.gif", "GIF89a"}});
    try {
        store->install(listed("nomoti", "No Moti"));
        ADD_FAILURE() << "installed a template without its file";
    } catch (const CommunityError& e) {
        EXPECT_EQ(e.kind(), CommunityError::Kind::noTemplateFile);
        EXPECT_EQ(std::string(e.what()), "This template has no .moti file.");
    }
    // Runs whatever the failed install may have queued; otherwise a late record would escape the
    // checks that follow.
    drainMainQueue();
    EXPECT_FALSE(versions.versions.get().contains("nomoti"));
    EXPECT_FALSE(store->needsFCPRestart.get());
    EXPECT_EQ(foldersAround(), std::vector<std::string>{"Vantrel"});
}

// One template is held to a number of files and a size in all (here 8 files, 4 MiB, 1 MiB each),
// counted over what it uses: its file, its pictures and the media its file names.
TEST_F(CommunityStore, ATemplateOverItsLimitsInstallsNothing) {
    // Builds a template file that names m0.png, m1.png and so on, which makes those files part of
    // what the template uses.
    const auto motiNaming = [](int media) {
        std::string moti = "<ozml>";
        for (int index = 0; index < media; ++index) moti += "<relativeURL>m" + std::to_string(index) + ".png</relativeURL>";
        return moti + "</ozml>";
    };
    // The junk files are in the listing but not named in the template file, and .bin is no picture
    // type, so they must count towards neither limit. Each is 1 MiB, so 60 of them would break
    // both limits if they did.
    const auto withMedia = [&](int media, std::size_t sizeBytes, int unused) {
        std::vector<std::pair<std::string, std::string>> files{{"T.moti", motiNaming(media)}};
        for (int index = 0; index < media; ++index) files.emplace_back("m" + std::to_string(index) + ".png", std::string(sizeBytes, 'p'));
        for (int index = 0; index < unused; ++index) files.emplace_back("junk" + std::to_string(index) + ".bin", std::string(1 << 20, 'j'));
        return files;
    };
    struct Case {
        const char* name;
        int media;
        std::size_t mediaBytes;
        int unused;
        std::optional<std::string> refusal;
    };
    // The first case uses 4 files, the template and 3 pictures. The second uses 9 with its 8
    // pictures, one too many. The third has just 6 files, each within 1 MiB, but its pictures
    // alone come to 5 MiB, so only the total can refuse it.
    const Case cases[] = {
        {"what it uses fits; 60 files it does not use are left where they are", 3, 1000, 60, std::nullopt},
        {"more files than a template may have", 8, 10, 0, "This template has more files than a template may have (at most 8)."},
        {"larger in all than a template may be", 5, 1 << 20, 0, "This template is larger than a template may be (at most 4 MiB in all)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the first case installed, so the refused cases that follow can expect an
        // empty titles folder.
        std::filesystem::remove_all(titles() / "T");
        publishFolder("t", "Sub", {{"name", "T"}}, withMedia(c.media, c.mediaBytes, c.unused));
        fake.clearRequests();
        if (c.refusal) {
            try {
                store->install(listed("t", "T"));
                ADD_FAILURE() << "installed";
            } catch (const CommunityError& e) {
                EXPECT_EQ(e.kind(), CommunityError::Kind::tooLarge);
                EXPECT_EQ(std::string(e.what()), *c.refusal);
            }
            EXPECT_EQ(foldersAround(), std::vector<std::string>{"Vantrel"});
        } else {
            store->install(listed("t", "T"));
            EXPECT_TRUE(std::filesystem::exists(titles() / "T/m2.png"));
            EXPECT_FALSE(std::filesystem::exists(titles() / "T/junk0.bin"));
        }
        for (const auto& line : fake.requestLines()) EXPECT_EQ(line.find("junk"), std::string::npos) << line;
    }

    // A listed size beyond the limit is refused before the file is asked for.
    const std::string big = kRaw + "/Captions/big/Sub/Big.moti";
    // The listed size is 5 MiB, over the limit for one file and for a whole template. Nothing is
    // set up to serve the file, since the install has to stop at the listing.
    fake.answerJSON("GET", kAPI + "/contents/Captions/big/Sub?ref=main",
                    json::array({{{"name", "Big.moti"}, {"type", "file"}, {"size", 5 << 20},
                                  {"download_url", fake.baseURL() + big}}}));
    fake.clearRequests();
    vantrel::testing::expectErrorKind<CommunityError>([&] { store->install(listed("big", "Big")); },
                                                      CommunityError::Kind::tooLarge);
    for (const auto& line : fake.requestLines()) EXPECT_NE(line, "GET " + big);
}

// A failed install, or one whose program is killed mid-download, leaves nothing in the titles folder,
// and no later listing finishes it on its own.
TEST_F(CommunityStore, AFailedOrKilledInstallLeavesNothingAndIsNotFinishedLater) {
    // The template file itself downloads well and only the preview fails. Nothing may remain even
    // so, which means a finished file must not appear in the titles folder before the rest has
    // arrived.
    publishFolder("cut", "Sub", {{"name", "Cut"}}, {{"Cut.moti", vantrel::testing::titleTemplate()}, {"preview.gif", "GIF"}});
    fake.answer("GET", kRaw + "/Captions/cut/Sub/preview.gif", Answer{500, "<html>oops</html>", "text/html"});
    EXPECT_THROW(store->install(listed("cut", "Cut")), NetError);
    EXPECT_EQ(foldersAround(), std::vector<std::string>{"Vantrel"});

    const std::string trickle = kRaw + "/Captions/trickle/Sub/Trickle.moti";
    publishFolder("trickle", "Sub", {{"name", "Trickle"}}, {{"Trickle.moti", std::string(10000, 'x')}});
    auto slow = std::make_shared<vantrel::testing::FakeTemplateCommunityRepository::Gate>(std::chrono::seconds(60));
    // Replaces the answer publishFolder made with one that waits at the gate, which keeps the
    // download unfinished until the process is killed.
    fake.answer("GET", trickle, Answer{200, std::string(10000, 'x'), "application/octet-stream", {}, slow});
    // A separate process is needed because SIGKILL would otherwise end the test program as well,
    // and because a killed process gets no chance to clean up after itself.
    const pid_t program = startInstallProgram(fake.baseURL(), titles(), "trickle");
    ASSERT_GT(program, 0);
    // Waits for the request to reach the fake, so the kill falls inside the download and not
    // before the install has begun.
    ASSERT_TRUE(askedFor(trickle));
    ::kill(program, SIGKILL);
    ::waitpid(program, nullptr, 0);
    // Releases the held answer now that nobody is waiting for it, so that the fake is not kept
    // busy until the gate's time runs out.
    slow->open();
    EXPECT_FALSE(std::filesystem::exists(titles() / "Trickle"));

    // The next start lists the catalogue: nothing of the killed install goes on.
    fake.answerJSON("GET", kAPI + "/contents/Captions?ref=main", json::array({dir("trickle")}));
    fake.clearRequests();
    store->fetch();
    waitForListing();
    store.reset();  // waits for the update pass
    // The template is listed again but was never installed, so the update pass has no reason to
    // ask for its file.
    for (const auto& line : fake.requestLines()) EXPECT_NE(line, "GET " + trickle);
    EXPECT_FALSE(std::filesystem::exists(titles() / "Trickle"));
}

// Only run as a program of its own (startInstallProgram); the template is named after its
// catalogue folder.
TEST(CommunityStoreProgram, InstallsWhenRunAsAProgramOfItsOwn) {
    const char* from = std::getenv(kInstallFrom);
    // In a normal run the variable is not set and the test skips itself. startInstallProgram sets
    // all three variables together, so the other two are read without a check of their own.
    if (from == nullptr) {
        GTEST_SKIP() << "runs only as a program of its own, started by another test";
    }
    TemplatePublishedParamsStore parameters;
    InstalledTemplateVersions versions;
    CommunityTemplateStore store(storeEnvironment(from, std::getenv(kInstallInto), parameters, versions));
    const std::string id = std::getenv(kInstallTemplate);
    std::string name = id;
    // Gives the name the metadata has, "trickle" becoming "Trickle". The cast matters because
    // toupper is undefined for negative values, which a plain char can hold.
    name[0] = char(std::toupper(static_cast<unsigned char>(name[0])));
    store.install(listedTemplate(id, name));
}

// An install of a template the update pass is installing too: each works in a folder of its own,
// and both end with the template whole.
TEST_F(CommunityStore, TwoInstallsOfOneTemplateAtOnceBothSucceed) {
    const std::string file = kRaw + "/Captions/trickle/Sub/Trickle.moti";
    publishFolder("trickle", "Sub", {{"name", "Trickle"}}, {{"Trickle.moti", vantrel::testing::titleTemplate()}});
    auto slow = std::make_shared<vantrel::testing::FakeTemplateCommunityRepository::Gate>(std::chrono::seconds(60));
    fake.answer("GET", file, Answer{200, vantrel::testing::titleTemplate(), "application/octet-stream", {}, slow});
    // The vector has its full size before the threads start and does not grow, so each thread can
    // keep a reference to its own string and write to it without a lock.
    std::vector<std::string> failures(2);
    std::vector<std::thread> installs;
    for (auto& failure : failures) {
        installs.emplace_back([&] {
            try {
                store->install(listed("trickle", "Trickle"));
            } catch (const std::exception& e) {
                failure = e.what();
            }
        });
    }
    // Both downloads must have begun before the gate opens. Otherwise one install could finish
    // before the other starts, and the two would not overlap.
    EXPECT_TRUE(askedFor(file, 2));
    slow->open();
    // The failure texts may be read only once both threads have ended.
    for (auto& install : installs) install.join();
    EXPECT_EQ(failures, (std::vector<std::string>{"", ""}));
    EXPECT_EQ(readFileContents(titles() / "Trickle/Trickle.moti"), vantrel::testing::titleTemplate());
    // One whole folder remains with the marker and the template file, and no working folder of
    // either install. No author is set, and no author.txt appears.
    EXPECT_EQ(foldersAround(), (std::vector<std::string>{"Vantrel", "Vantrel/Trickle", "Vantrel/Trickle/.vantrel-community",
                                                         "Vantrel/Trickle/Trickle.moti"}));
}

// A folder an install of an earlier version of this store left half-made (its marker, no template
// file) is not finished by the update pass; the user's Download installs it whole.
TEST_F(CommunityStore, TheUpdatePassLeavesAHalfMadeFolderToTheUser) {
    publishFolder("cut", "Sub", {{"name", "Cut"}}, {{"Cut.moti", vantrel::testing::titleTemplate()}});
    // The marker makes the folder the store's own. That is why the install below may write into
    // it, whereas a folder without the marker is refused as taken.
    vantrel::testing::writeText(titles() / "Cut" / CommunityTemplateStore::kMarkerFileName, "cut\n");
    vantrel::testing::writeText(titles() / "Cut/Cut.moti.download", "partial");
    CommunityTemplate cut = listed("cut", "Cut");
    store->updateInstalledTemplates({cut});
    // The folder belongs to the store but has no .moti file, so the update pass does not take it
    // for an installed template and asks for nothing.
    EXPECT_TRUE(fake.requests().empty());

    store->install(cut);
    EXPECT_EQ(readFileContents(titles() / "Cut/Cut.moti"), vantrel::testing::titleTemplate());
    EXPECT_FALSE(std::filesystem::exists(titles() / "Cut/Cut.moti.download"));
}

// Kinds a catalogue names that the publish forms could never have given the parameter are not used.
TEST(CommunityTemplate, PublishedKindsApplyOnlyWhereThePublishFormsOfferThem) {
    using Kind = PublishedParameter::ParamKind;
    // The base parameter has no options, no point and no font. The copies below each add one of
    // these, so a case shows which property allows which kind.
    PublishedParameter plain;
    plain.name = "Plain";
    plain.kind = Kind::slider;
    PublishedParameter choices = plain;
    choices.name = "Choices";
    choices.options = std::vector<PublishedParameter::DropdownOption>{{"One", 1}};
    PublishedParameter spot = plain;
    spot.name = "Spot";
    spot.kind = Kind::point;
    spot.defaultX = 0.5;
    PublishedParameter font = plain;
    font.name = "Font";
    // Starts as off although it has a default font, so the case that publishes "font" shows a real
    // change, and the one that publishes "color" shows that a refusal leaves the kind as it was.
    font.kind = Kind::off;
    font.defaultFont = "Helvetica";
    struct Case {
        const char* name;
        PublishedParameter param;
        std::string published;
        Kind kept;
    };
    // A refused kind leaves the parameter's own kind in place. Dropdown needs options, point needs
    // a point's defaults and font a default font; "animation" is refused for the plain slider just
    // like the unknown "sparkle".
    const Case cases[] = {
        {"a plain kind", plain, "percent", Kind::percent},
        {"off", plain, "off", Kind::off},
        {"a dropdown with options", choices, "dropdown", Kind::dropdown},
        {"a dropdown without options", plain, "dropdown", Kind::slider},
        {"a point with one", spot, "point", Kind::point},
        {"a point without one", plain, "point", Kind::slider},
        {"a dropdown on a point", spot, "dropdown", Kind::point},
        {"a font on a font", font, "font", Kind::font},
        {"a font on a colour", plain, "font", Kind::slider},
        {"a colour on a font", font, "color", Kind::off},
        {"animation", plain, "animation", Kind::slider},
        {"no kind at all", plain, "sparkle", Kind::slider},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CommunityTemplate t;
        t.id = "t";
        // The catalogue's entry is matched to the parameter by name, so the case's own name is
        // used here; with another name nothing would be applied and the refusals would pass for
        // the wrong reason.
        t.params = {{{"name", c.param.name}, {"kind", c.published}}};
        const auto applied = t.withPublishedKinds({c.param});
        // A refused kind must not drop the parameter: one goes in and one comes out in every case.
        ASSERT_EQ(applied.size(), 1u);
        EXPECT_EQ(applied[0].kind, c.kept);
    }
}
