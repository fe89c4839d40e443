/*
 * Exercises the catalog that keeps shader entries as folders on disk: saving, listing, renaming,
 * deleting, installing community versions, starring and publishing. The fixture gives its tests a
 * temporary library with its own settings; they go through the catalog or write entry folders by
 * hand, then compare what it reports with what lies on disk. Folder moves can be replaced by
 * failing ones to reach the steps of an interrupted update. Where two processes matter, a test
 * starts this program again and steers it through pipes, whose unused ends must be closed for end
 * of file to arrive.
 */
#include "Lumeth/Plugin/Library/LumethLocalCatalog.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

#include <poll.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Lumeth/Plugin/Community/CommunityCatalog.hpp"
#include "Lumeth/Plugin/Library/LumethBuiltinPresets.hpp"
#include "Platform/Foundation/AtomicFile.hpp"
#include "Platform/Foundation/UserDefaults.hpp"
#include "VantrelKit/QVTimeline.hpp"
#include "tests/Support/TemporaryFolder.hpp"
#include "tests/Support/ThisTestProgram.hpp"
#include "tests/Support/TinyPng.hpp"

namespace vantrel {
namespace {

namespace fs = std::filesystem;

// Its single template line gives the category "filter". The catalog needs exactly one: below, a
// save with two such lines and an install with none are both refused.
constexpr const char* kFilterShader = "// #template filter\nvoid mainImage(out vec4 c, in vec2 p) { c = vec4(1.0); }\n";

// The tests of two processes on one library run the other process as a fresh start of this test
// program, in one of the LumethLocalCatalogProgram tests, which do nothing as part of the suite: a
// fork of this process could inherit a lock another of its threads held, and wait on it for ever.
// The program is given the folder that holds the library and its settings, and the pipe ends it
// uses by number (a started program keeps its parent's descriptors).
constexpr const char* kProgramFolder = "VANTREL_TEST_CATALOG_FOLDER";
constexpr const char* kProgramPipes = "VANTREL_TEST_CATALOG_PIPES";
constexpr const char* kProgramArgument = "VANTREL_TEST_CATALOG_ARGUMENT";

// Descriptors travel as text, so {5, 6} becomes "5 6". Callers pass both ends of a pipe, because
// the started program inherits both and has to close the one it does not use.
pid_t startCatalogProgram(const std::string& test, const fs::path& folder, const std::vector<int>& pipes,
                          const std::string& argument = "") {
    std::string numbers;
    for (const int fd : pipes) numbers += (numbers.empty() ? "" : " ") + std::to_string(fd);
    return testing::startThisTestProgram("LumethLocalCatalogProgram." + test,
                                         {{kProgramFolder, folder.string()}, {kProgramPipes, numbers}, {kProgramArgument, argument}});
}

// In a started program: its folder, or nothing as part of the suite.
std::optional<fs::path> programFolder() {
    const char* folder = std::getenv(kProgramFolder);
    return folder ? std::optional<fs::path>(folder) : std::nullopt;
}

// In a started program: the pipe ends it was given, in order.
std::vector<int> programPipes() {
    std::vector<int> pipes;
    // getenv returns null for an unset variable, and a string must not be built from null; the
    // empty text makes the loop below end at once with no pipes.
    std::istringstream numbers(std::getenv(kProgramPipes) ? std::getenv(kProgramPipes) : "");
    for (int fd = 0; numbers >> fd;) pipes.push_back(fd);
    return pipes;
}

std::string programArgument() {
    const char* argument = std::getenv(kProgramArgument);
    return argument ? argument : "";
}

// Everything written to the pipe until its writers close it.
std::string readAll(int fd) {
    // The caller has to close its own write end first, or read() waits for ever on a pipe that
    // still has a writer. A read error ends the loop just as end of file does.
    std::string text;
    char buffer[512];
    for (ssize_t count; (count = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, std::size_t(count));
    return text;
}

// Whether a byte arrives on the pipe within the time.
bool byteArrives(int fd, std::chrono::seconds within) {
    pollfd entry{fd, POLLIN, 0};
    char byte = 0;
    // poll() also reports a pipe whose writers are gone, so the read must really deliver a byte. A
    // child that dies early thus gives false at once instead of using up the whole time.
    return ::poll(&entry, 1, int(std::chrono::milliseconds(within).count())) == 1 && ::read(fd, &byte, 1) == 1;
}

// The order of the members matters: the folder is built before the settings and the catalog that
// take paths inside it, and is destroyed after them.
class LumethLocalCatalogTest : public ::testing::Test {
protected:
    testing::TemporaryFolder folder;
    UserDefaults defaults{"com.vantrel", folder / "config"};
    LumethLocalCatalog catalog{folder / "Shaders", defaults};

    fs::path root() { return catalog.rootDirectory(); }

    // Replaces an existing file. The stream is a temporary, closed at the end of its statement, so
    // the bytes can be read as soon as this returns.
    void writeFile(const fs::path& path, const std::string& bytes) {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }
    // Goes around the catalog, so a test can lay out folders the catalog would not write itself:
    // metadata without an ID, bad versions, or an ID that differs from the folder name.
    void writeEntry(const std::string& folderName, const std::string& metadata, const std::string& image = kFilterShader) {
        writeFile(root() / folderName / "metadata.json", metadata);
        writeFile(root() / folderName / "image.glsl", image);
    }
};

// A template line may have blanks before the comment, but nothing else. The word must be followed
// by a blank, the category must be a known one, and its case is folded. Two template lines cancel
// each other rather than the first winning.
TEST(LumethTemplateCategoryTest, ReadsTheSingleTemplateLine) {
    const struct {
        const char* source;
        std::optional<std::string> category;
    } cases[] = {
        {"//#template    Filter\n", "filter"},
        {"  \t// #template transition \r\nvoid f(){}", "transition"},
        {"// #template color-transform", "color-transform"},
        {"// #template-x filter", std::nullopt},
        {"// #templateA filter", std::nullopt},
        {"// #template1 filter", std::nullopt},
        {"// #template_ filter", std::nullopt},
        {"// #template: filter", std::nullopt},
        {"// #template filter\n// #template layout\n", std::nullopt},
        {"// #template sparkle", std::nullopt},
        {"x // #template filter", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(LumethTemplateCategoryForSource(c.source), c.category) << c.source;
}

TEST_F(LumethLocalCatalogTest, SavesAndReadsBackAnEntry) {
    EXPECT_TRUE(catalog.entries().empty());
    EXPECT_EQ(catalog.entriesFingerprint(), "");
    const auto saved = catalog.saveShaderNamed("Glow", "Ann", {{"Image", kFilterShader}, {"Common", ""}, {"Buffer A", "float a;"}},
                                               std::string("jpegbytes")).entry;
    ASSERT_TRUE(saved);
    // 36 characters is the length of a UUID in text form; the folder carries the same name, which
    // later decides who keeps an ID that two folders share.
    EXPECT_EQ(saved->entryID.size(), 36u);
    EXPECT_EQ(saved->entryID, fs::path(saved->folderPath).filename().string());
    EXPECT_EQ(saved->name, "Glow");
    EXPECT_EQ(saved->author, "Ann");
    EXPECT_EQ(saved->category, "filter");
    EXPECT_EQ(saved->version, 1);
    EXPECT_FALSE(saved->community);
    EXPECT_FALSE(fs::exists(fs::path(saved->folderPath) / "common.glsl"));
    EXPECT_EQ(saved->sections.at("Buffer A"), "float a;");
    // Three sections were given; the empty Common wrote no file and so does not come back.
    EXPECT_EQ(saved->sections.size(), 2u);
    const auto metadata = nlohmann::json::parse(*readFileContents(fs::path(saved->folderPath) / "metadata.json"));
    EXPECT_EQ(metadata, (nlohmann::json{{"author", "Ann"}, {"category", "filter"}, {"id", saved->entryID},
                                        {"name", "Glow"}, {"preview", "preview.jpg"}, {"version", 1}}));
    EXPECT_EQ(*readFileContents(fs::path(saved->folderPath) / "preview.jpg"), "jpegbytes");
    ASSERT_EQ(catalog.entries().size(), 1u);
    // rfind with position 0 can match only at the start, so this asks whether the fingerprint
    // begins with the ID and a colon.
    EXPECT_EQ(catalog.entriesFingerprint().rfind(saved->entryID + ":", 0), 0u);

    const auto before = catalog.entries().size();
    EXPECT_FALSE(catalog.saveShaderNamed("Two", "", {{"Image", "// #template filter\n// #template layout\n"}}, std::nullopt).entry);
    EXPECT_FALSE(catalog.saveShaderNamed("None", "", {{"Common", "float x;"}}, std::nullopt).entry);
    EXPECT_EQ(catalog.entries().size(), before);
    // Counts on disk as well, so a folder left behind by a refused save would show even if it did
    // not list as an entry.
    EXPECT_EQ(std::distance(fs::directory_iterator(root()), fs::directory_iterator()), 1);
}

// Missing or unusable fields fall back: the ID to the folder name, the name to "Untitled", a
// version below 1 to 1. A folder is left out altogether when its metadata is missing or no object,
// or when its shader has no category.
TEST_F(LumethLocalCatalogTest, ReadsMetadataLeniently) {
    writeEntry("no-id", R"({"name": "A", "version": 0})");
    writeEntry("negative", R"({"id": "x", "version": -4, "extra": [1]})");
    writeEntry("not-object", R"([1, 2])");
    writeEntry("no-template", R"({"name": "B"})", "void main() {}");
    writeFile(root() / "no-metadata" / "image.glsl", kFilterShader);
    writeEntry(".hidden", R"({"name": "Hidden"})");
    writeFile(root() / "no-id" / "notes.txt", "hello");

    const auto noID = catalog.entryAtDirectory(root() / "no-id");
    ASSERT_TRUE(noID);
    EXPECT_EQ(noID->entryID, "no-id");
    EXPECT_EQ(noID->version, 1);
    EXPECT_EQ(noID->author, "");
    EXPECT_EQ(noID->sections.size(), 1u);
    EXPECT_EQ(catalog.entryAtDirectory(root() / "negative")->version, 1);
    EXPECT_EQ(catalog.entryAtDirectory(root() / "negative")->name, "Untitled");

    std::vector<std::string> listed;
    for (const auto& entry : catalog.entries()) listed.push_back(fs::path(entry.folderPath).filename().string());
    // The catalog orders by folder time, and these folders were made almost together, so the names
    // are sorted to make the comparison stable.
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string>{".hidden", "negative", "no-id"}));
    // Every visible folder counts, entry or not; the hidden one does not.
    const std::string fingerprint = catalog.entriesFingerprint();
    // Six folders were written and five are visible: five lines joined by four newlines.
    EXPECT_EQ(std::count(fingerprint.begin(), fingerprint.end(), '\n'), 4);
    EXPECT_EQ(fingerprint.find(".hidden"), std::string::npos);
    // Folders that do not read are left in place.
    EXPECT_TRUE(fs::exists(root() / "not-object" / "metadata.json"));
}

TEST_F(LumethLocalCatalogTest, ListsNewestFolderFirst) {
    writeEntry("old", R"({"name": "Old"})");
    writeEntry("new", R"({"name": "New"})");
    const auto now = fs::file_time_type::clock::now();
    // The times are set only after the files are written, since creating a file in a folder
    // changes that folder's own time. Whole hours keep coarse file system clocks from mattering.
    fs::last_write_time(root() / "old", now - std::chrono::hours(2));
    fs::last_write_time(root() / "new", now - std::chrono::hours(1));
    const auto entries = catalog.entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].name, "New");
    EXPECT_EQ(entries[1].name, "Old");
}

TEST_F(LumethLocalCatalogTest, ShowsOnlyPreviewsInsideTheEntry) {
    // Four bytes a pixel: 2 x 2 x 4 makes 16 here, and 3 x 2 x 4 makes the 24 of the picture
    // below.
    testing::writeTinyPng(folder / "outside.png", 2, 2, std::vector<std::uint8_t>(16, 255));
    // The metadata names no preview, yet preview.png in the folder is found and shown.
    writeEntry("png", R"({"name": "P"})");
    testing::writeTinyPng(root() / "png" / "preview.png", 3, 2, std::vector<std::uint8_t>(24, 200));
    writeEntry("missing", R"({"preview": "preview.jpg"})");
    // Two steps up from the entry's folder lies a picture that really exists, so the absent
    // thumbnail is due to where the path leads and not to a missing file.
    writeEntry("escape", R"({"preview": "../../outside.png"})");
    // The name itself stays inside the entry; only following the link reveals that the picture is
    // outside, so checking the text of the path would not be enough.
    writeEntry("link", R"({"preview": "p.png"})");
    fs::create_symlink(folder / "outside.png", root() / "link" / "p.png");

    const auto png = catalog.entryAtDirectory(root() / "png");
    ASSERT_TRUE(png && png->thumbnail);
    EXPECT_EQ(png->thumbnail->width, 3u);
    EXPECT_FALSE(catalog.entryAtDirectory(root() / "missing")->thumbnail);
    EXPECT_FALSE(catalog.entryAtDirectory(root() / "escape")->thumbnail);
    EXPECT_FALSE(catalog.entryAtDirectory(root() / "link")->thumbnail);
}

TEST_F(LumethLocalCatalogTest, InstallsAndUpdatesCommunityEntries) {
    ASSERT_TRUE(catalog.installCommunityID("glow", "Glow", "Bo", 2, {{"Image", kFilterShader}, {"Buffer B", "b"}},
                                           std::string("v2")));
    EXPECT_EQ(catalog.installedVersionForID("glow"), 2);
    // A file neither version contains: it can only vanish if an update replaces the whole folder
    // instead of writing over the files in it.
    writeFile(root() / "glow" / "stray.txt", "old");
    ASSERT_TRUE(catalog.installCommunityID("glow", "Glow", "Bo", 3, {{"Image", kFilterShader}}, std::nullopt));
    EXPECT_EQ(catalog.installedVersionForID("glow"), 3);
    std::vector<std::string> files;
    for (const auto& item : fs::directory_iterator(root() / "glow")) files.push_back(item.path().filename().string());
    std::sort(files.begin(), files.end());
    // The Buffer B source and the preview of version 2 are gone as well, because version 3 brought
    // neither.
    EXPECT_EQ(files, (std::vector<std::string>{"image.glsl", "metadata.json"}));
    EXPECT_EQ(catalog.entries().size(), 1u);
    EXPECT_TRUE(catalog.entries().front().community);

    // Nothing that is not an installed community entry of that ID is ever replaced.
    const auto own = catalog.saveShaderNamed("Mine", "", {{"Image", kFilterShader}}, std::nullopt).entry;
    writeFile(root() / "damaged" / "metadata.json", "{not json");
    // The user's own entry, a folder whose metadata does not parse, and four texts that are not
    // the name of one folder inside the library.
    for (const std::string& id : {own->entryID, std::string("damaged"), std::string(".."), std::string("a/b"),
                                 std::string(""), std::string(".")}) {
        EXPECT_FALSE(catalog.installCommunityID(id, "X", "", 1, {{"Image", kFilterShader}}, std::nullopt)) << id;
        // 0 means that no community version is installed under the ID; the user's own entry counts
        // as that too.
        EXPECT_EQ(catalog.installedVersionForID(id), 0) << id;
    }
    EXPECT_EQ(*readFileContents(root() / "damaged" / "metadata.json"), "{not json");
    EXPECT_EQ(catalog.entryAtDirectory(root() / own->entryID)->name, "Mine");
    // This source has no template line. The update is turned down before the installed folder
    // changes, so version 3 still stands.
    EXPECT_FALSE(catalog.installCommunityID("glow", "Glow", "", 4, {{"Image", "void main(){}"}}, std::nullopt));
    EXPECT_EQ(catalog.installedVersionForID("glow"), 3);
    EXPECT_EQ(catalog.installedVersionForID(own->entryID), 0);
}

TEST_F(LumethLocalCatalogTest, RenamesAndDeletes) {
    writeEntry("e", R"({"name": "A", "author": "Z", "custom": 7})");
    const auto entry = *catalog.entryAtDirectory(root() / "e");
    // Nothing remains of this name after trimming, so the old one is kept.
    catalog.renameEntry(entry, "  \n ");
    EXPECT_EQ(catalog.entryAtDirectory(root() / "e")->name, "A");
    catalog.renameEntry(entry, "  New name\t");
    const auto metadata = nlohmann::json::parse(*readFileContents(root() / "e" / "metadata.json"));
    // A rename rewrites only the name: the unknown key "custom" survives, and no ID or version is
    // added.
    EXPECT_EQ(metadata, (nlohmann::json{{"name", "New name"}, {"author", "Z"}, {"custom", 7}}));

    // Only folders directly inside the library are touched.
    writeFile(folder / "keep" / "file", "x");
    // A folder beside the library, the same one reached through "..", the library itself, its
    // parent, and an empty path. Deleting by any of these would remove far more than an entry.
    for (const std::string& elsewhere : {(folder / "keep").string(), (root() / ".." / "keep").string(), root().string(),
                                         (root() / "..").string(), std::string()}) {
        LumethCatalogEntry outside = entry;
        // Only the path differs from a real entry, so the refusal has to rest on the path and not
        // on the ID or name.
        outside.folderPath = elsewhere;
        catalog.deleteEntry(outside);
        catalog.renameEntry(outside, "Moved");
    }
    EXPECT_TRUE(fs::exists(folder / "keep" / "file"));
    EXPECT_EQ(catalog.entryAtDirectory(root() / "e")->name, "New name");
    catalog.deleteEntry(entry);
    EXPECT_FALSE(fs::exists(root() / "e"));
    EXPECT_TRUE(fs::exists(root()));
}

TEST_F(LumethLocalCatalogTest, ACopiedFolderGetsAnIDOfItsOwn) {
    const auto original = catalog.saveShaderNamed("Glow", "", {{"Image", kFilterShader}}, std::nullopt).entry;
    ASSERT_TRUE(original);
    // The copy includes metadata.json, so two folders now claim one ID.
    fs::copy(original->folderPath, root() / "Glow copy", fs::copy_options::recursive);
    // Derived from the shared ID and the folder's name alone, with nothing random, so separate
    // listings arrive at the same value without talking to each other.
    const std::string copyID = LumethDerivedEntryID(original->entryID, "Glow copy");
    const auto idsByFolder = [](const std::vector<LumethCatalogEntry>& entries) {
        std::map<std::string, std::string> ids;
        for (const auto& entry : entries) ids[fs::path(entry.folderPath).filename().string()] = entry.entryID;
        return ids;
    };
    const std::map<std::string, std::string> expected{{original->entryID, original->entryID}, {"Glow copy", copyID}};
    // The folder named by the ID keeps it. Listing comes before the single read below, because it
    // is the listing that sees both folders and settles which one changes.
    EXPECT_EQ(idsByFolder(catalog.entries()), expected);
    EXPECT_NE(copyID, original->entryID);
    EXPECT_EQ(copyID.size(), 36u);
    // Written to the copy's metadata, and the same in every listing, in any process.
    EXPECT_EQ(catalog.entryAtDirectory(root() / "Glow copy")->entryID, copyID);
    LumethLocalCatalog elsewhere{folder / "Shaders", defaults};
    EXPECT_EQ(idsByFolder(elsewhere.entries()), expected);
    EXPECT_EQ(catalog.entryAtDirectory(original->folderPath)->entryID, original->entryID);

    // Starring the copy stars only the copy.
    catalog.toggleFavorite(copyID);
    EXPECT_FALSE(catalog.isFavorite(original->entryID));

    // Renaming and deleting the copy leave the original alone.
    const auto copy = *catalog.entryAtDirectory(root() / "Glow copy");
    ASSERT_TRUE(catalog.renameEntry(copy, "Glow Two"));
    EXPECT_EQ(catalog.entryAtDirectory(original->folderPath)->name, "Glow");
    EXPECT_EQ(catalog.entryAtDirectory(copy.folderPath)->name, "Glow Two");
    ASSERT_TRUE(catalog.deleteEntry(copy));
    EXPECT_FALSE(fs::exists(copy.folderPath));
    EXPECT_EQ(catalog.entries().size(), 1u);
}

// Where no folder is named by the shared ID (the user renamed the original's folder too), the first
// by name keeps it.
TEST_F(LumethLocalCatalogTest, WithoutAFolderNamedByTheSharedIDTheFirstByNameKeepsIt) {
    // B is written before A so that the order of creation cannot be what picks the keeper. B and C
    // then get different IDs, as each is derived from its own folder name.
    writeEntry("B", R"({"name": "Glow", "id": "U-1"})");
    writeEntry("A", R"({"name": "Glow", "id": "U-1"})");
    writeEntry("C", R"({"name": "Glow", "id": "U-1"})");
    std::map<std::string, std::string> ids;
    for (const auto& entry : catalog.entries()) ids[fs::path(entry.folderPath).filename().string()] = entry.entryID;
    EXPECT_EQ(ids, (std::map<std::string, std::string>{
                       {"A", "U-1"}, {"B", LumethDerivedEntryID("U-1", "B")}, {"C", LumethDerivedEntryID("U-1", "C")}}));
}

// Converting a double beyond the range of int64 is undefined in C++, hence the check first. 2.9 is
// cut to 2, while 0.5 is cut to 0 and raised to 1. 9223372036854775808.0 is one past INT64_MAX and
// is held to it, as is 18446744073709551615, which a plain cast would turn into -1. A quoted
// number is no number and reads as 1.
TEST_F(LumethLocalCatalogTest, VersionsAreRangeCheckedBeforeTheyAreConverted) {
    const struct {
        const char* version;
        std::int64_t read;
    } cases[] = {
        {"3", 3},
        {"2.9", 2},
        {"0.5", 1},
        {"-7", 1},
        {"1e300", INT64_MAX},
        {"-1e300", 1},
        {"9223372036854775807", INT64_MAX},
        {"9223372036854775808.0", INT64_MAX},
        {"18446744073709551615", INT64_MAX},
        {"\"5\"", 1},
    };
    for (const auto& c : cases) {
        // The version is pasted in as raw JSON text so that the parser picks its number type. The
        // community flag is needed for installedVersionForID to report anything but 0.
        writeEntry("v", std::string(R"({"name": "V", "community": true, "version": )") + c.version + "}");
        EXPECT_EQ(catalog.entryAtDirectory(root() / "v")->version, c.read) << c.version;
        EXPECT_EQ(catalog.installedVersionForID("v"), c.read) << c.version;
    }
}

// The folder moves of an install, failing on request: the exchange, and renames by their number
// (counted from 1 since the last reset).
struct FailingMoves {
    bool exchangeFails = false;
    std::set<int> failingRenames;
    int renames = 0;
    // Starts the count again, so the numbers given always refer to the next install; without it
    // the renames of earlier installs would shift them.
    void reset(bool exchange, std::set<int> failing) {
        exchangeFails = exchange;
        failingRenames = std::move(failing);
        renames = 0;
    }
    // Both functions hold a pointer to this object, so it must outlive the catalog they are given
    // to and must not be moved meanwhile.
    LumethFolderMoves moves() {
        return {[this](const fs::path& a, const fs::path& b) {
                    if (exchangeFails) {
                        // EINVAL is what Linux reports when a file system does not support the
                        // exchange flag of a rename.
                        throw fs::filesystem_error("exchange", a, b, std::make_error_code(std::errc::invalid_argument));
                    }
                    exchangePaths(a, b);
                },
                [this](const fs::path& a, const fs::path& b) {
                    // Counts before it compares, so the first rename is number 1 and failed ones
                    // are counted too.
                    if (failingRenames.contains(++renames)) {
                        throw fs::filesystem_error("rename", a, b, std::make_error_code(std::errc::io_error));
                    }
                    fs::rename(a, b);
                }};
    }
};

// Without an exchange an update takes up to three renames: 1 sets the installed folder aside, 2
// moves the new one in, and 3, only if 2 failed, puts the old one back. The sets given to reset()
// pick which of these fail.
TEST_F(LumethLocalCatalogTest, AnUpdateWithoutAFolderExchangeSwapsInTwoStepsAndNeverLosesTheInstalledCopy) {
    FailingMoves failing;
    LumethLocalCatalog library{folder / "Shaders", defaults, failing.moves()};
    // Reads the folder itself rather than the catalog, so hidden working folders left behind would
    // appear in the list.
    const auto listing = [&] {
        std::vector<std::string> names;
        for (const auto& item : fs::directory_iterator(root())) names.push_back(item.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    const auto install = [&](std::int64_t version) {
        return library.installCommunityID("glow", "Glow", "", version, {{"Image", kFilterShader}}, std::nullopt);
    };
    ASSERT_TRUE(install(1));

    // The file system cannot exchange: the update goes in all the same, with nothing left aside.
    failing.reset(true, {});
    ASSERT_TRUE(install(2));
    EXPECT_EQ(library.installedVersionForID("glow"), 2);
    EXPECT_EQ(listing(), (std::vector<std::string>{"glow"}));

    // The new folder cannot take its place: the installed one is put back, and the user is told.
    failing.reset(true, {2});
    const auto refused = install(3);
    EXPECT_FALSE(refused);
    EXPECT_NE(refused.failure.find("the installed version was kept"), std::string::npos) << refused.failure;
    EXPECT_EQ(library.installedVersionForID("glow"), 2);
    EXPECT_EQ(listing(), (std::vector<std::string>{"glow"}));

    // Nor can it be put back: the installed copy stays whole aside and is listed in its place...
    failing.reset(true, {2, 3});
    EXPECT_FALSE(install(3));
    ASSERT_EQ(library.entries().size(), 1u);
    // The copy set aside still holds version 2 and is listed under its proper ID, so the user
    // never sees the shader disappear.
    EXPECT_EQ(library.entries().at(0).version, 2);
    EXPECT_EQ(library.entries().at(0).entryID, "glow");
    // ...until the next install puts it back and updates it.
    failing.reset(true, {});
    ASSERT_TRUE(install(3));
    EXPECT_EQ(library.installedVersionForID("glow"), 3);
    EXPECT_EQ(listing(), (std::vector<std::string>{"glow"}));
}

TEST_F(LumethLocalCatalogTest, AFirstInstallThatCannotMoveInClaimsNoKeptVersion) {
    FailingMoves failing;
    LumethLocalCatalog library{folder / "Shaders", defaults, failing.moves()};
    // With nothing installed there is nothing to exchange or set aside, so rename 1 is already the
    // move of the new folder into place.
    failing.reset(false, {1});
    const auto refused = library.installCommunityID("new", "New", "", 1, {{"Image", kFilterShader}}, std::nullopt);
    // The message is compared whole, which shows that it says nothing of a kept version; the words
    // in brackets are the system's text for EIO.
    EXPECT_EQ(refused.failure, "The shader could not be put into your library (Input/output error).");
    // The staged folder is cleared away as well, hidden or not.
    EXPECT_TRUE(fs::is_empty(root()));
}

// Two processes install different entries at once: the second clears only what dead installs left,
// so the first, whose staged folder waits to move in meanwhile, goes in too.
TEST_F(LumethLocalCatalogTest, InstallsInTwoProcessesAtOnceBothGoIn) {
    // The child writes to "staged" once its folder is complete and then waits on "proceed", which
    // holds it exactly between staging and moving in.
    int staged[2], proceed[2];
    ASSERT_EQ(::pipe(staged), 0);
    ASSERT_EQ(::pipe(proceed), 0);
    const pid_t first = startCatalogProgram("InstallsFirstAndWaitsBeforeMovingItIn", folder.path(),
                                            {staged[0], staged[1], proceed[0], proceed[1]});
    ASSERT_GT(first, 0);
    ::close(staged[1]);
    ::close(proceed[0]);
    // The parent has closed its own write end, so if the child dies before staging, the wait ends
    // at once and not after a minute.
    const bool firstStaged = byteArrives(staged[0], std::chrono::seconds(60));
    EXPECT_TRUE(firstStaged) << "the first install never staged its folder";
    // Only now do the two installs overlap; installing the second without a staged first would
    // prove nothing.
    if (firstStaged) {
        EXPECT_TRUE(catalog.installCommunityID("second", "Second", "", 1, {{"Image", kFilterShader}}, std::nullopt));
    }
    (void)!::write(proceed[1], "g", 1);
    ::close(proceed[1]);
    ::close(staged[0]);
    // The go byte and the close above happen whatever came before, so the child cannot still be
    // stuck in its read() while this waits for it.
    EXPECT_TRUE(testing::endedWell(first)) << "the first install failed; its output above says why";
    EXPECT_EQ(catalog.installedVersionForID("first"), 1);
    EXPECT_EQ(catalog.installedVersionForID("second"), 1);
    std::vector<std::string> names;
    for (const auto& item : fs::directory_iterator(root())) names.push_back(item.path().filename().string());
    std::sort(names.begin(), names.end());
    // Taken from the disk, so this also shows that neither install left a staging folder.
    EXPECT_EQ(names, (std::vector<std::string>{"first", "second"}));
}

// The first of the two installs: its staged folder waits to move in until the test says so.
TEST(LumethLocalCatalogProgram, InstallsFirstAndWaitsBeforeMovingItIn) {
    const auto folder = programFolder();
    if (!folder) GTEST_SKIP() << "runs only as a program of its own, started by another test";
    const std::vector<int> pipes = programPipes();
    ASSERT_EQ(pipes.size(), 4u);
    // The indexes follow the order in which the parent listed the ends. The other two are closed
    // next: if this process kept a write end of "proceed", its own read() could never see the
    // parent go away.
    const int staged = pipes[1], proceed = pipes[2];
    ::close(pipes[0]);
    ::close(pipes[3]);
    LumethFolderMoves moves = LumethFolderMoves::standard();
    // The standard rename is copied into the function before the member is replaced; calling the
    // member through a reference instead would make it call itself without end.
    moves.rename = [&, rename = moves.rename](const fs::path& from, const fs::path& to) {
        char byte = 's';
        (void)!::write(staged, &byte, 1);
        (void)!::read(proceed, &byte, 1);
        rename(from, to);
    };
    UserDefaults defaults{"com.vantrel", *folder / "config"};
    LumethLocalCatalog catalog{*folder / "Shaders", defaults, moves};
    const auto outcome = catalog.installCommunityID("first", "First", "", 1, {{"Image", kFilterShader}}, std::nullopt);
    EXPECT_TRUE(outcome) << outcome.failure;
}

TEST_F(LumethLocalCatalogTest, RefusesIDsThatNameTheLibrarysWorkingFolders) {
    // The third ID has neither of the working prefixes and is refused all the same.
    for (const std::string id : {".lumeth-staging-evil", ".lumeth-previous-glow", ".hidden"}) {
        const auto refused = catalog.installCommunityID(id, "Evil", "", 1, {{"Image", kFilterShader}}, std::nullopt);
        EXPECT_EQ(refused.failure, "This shader's ID cannot name a folder of your library.") << id;
        EXPECT_FALSE(fs::exists(root() / id)) << id;
        EXPECT_EQ(catalog.installedVersionForID(id), 0) << id;
    }
    EXPECT_TRUE(catalog.entries().empty());
}

// A listing reads every entry: a huge or endless file is left out, and its entry still lists.
TEST_F(LumethLocalCatalogTest, FilesTooLargeForAnEntryAreLeftOut) {
    // The library applies the community size limits to its own files, so the sizes are taken from
    // there and follow any change to them.
    const std::uintmax_t limit = CommunityLimits{}.sourceBytes;
    writeEntry("huge", R"({"name": "Huge"})");
    writeFile(root() / "huge" / "common.glsl", "");
    fs::resize_file(root() / "huge" / "common.glsl", 1ull << 30);  // sparse: no disk is used
    writeFile(root() / "huge" / "buffer-a.glsl", "");
    // One byte over the limit; the "edge" entry below has a file of exactly the limit, which is
    // still read.
    fs::resize_file(root() / "huge" / "buffer-a.glsl", limit + 1);
    // Opening a named pipe that has no writer blocks an ordinary reader, so a listing that did not
    // check the kind of file first would hang here.
    ASSERT_EQ(::mkfifo((root() / "huge" / "buffer-b.glsl").c_str(), 0600), 0);  // never ends
    writeEntry("edge", R"({"name": "Edge"})");
    writeFile(root() / "edge" / "buffer-c.glsl", std::string(limit, ' '));
    // The padding alone is as long as the limit, so the whole file exceeds it. Metadata that is
    // too large drops the entire entry, whereas a source that is too large drops only its section.
    writeEntry("fat", "{\"name\": \"Fat\", \"x\": \"" + std::string(CommunityLimits{}.metadataBytes, 'x') + "\"}");

    std::map<std::string, std::vector<std::string>> listed;
    for (const auto& entry : catalog.entries()) {
        for (const auto& [section, text] : entry.sections) listed[entry.name].push_back(section);
    }
    EXPECT_EQ(listed, (std::map<std::string, std::vector<std::string>>{{"Edge", {"Buffer C", "Image"}},
                                                                        {"Huge", {"Image"}}}));
    // What the entry does not hold is not published either.
    const auto huge = catalog.entryAtDirectory(root() / "huge");
    ASSERT_TRUE(huge);
    std::vector<std::string> published;
    for (const auto& [name, bytes] : catalog.publishFilesForEntry(*huge)) published.push_back(name);
    EXPECT_EQ(published, std::vector<std::string>{"image.glsl"});
}

// Run as an ordinary user (root writes anywhere, so a test run as root drops to "nobody" in a child
// process): each change the user asks of a library that cannot be written says which folder and why,
// and leaves the entries as they were.
TEST_F(LumethLocalCatalogTest, InALibraryThatCannotBeWrittenSaveRenameAndDeleteSayWhy) {
    const auto glow = catalog.saveShaderNamed("Glow", "", {{"Image", kFilterShader}}, std::nullopt).entry;
    ASSERT_TRUE(glow);
    writeEntry("locked", R"({"name": "Locked"})");
    const auto locked = *catalog.entryAtDirectory(root() / "locked");
    constexpr uid_t kNobody = 65534;
    const bool asRoot = ::geteuid() == 0;
    if (asRoot) {
        ::chmod(folder.path().c_str(), 0755);
        // The library passes to the user the child will become, so the child meets the modes set
        // below as the owner, like anyone with a library of their own. lchown changes a link
        // itself and not its target.
        for (const auto& item : fs::recursive_directory_iterator(root())) ::lchown(item.path().c_str(), kNobody, kNobody);
        ::chown(root().c_str(), kNobody, kNobody);
    }
    ::chmod((root() / "locked").c_str(), 0555);
    ::chmod(root().c_str(), 0555);
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const pid_t child = startCatalogProgram("TriesToChangeALibraryItCannotWrite", folder.path(), {report[0], report[1]},
                                            glow->entryID);
    ASSERT_GT(child, 0);
    ::close(report[1]);
    // Reads to the end before waiting for the child, so the child can never be stuck on a full
    // pipe. This works only because the write end was closed above.
    const std::string lines = readAll(report[0]);
    ::close(report[0]);
    // Once the child has ended, the modes are opened again; an ordinary user could not remove the
    // files from the temporary folder otherwise.
    ASSERT_TRUE(testing::endedWell(child));
    ::chmod(root().c_str(), 0755);
    ::chmod((root() / "locked").c_str(), 0755);
    const std::string rootText = "\u201c" + root().string() + "\u201d";
    // Save and delete name the library, because adding or removing a folder needs write permission
    // on its parent. Rename names the entry's own folder, where the metadata is rewritten.
    EXPECT_EQ(lines, "The shader library folder " + rootText + " cannot be written (Permission denied).\n" +
                         "The shader library folder \u201c" + (root() / "locked").string() +
                         "\u201d cannot be written (Permission denied).\n" + "The shader library folder " + rootText +
                         " cannot be written (Permission denied).");
    std::map<std::string, std::string> names;
    for (const auto& entry : catalog.entries()) names[fs::path(entry.folderPath).filename().string()] = entry.name;
    EXPECT_EQ(names, (std::map<std::string, std::string>{{glow->entryID, "Glow"}, {"locked", "Locked"}}));
    EXPECT_TRUE(fs::exists(root() / glow->entryID / "image.glsl"));
}

// The other process of the test above: as a user who may not write the library (when the tests
// run as root), it saves a new shader, renames "locked" and deletes the given entry, and writes
// the three failures, a line each, to the pipe.
TEST(LumethLocalCatalogProgram, TriesToChangeALibraryItCannotWrite) {
    const auto folder = programFolder();
    if (!folder) GTEST_SKIP() << "runs only as a program of its own, started by another test";
    const std::vector<int> pipes = programPipes();
    ASSERT_EQ(pipes.size(), 2u);
    ::close(pipes[0]);
    constexpr uid_t kNobody = 65534;
    if (::geteuid() == 0) {
        // The group has to change first: once the process has given up root, it may no longer
        // switch groups.
        ASSERT_EQ(::setgid(kNobody), 0);
        ASSERT_EQ(::setuid(kNobody), 0);
        ::prctl(PR_SET_DUMPABLE, 1);  // the leak check at exit inspects the process as its own user
    }
    UserDefaults defaults{"com.vantrel", *folder / "config"};
    LumethLocalCatalog catalog{*folder / "Shaders", defaults};
    const auto locked = catalog.entryAtDirectory(catalog.rootDirectory() / "locked");
    // The argument is the entry's ID, which for a saved shader is also its folder name.
    const auto glow = catalog.entryAtDirectory(catalog.rootDirectory() / programArgument());
    // Both entries must still read, as the library is only closed to writing; the pointers below
    // also rely on it.
    ASSERT_TRUE(locked && glow);
    // C++ does not fix the order in which these three calls run, only the order of their texts.
    // That does no harm here, since each call is expected to fail and change nothing.
    const std::string lines = catalog.saveShaderNamed("New", "", {{"Image", kFilterShader}}, std::nullopt).failure +
                              "\n" + catalog.renameEntry(*locked, "Renamed").failure + "\n" +
                              catalog.deleteEntry(*glow).failure;
    ASSERT_EQ(::write(pipes[1], lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
}

// Two processes star 60 entries each at the same moment: every star is kept.
TEST_F(LumethLocalCatalogTest, TwoProcessesStarringAtOnceKeepEveryFavourite) {
    // Nothing is ever written to this pipe; it serves as a starting gate that opens when its last
    // write end is closed.
    int start[2];
    ASSERT_EQ(::pipe(start), 0);
    std::vector<pid_t> starring;
    for (const std::string prefix : {"a", "b"}) {
        // Each child holds a write end until it closes its own copy, and the parent keeps one
        // until both are started. A slow child therefore holds back the quick one, and they begin
        // together.
        starring.push_back(startCatalogProgram("StarsSixtyEntriesOnceToldToStart", folder.path(), {start[0], start[1]}, prefix));
    }
    ::close(start[0]);
    ::close(start[1]);  // both start now
    for (const pid_t process : starring) {
        ASSERT_GT(process, 0);
        EXPECT_TRUE(testing::endedWell(process));
    }
    const auto favorites = defaults.stringArray("LumethFavorites").value_or(std::vector<std::string>{});
    // 2 x 60 = 120. If one process read the list, and the other saved its star before the first
    // wrote back, that star would be lost and the count would fall short.
    EXPECT_EQ(favorites.size(), 120u);
    // The set drops repeats, so this also rules out a lost star hidden by a doubled one.
    EXPECT_EQ(std::set<std::string>(favorites.begin(), favorites.end()).size(), 120u);
}

// One of the two starring processes: it stars 60 entries named after its prefix once the pipe has
// no writers left, so both start together.
TEST(LumethLocalCatalogProgram, StarsSixtyEntriesOnceToldToStart) {
    const auto folder = programFolder();
    if (!folder) GTEST_SKIP() << "runs only as a program of its own, started by another test";
    const std::vector<int> pipes = programPipes();
    ASSERT_EQ(pipes.size(), 2u);
    ::close(pipes[1]);
    // The read returns at end of file without a byte, so the value is never looked at.
    char byte = 0;
    (void)!::read(pipes[0], &byte, 1);
    UserDefaults defaults{"com.vantrel", *folder / "config"};
    LumethLocalCatalog catalog{*folder / "Shaders", defaults};
    const std::string prefix = programArgument();
    // Names run from "a0" to "a59" or "b0" to "b59". They do not overlap, which matters because
    // starring is a toggle and a second call on one name would remove it.
    for (int index = 0; index < 60; ++index) catalog.toggleFavorite(prefix + std::to_string(index));
}

TEST_F(LumethLocalCatalogTest, TogglesFavourites) {
    EXPECT_EQ(catalog.favoritesFingerprint(), "");
    catalog.toggleFavorite("b");
    catalog.toggleFavorite("a");
    EXPECT_EQ(defaults.stringArray("LumethFavorites"), (std::vector<std::string>{"b", "a"}));
    // The setting keeps the order of starring, b before a, while the fingerprint is sorted and so
    // depends only on which entries are starred.
    EXPECT_EQ(catalog.favoritesFingerprint(), "a,b");
    EXPECT_TRUE(catalog.isFavorite("a"));
    catalog.toggleFavorite("b");
    EXPECT_FALSE(catalog.isFavorite("b"));
    defaults.set("LumethFavorites", nlohmann::json::array({"x", "a", "x"}));
    // One toggle removes both copies of "x"; taking out just one would leave the entry starred.
    catalog.toggleFavorite("x");
    EXPECT_EQ(defaults.stringArray("LumethFavorites"), (std::vector<std::string>{"a"}));
}

TEST_F(LumethLocalCatalogTest, ASectionThatCannotBeWrittenIsNoSave) {
    const std::string image = "// #template filter\n";
    // A name too long for the file system, and one that would leave the entry's folder.
    for (const std::string& section : {std::string(300, 'a'), std::string("../../escaped")}) {
        // The Image section is valid on its own, so only the second section can cause the refusal.
        // The first name exceeds the 255 bytes that common Linux file systems allow.
        EXPECT_FALSE(catalog.saveShaderNamed("N", "", {{"Image", image}, {section, "code"}}, std::nullopt).entry) << section;
    }
    EXPECT_TRUE(catalog.entries().empty());
    // Two steps up from a folder inside the library is the library's parent, where the file would
    // have landed.
    EXPECT_FALSE(fs::exists(root().parent_path() / "escaped.glsl"));
    EXPECT_FALSE(catalog.installCommunityID("c", "C", "", 1, {{"Image", image}, {"../x", "code"}}, std::nullopt));
    // An install refuses such a name as well, and leaves no folder holding just the sections that
    // could be written.
    EXPECT_FALSE(fs::exists(root() / "c"));
}

TEST_F(LumethLocalCatalogTest, PublishesTheEntryFilesButNotItsMetadataOrLinks) {
    writeEntry("e", R"({"name": "A"})", "// #template   filter\nvoid mainImage(out vec4 c,in vec2 p){c=vec4(1.0);}\n");
    // The length is given because the bytes contain a zero, at which a plain C string would stop:
    // three bytes and "jpeg" make 7.
    writeFile(root() / "e" / "preview.jpg", std::string("\xff\xd8\x00jpeg", 7));
    writeFile(root() / "e" / "readme.txt", "notes");
    writeFile(root() / "e" / ".DS_Store", "finder");
    writeFile(folder / "secret", "do not send");
    fs::create_symlink(folder / "secret", root() / "e" / "linked.txt");
    // This name is that of a real section, so only its being a link keeps it out.
    fs::create_symlink(folder / "secret", root() / "e" / "common.glsl");
    // Only the entry's own files: its sections and its preview; stray, hidden and linked files stay.
    const auto files = catalog.publishFilesForEntry(*catalog.entryAtDirectory(root() / "e"));
    // The folder holds seven names by now, metadata.json among them.
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files.at("preview.jpg"), std::string("\xff\xd8\x00jpeg", 7));
    // The three blanks after "#template" have become one and the assignment below has gained
    // spaces: the source is tidied for publishing, not sent byte for byte.
    EXPECT_EQ(files.at("image.glsl").rfind("// #template filter\n", 0), 0u) << files.at("image.glsl");
    EXPECT_NE(files.at("image.glsl").find("c = vec4(1.0);"), std::string::npos) << files.at("image.glsl");
}

TEST_F(LumethLocalCatalogTest, BuiltinEntriesCarryStoredThumbnails) {
    auto entries = catalog.builtinEntries();
    ASSERT_EQ(entries.size(), 4u);
    // The order counts, since the checks below reach entries by index: 1 is the frame and 2 the
    // magic move.
    const std::vector<std::string> ids = {"builtin.plasma", "builtin.frame", "builtin.magicmove", "builtin.color-transform"};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(entries[i].entryID, ids[i]);
        EXPECT_TRUE(entries[i].builtin);
        EXPECT_TRUE(entries[i].folderPath.empty());
        EXPECT_FALSE(entries[i].thumbnail);
    }
    EXPECT_EQ(entries[1].sections.size(), 5u);
    EXPECT_EQ(entries[2].thumbnailValues.at("uRotation"), (std::vector<double>{14, -22, -9}));

    auto image = std::make_shared<DecodedImage>();
    // The width is only a mark to recognise the picture by; no pixels are needed.
    image->width = 7;
    LumethLocalCatalog::setBuiltinThumbnail(image, "Frame");
    // Storing null does not clear the picture kept before. Both calls are static and go by the
    // entry's name, not its ID.
    LumethLocalCatalog::setBuiltinThumbnail(nullptr, "Frame");
    // The list fetched earlier was made before the picture was stored, so it has to be fetched
    // again.
    entries = catalog.builtinEntries();
    ASSERT_TRUE(entries[1].thumbnail);
    EXPECT_EQ(entries[1].thumbnail->width, 7u);
    EXPECT_FALSE(entries[0].thumbnail);
    EXPECT_FALSE(entries[2].thumbnail);
}

TEST(LumethBuiltinPresetsTest, PlasmaDriftMovesItsCentre) {
    const auto presets = LumethBuiltinPresets();
    ASSERT_EQ(presets.size(), 1u);
    EXPECT_EQ(presets[0].identifier, "shader.plasmaDrift");
    EXPECT_EQ(presets[0].name, "Plasma Drift");
    EXPECT_TRUE(presets[0].builtin);
    // The preset carries its timeline as JSON, so it is parsed here before the lanes can be
    // checked.
    const auto timeline = QVTimeline::timelineFromJSON(presets[0].timelineJSON);
    ASSERT_TRUE(timeline);
    ASSERT_EQ(timeline->lanes.size(), 3u);
    EXPECT_EQ(timeline->lanes[0].valueType, kQVValueTypeCode);
    EXPECT_FALSE(timeline->lanes[0].enabled);
    const auto& center = timeline->lanes[1];
    EXPECT_EQ(center.key, "uCenter");
    ASSERT_EQ(center.keyposes.size(), 2u);
    EXPECT_EQ(center.keyposes[0].values, (std::vector<double>{0.25, 0.5}));
    EXPECT_EQ(center.keyposes[1].time, 1);
    // Only the first component changes, from 0.25 to 0.75, while the second stays at 0.5: the
    // centre moves along one axis.
    EXPECT_EQ(center.keyposes[1].values, (std::vector<double>{0.75, 0.5}));
    EXPECT_EQ(timeline->lanes[2].key, "uScale");
    EXPECT_FALSE(timeline->lanes[2].enabled);
}

}  // namespace
}  // namespace vantrel
