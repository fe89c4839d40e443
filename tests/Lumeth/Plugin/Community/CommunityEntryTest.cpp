/*
 * Checks how metadata and file lists become entry records, and how repository addresses are built.
 * No server is involved: the addresses are only compared as text. Most cases go through one helper
 * that fills in a usual directory and folder, so a test names just what it varies. An absent
 * result means that the input gives no entry at all, while a bad file or preview only drops that
 * part.
 */
#include "Lumeth/Plugin/Community/CommunityEntry.hpp"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

const CommunityRepo kRepo{"maker", "community", "main", "Shaders", "https://api.example", "https://raw.example"};

std::optional<CommunityEntry> assemble(const nlohmann::json& metadata, std::vector<std::string> files = {},
                                       CommunityFileSource source = CommunityFileSource::index,
                                       std::string idDirectory = "a1", std::string folder = "Wave") {
    return CommunityAssembleEntry(kRepo, idDirectory, folder, metadata, files, source);
}

TEST(CommunityEntry, MetadataBecomesTheRecord) {
    // A name that is text is the one thing the metadata must have; a missing name, a number or a
    // metadata array gives no entry.
    EXPECT_FALSE(assemble({{"id", "x"}}));
    EXPECT_FALSE(assemble({{"name", 7}}));
    EXPECT_FALSE(assemble(nlohmann::json::array()));

    auto entry = assemble({{"name", "Wave"}});
    ASSERT_TRUE(entry);
    // The id directory serves as the id until the metadata names another one.
    EXPECT_EQ(entry->id, "a1");
    EXPECT_EQ(entry->author, "");
    EXPECT_FALSE(entry->previewURL);
    EXPECT_EQ(assemble({{"name", "Wave"}, {"id", "other"}})->id, "other");

    struct VersionCase {
        nlohmann::json version;
        std::int64_t expected;
    };
    // Only numbers with a whole value are taken, so 4.0 becomes 4 and -2 stays. The text "3", the
    // fraction 2.5 and null all fall back to 1.
    for (const VersionCase& c : std::vector<VersionCase>{{3, 3}, {"3", 1}, {2.5, 1}, {nullptr, 1}, {4.0, 4}, {-2, -2}}) {
        SCOPED_TRACE(c.version.dump());
        EXPECT_EQ(assemble({{"name", "Wave"}, {"version", c.version}})->version, c.expected);
    }

    // Extra metadata is kept as text, with true and false written as "1" and "0".
    entry = assemble({{"name", "Wave"}, {"grading", true}, {"hdr", false}, {"v", 2}, {"f", 1.5}, {"preview", "p.jpg"}});
    EXPECT_EQ(entry->metadata.at("grading"), "1");
    EXPECT_EQ(entry->metadata.at("hdr"), "0");
    EXPECT_EQ(entry->metadata.at("v"), "2");
    EXPECT_EQ(entry->metadata.at("f"), "1.5");
    EXPECT_EQ(entry->previewURL, "https://raw.example/maker/community/main/Shaders/a1/Wave/p.jpg");
    // A preview outside the entry folder is none.
    EXPECT_FALSE(assemble({{"name", "Wave"}, {"preview", "../../secret.jpg"}})->previewURL);
}

TEST(CommunityEntry, FilesComeFromTheIndexOrDirectlyFromTheEntryFolder) {
    // Names from an index are relative to the entry folder. Two of these four leave it or go
    // deeper and are dropped; the others keep their order, and the space in the folder name is
    // encoded only in the address.
    auto entry = assemble({{"name", "Wave"}}, {"image.glsl", "../escape.glsl", "sub/dir.glsl", "preview.jpg"},
                          CommunityFileSource::index, "a1", "Wave Form");
    ASSERT_TRUE(entry);
    ASSERT_EQ(entry->files.size(), 2u);
    EXPECT_EQ(entry->files[0].name, "image.glsl");
    EXPECT_EQ(entry->files[0].downloadURL, "https://raw.example/maker/community/main/Shaders/a1/Wave%20Form/image.glsl");
    EXPECT_EQ(entry->files[1].name, "preview.jpg");

    // Paths from the tree start at the repository root, so the entry folder is cut off the front
    // and paths under another folder are ignored.
    entry = assemble({{"name", "Wave"}},
                     {"Shaders/a1/Wave/image.glsl", "Shaders/a1/Wave/metadata.json", "Shaders/a1/Wave/extra/notes.txt",
                      "Shaders/a1/Other/x.glsl"},
                     CommunityFileSource::tree);
    ASSERT_EQ(entry->files.size(), 2u);
    EXPECT_EQ(entry->files[0].name, "image.glsl");
    EXPECT_EQ(entry->files[1].name, "metadata.json");

    // Folders that are not single plain names give no entry.
    for (const char* bad : {"..", ".", "", "a/b", "a\\b"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(assemble({{"name", "Wave"}}, {}, CommunityFileSource::index, bad, "Wave"));
        EXPECT_FALSE(assemble({{"name", "Wave"}}, {}, CommunityFileSource::index, "a1", bad));
    }
}

TEST(CommunityEntry, AddressesEncodeWhatAPathCannotHold) {
    // Slashes stay as separators in a whole path, and ":@!" stay too, while "ü" becomes its two
    // UTF-8 bytes, C3 and BC.
    EXPECT_EQ(kRepo.rawURL("Shaders/a b/ü%?#x:@!"), "https://raw.example/maker/community/main/Shaders/a%20b/%C3%BC%25%3F%23x:@!");
    EXPECT_EQ(kRepo.treesURL(), "https://api.example/repos/maker/community/git/trees/main?recursive=1");
    EXPECT_EQ(kRepo.apiURL("git/refs"), "https://api.example/repos/maker/community/git/refs");
    // A single segment must not split in two, so here the slash is encoded as well.
    EXPECT_EQ(CommunityPathSegment("a/b c"), "a%2Fb%20c");

    QVCommunityEntry bridged(*assemble({{"name", "Wave"}, {"preview", "p.jpg"}, {"author", "Ana"}}));
    EXPECT_EQ(bridged.entryID(), "a1");
    EXPECT_EQ(bridged.author(), "Ana");
    EXPECT_TRUE(bridged.previewURLString());
    EXPECT_FALSE(QVCommunityEntry(*assemble({{"name", "Wave"}})).previewURLString());
}

}  // namespace
}  // namespace vantrel
