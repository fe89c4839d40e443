/*
 * Checks how analysed audio is published as named sources: a .qvsg file for each source plus a
 * shared manifest.json that lists them. The first two tests cover the pure functions that derive
 * hashes, keys, ids and names from clips. The fixture tests then publish, rename, delete and load
 * in a temporary container and look at the files on disk as well as the returned values. The same
 * clip keys also tie sources to republish requests, which the last test writes and reads through
 * the kit.
 */
#include "Vantrel_Quen_FCP/Audio/Analysis/PallixSource.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "Vantrel_Quen_FCP/Audio/Analysis/PallixSourceError.hpp"
#include "VantrelKit/QVPallix.hpp"
#include "tests/Support/TemporaryFolder.hpp"

namespace vantrel {
namespace {

using FCPXMLParser::AudioClip;
using testing::ScopedEnvironment;
using testing::TemporaryFolder;

// The file goes into the URL as it stands, so a name with a space must arrive percent-encoded.
// Every clip lasts two seconds; file, start and role are what set clips apart.
AudioClip clipOf(const std::string& file, double sourceStart, std::optional<std::string> role = std::nullopt) {
    AudioClip clip;
    clip.name = file;
    clip.url = "file:///Volumes/Media/" + file;
    clip.sourceStart = sourceStart;
    clip.sourceDuration = 2;
    clip.end = 2;
    clip.role = std::move(role);
    return clip;
}

// The sizes have to agree: 120 frames of 2 bands make 240 values, and 120 hops of 1/60 s last as
// long as 24000 samples at 12000 per second, two seconds.
Spectrogram someAnalysis() {
    Spectrogram s;
    s.numFrames = 120;
    s.numBands = 2;
    s.hopSeconds = 1.0 / 60;
    s.data.assign(240, 0.5f);
    s.floorDB = -85;
    s.ceilingDB = -15;
    s.waveformSampleRate = 12000;
    s.waveform.assign(24000, 0.25f);
    return s;
}

// A file that cannot be opened reads as empty text, not as an error, so callers compare with text
// they expect to find.
std::string readText(const std::filesystem::path& path) {
    std::ifstream stream(path);
    std::ostringstream text;
    text << stream.rdbuf();
    return text.str();
}

TEST(PallixSource, IdentityValuesAreStable) {
    struct Case {
        std::string text;
        std::string hash;
    };
    // The expected hashes are fixed literals because clip keys are built on this hash and get
    // stored in requests. A different result would stop stored keys from matching.
    for (const Case& c : {Case{"", "45h"}, Case{"abc", "3772q3"}}) {
        EXPECT_EQ(PallixSource::stableHash(c.text), c.hash) << c.text;
    }

    const AudioClip a = clipOf("A%20take.wav", 1);
    const AudioClip b = clipOf("b.wav", 2);
    // The name part is the decoded file name; the fingerprint follows without a separator.
    EXPECT_EQ(PallixSource::clipKey(a), PallixSource::stableHash("A take.wav" + a.mixFingerprint()));
    // The order of clips does not affect the hash or the keys, which is how a later publish of the
    // same clips in another order finds its source.
    EXPECT_EQ(PallixSource::contentHashFor({a, b}), PallixSource::contentHashFor({b, a}));
    EXPECT_EQ(PallixSource::clipKeysFor({a, b}), PallixSource::clipKeysFor({b, a}));
    // Repeated clips stay repeated, so two uses of one clip differ from a single use.
    EXPECT_EQ(PallixSource::clipKeysFor({a, a}).size(), 2u);
    AudioClip unnamed = a;
    unnamed.url.reset();
    unnamed.name = "Clip 1";
    // Without a URL the clip's name takes the place of the file name. Using the fingerprint of a
    // here also requires that it depends on neither the URL nor the name.
    EXPECT_EQ(PallixSource::clipKey(unnamed), PallixSource::stableHash("Clip 1" + a.mixFingerprint()));
}

TEST(PallixSource, SlugsIdsAndNames) {
    struct SlugCase {
        std::string text;
        std::string slug;
    };
    // Letters are lowered, each run of other characters becomes one dash, and dashes at the ends
    // go. Non-ASCII letters count as other characters, so the text starting with Ü loses it and
    // gets a dash for ï. When nothing is left, the hash keeps the slug from being empty.
    for (const SlugCase& c : {SlugCase{"My Project (Final)", "my-project-final"}, SlugCase{"Ünïcode", "n-code"},
                              SlugCase{"***", "source-" + PallixSource::stableHash("***")},
                              SlugCase{"  Dialogue + Music!", "dialogue-music"}}) {
        EXPECT_EQ(PallixSource::slug(c.text), c.slug) << c.text;
    }
    EXPECT_EQ(PallixSource::sourceID("Dialogue + Music", "My Project (Final)"), "my-project-final_dialogue-music");
    EXPECT_EQ(PallixSource::sourceID("Audio", std::nullopt), "untitled_audio");

    struct NameCase {
        const char* name;
        std::vector<std::optional<std::string>> roles;
        std::string expected;
    };
    const NameCase names[] = {
        {"no roles", {std::nullopt, std::string()}, "Audio"},
        {"two roles sorted", {std::string("music"), std::string("dialogue"), std::string("music")}, "Dialogue + Music"},
        {"four roles", {std::string("a"), std::string("b"), std::string("c"), std::string("d")}, "Mixed"},
    };
    // Missing and empty roles both count as no role. Otherwise the distinct roles are sorted and
    // capitalised, so music, dialogue, music reads "Dialogue + Music", while four roles are summed
    // up as "Mixed".
    for (const NameCase& c : names) {
        std::vector<AudioClip> clips;
        for (const auto& role : c.roles) clips.push_back(clipOf("x.wav", 0, role));
        EXPECT_EQ(PallixSource::defaultName(clips), c.expected) << c.name;
    }
    // Here the empty role and the missing one merge into a single empty entry, which sorts first.
    EXPECT_EQ(PallixSource::rolesFor({clipOf("x", 0, "music"), clipOf("y", 0, ""), clipOf("z", 0)}),
              (std::vector<std::string>{"", "music"}));

    PallixSource taken;
    taken.name = "Dialogue";
    taken.projectName = "P";
    PallixSource taken2 = taken;
    taken2.name = "Dialogue 2";
    // Names need to be unique within one project only. P already has the plain name and number 2,
    // so 3 is next; project Q and the absence of a project each start afresh.
    EXPECT_EQ(PallixSource::uniqueName("Dialogue", "P", {taken, taken2}), "Dialogue 3");
    EXPECT_EQ(PallixSource::uniqueName("Dialogue", "Q", {taken, taken2}), "Dialogue");
    EXPECT_EQ(PallixSource::uniqueName("Dialogue", std::nullopt, {taken}), "Dialogue");
}

// GoogleTest creates a new fixture object for each test, so every test starts with an empty
// container of its own.
class PallixStore : public ::testing::Test {
protected:
    PallixStore() : container_("VANTREL_GROUP_CONTAINER", root_.path().string()) {}

    std::filesystem::path folder() const { return root_ / "Pallix" / "Sources"; }
    std::filesystem::path manifest() const { return folder() / "manifest.json"; }

    // The order of these two members matters: the folder must exist before the variable is pointed
    // at it, and it is destroyed after container_.
    TemporaryFolder root_;
    ScopedEnvironment container_;
};

TEST_F(PallixStore, PublishingTheSameClipsAgainReplacesTheSource) {
    const std::vector<AudioClip> clips{clipOf("a.wav", 0, "dialogue"), clipOf("b.wav", 3, "dialogue")};
    const PallixSource first = PallixSource::publish(someAnalysis(), clips, "Show", 3600);
    EXPECT_EQ(first.id, "show_dialogue");
    EXPECT_EQ(first.name, "Dialogue");
    EXPECT_EQ(first.clipCount, 2);
    EXPECT_DOUBLE_EQ(first.duration, 2.0);
    EXPECT_EQ(first.identityVersion, 2);
    EXPECT_TRUE(std::filesystem::exists(folder() / "show_dialogue.qvsg"));
    EXPECT_NE(readText(manifest()).find("\n  "), std::string::npos);  // publishing indents

    // A different clip with the same role in the same project is a new source, and its default
    // name is taken, so it becomes "Dialogue 2".
    const PallixSource other = PallixSource::publish(someAnalysis(), {clipOf("c.wav", 0, "dialogue")}, "Show", 0);
    EXPECT_EQ(other.name, "Dialogue 2");
    // The reversed clips have the same content hash, so this publish replaces the first source and
    // keeps its id and name instead of becoming "Dialogue 3".
    const PallixSource again = PallixSource::publish(someAnalysis(), {clips[1], clips[0]}, "Show", 0);
    EXPECT_EQ(again.id, first.id);
    EXPECT_EQ(again.name, first.name);
    // The time must be strictly later, because the manifest is loaded newest first and the
    // republished source has to come before the other one.
    EXPECT_GT(again.publishedAt, first.publishedAt);
    const auto loaded = PallixSource::loadManifest();
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_EQ(loaded.front(), again);

    // Another project, or none, is another source even for the same clips.
    EXPECT_NE(PallixSource::publish(someAnalysis(), clips, "Other", 0).id, first.id);
    EXPECT_EQ(PallixSource::publish(someAnalysis(), clips, std::nullopt, 0).id, "untitled_dialogue");
    // The four are the two sources of Show, the one of Other and the one without a project.
    EXPECT_EQ(PallixSource::loadManifest().size(), 4u);
}

TEST_F(PallixStore, NamesThatSlugAlikeNeverShareAFile) {
    const PallixSource plain = PallixSource::publish(someAnalysis(), {clipOf("a.wav", 0, "dialogue")}, "P", 0);
    // The exclamation mark makes the name different, so no number is added to it, but the slug
    // drops the mark and the id collides. The suffix -2 therefore goes on the id.
    const PallixSource loud = PallixSource::publish(someAnalysis(), {clipOf("b.wav", 0, "dialogue!")}, "P", 0);
    EXPECT_EQ(plain.id, "p_dialogue");
    EXPECT_EQ(loud.name, "Dialogue!");
    EXPECT_EQ(loud.id, "p_dialogue-2");
    EXPECT_TRUE(std::filesystem::exists(folder() / "p_dialogue.qvsg"));
    EXPECT_TRUE(std::filesystem::exists(folder() / "p_dialogue-2.qvsg"));

    // Renaming onto a name whose slug is taken keeps both sources and both files.
    PallixSource::rename(loud.id, "  DIALOGUE  ");
    const auto loaded = PallixSource::loadManifest();
    ASSERT_EQ(loaded.size(), 2u);
    const auto renamed = std::find_if(loaded.begin(), loaded.end(), [](const auto& e) { return e.name == "DIALOGUE"; });
    ASSERT_NE(renamed, loaded.end());
    EXPECT_NE(renamed->id, plain.id);
    // Renaming is not publishing: the time stays, and with it the place in the newest-first list.
    EXPECT_DOUBLE_EQ(renamed->publishedAt, loud.publishedAt);
    EXPECT_TRUE(std::filesystem::exists(folder() / (renamed->id + ".qvsg")));
    EXPECT_TRUE(std::filesystem::exists(folder() / "p_dialogue.qvsg"));
    EXPECT_EQ(readText(manifest()).find("\n  "), std::string::npos);  // rename writes compact
}

TEST_F(PallixStore, RenameAndDeleteLeaveOthersAlone) {
    const PallixSource a = PallixSource::publish(someAnalysis(), {clipOf("a.wav", 0, "music")}, "P", 0);
    const PallixSource b = PallixSource::publish(someAnalysis(), {clipOf("b.wav", 0, "effects")}, "P", 0);
    // A name that is blank after trimming, or the same as before, changes nothing. The equality
    // check below compares the whole entry.
    for (const std::string& unchanged : {std::string("   "), std::string("\n"), a.name}) {
        PallixSource::rename(a.id, unchanged);
    }
    PallixSource::rename("no such id", "X");
    EXPECT_EQ(PallixSource::loadManifest().size(), 2u);
    EXPECT_EQ(PallixSource::loadManifest().back(), a);

    // The id follows the name, so the rename moves the data file too and the old id stops working.
    // The delete below has to use p_score.
    PallixSource::rename(a.id, "Score");
    EXPECT_FALSE(std::filesystem::exists(folder() / (a.id + ".qvsg")));
    EXPECT_TRUE(std::filesystem::exists(folder() / "p_score.qvsg"));
    PallixSource::deleteSource("p_score");
    EXPECT_FALSE(std::filesystem::exists(folder() / "p_score.qvsg"));
    const auto left = PallixSource::loadManifest();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left.front(), b);
}

TEST_F(PallixStore, LoadingDropsOtherVersionsAndBrokenEntriesWithTheFilesNoKeptEntryShares) {
    std::filesystem::create_directories(folder());
    // No file is written for same2 or huge, yet same2 still loads below: loading does not require
    // the data file to be present.
    for (const char* id : {"old", "future", "keep", "same"}) {
        std::ofstream(folder() / (std::string(id) + ".qvsg")) << "x";
    }
    std::ofstream(root_ / "Pallix" / "escape.qvsg") << "x";  // where "../escape" would point
    // Entries of an older release (no version, or 1), one of a newer one, and broken entries of ours.
    std::ofstream(manifest()) << R"([
      {"id":"old","name":"Old","roles":[],"clipCount":1,"duration":1,"publishedAt":5},
      {"id":"same","name":"Old same","roles":[],"clipCount":1,"duration":1,"publishedAt":4,"identityVersion":1},
      {"id":"future","name":"Future","roles":[],"clipCount":1,"duration":1,"publishedAt":6,"identityVersion":3,"extra":true},
      {"id":"keep","name":"Keep","roles":["music"],"clipCount":1,"duration":1,"publishedAt":7,"identityVersion":2,"projectName":"P"},
      {"id":"../escape","name":"Bad","roles":[],"clipCount":1,"duration":1,"publishedAt":8,"identityVersion":2},
      {"id":"keep","name":"Twin","roles":[],"clipCount":1,"duration":1,"publishedAt":9,"identityVersion":2},
      {"id":"same","name":"Same A","roles":[],"clipCount":1,"duration":1,"publishedAt":7,"identityVersion":2},
      {"id":"same2","name":"Same B","roles":[],"clipCount":1,"duration":1,"publishedAt":7,"identityVersion":2},
      {"id":"huge","name":"Huge","roles":[],"clipCount":1e300,"duration":1,"publishedAt":7,"identityVersion":2}
    ])";
    // The plug-ins are offered only sources of the current identity version, and answer no other's key.
    std::vector<std::string> offered;
    // This read has to come before loadManifest(), which rewrites the manifest. The kit looks at
    // the version only, so it still lists the bad path, the repeated id and the huge count.
    const auto published = QVSpectrogramPublishedSources();
    for (const auto& source : published)
        offered.push_back(source.at("id").get<std::string>());
    EXPECT_EQ(offered, (std::vector<std::string>{"keep", "../escape", "keep", "same", "same2", "huge"}));
    EXPECT_FALSE(QVPallixSourceForKey(published, QVPallixSourceKeyForSource({{"id", "old"}})));
    EXPECT_FALSE(QVPallixSourceForKey(published, QVPallixSourceKeyForSource({{"id", "future"}})));

    const auto loaded = PallixSource::loadManifest();
    // Of nine entries three load. Three have another version, one id leads out of the folder, Twin
    // repeats the id keep, and the huge count does not fit an integer.
    ASSERT_EQ(loaded.size(), 3u);
    EXPECT_EQ(loaded[0].id, "keep");  // equal times keep their file order
    EXPECT_EQ(loaded[1].id, "same");
    EXPECT_EQ(loaded[2].id, "same2");
    EXPECT_EQ(loaded[0].projectName, "P");
    // An entry without a content hash still loads, and the field stays unset.
    EXPECT_FALSE(loaded[0].contentHash);

    // Only the kept entries stay in the manifest (a count beyond any integer is never converted,
    // nor loaded, but its entry is ours). The files of the dropped entries go, unless a kept
    // entry holds the same id; nothing outside the folder is touched.
    const auto rewritten = nlohmann::json::parse(readText(manifest()));
    std::vector<std::string> ids;
    for (const auto& entry : rewritten) ids.push_back(entry["id"]);
    EXPECT_EQ(ids, (std::vector<std::string>{"keep", "same", "same2", "huge"}));
    EXPECT_FALSE(std::filesystem::exists(folder() / "old.qvsg"));
    EXPECT_FALSE(std::filesystem::exists(folder() / "future.qvsg"));
    EXPECT_TRUE(std::filesystem::exists(folder() / "keep.qvsg"));
    // An older entry with this id was dropped, but Same A still uses the file, so removal goes by
    // the ids that remain and not by the entry dropped.
    EXPECT_TRUE(std::filesystem::exists(folder() / "same.qvsg"));
    EXPECT_TRUE(std::filesystem::exists(root_ / "Pallix" / "escape.qvsg"));

    // A publish adds its entry to the kept ones.
    PallixSource::publish(someAnalysis(), {clipOf("a.wav", 0)}, std::nullopt, 0);
    // The four kept entries plus the new one; huge survives the rewrite even though it never
    // loads.
    EXPECT_EQ(nlohmann::json::parse(readText(manifest())).size(), 5u);
}

TEST_F(PallixStore, AnUnreadableManifestIsMovedAsideNotOverwritten) {
    std::filesystem::create_directories(folder());
    std::ofstream(manifest()) << "[{\"id\": \"half-writ";
    EXPECT_TRUE(PallixSource::loadManifest().empty());
    EXPECT_EQ(readText(manifest()), "[{\"id\": \"half-writ");  // loading never rewrites it
    // Deleting cannot tell what the broken manifest lists, so it leaves the text alone too.
    PallixSource::deleteSource("anything");
    EXPECT_EQ(readText(manifest()), "[{\"id\": \"half-writ");

    PallixSource::publish(someAnalysis(), {clipOf("a.wav", 0)}, std::nullopt, 0);
    EXPECT_EQ(PallixSource::loadManifest().size(), 1u);
    bool movedAside = false;
    // The name of the moved file ends in a varying part, so it is searched for by prefix. Its
    // content must be the old text unchanged.
    for (const auto& entry : std::filesystem::directory_iterator(folder())) {
        if (entry.path().filename().string().starts_with("manifest.json.unreadable-")) {
            movedAside = readText(entry.path()) == "[{\"id\": \"half-writ";
        }
    }
    EXPECT_TRUE(movedAside);
}

TEST_F(PallixStore, WithoutTheContainerNothingIsPublished) {
    // Replaces the fixture's setting for this test. The path names an ordinary file, so no folder
    // can be made beneath it.
    ScopedEnvironment blocked("VANTREL_GROUP_CONTAINER", (root_ / "file").string());
    std::ofstream(root_ / "file") << "not a folder";
    // Caught by hand because both the kind and the message are checked. ADD_FAILURE reports a
    // publish that returns normally.
    try {
        PallixSource::publish(someAnalysis(), {clipOf("a.wav", 0)}, std::nullopt, 0);
        ADD_FAILURE() << "no error";
    } catch (const PallixSourceError& error) {
        EXPECT_EQ(error.kind(), PallixSourceError::Kind::noContainer);
        EXPECT_STREQ(error.what(), "Couldn't reach the shared container that plugins read from.");
    }
    // Reading without a container gives an empty list and no error; only publishing throws.
    EXPECT_TRUE(PallixSource::loadManifest().empty());
    EXPECT_FALSE(PallixSource::fileURL("a"));
    EXPECT_FALSE(PallixSource::fileURL("../a"));
}

TEST_F(PallixStore, RepublishRequestsPreselectAndClear) {
    // The expected results are indexes into this list. Clips 0 and 3 are identical and so share
    // one key.
    const std::vector<AudioClip> project{clipOf("a.wav", 0), clipOf("b.wav", 0), clipOf("c.wav", 0), clipOf("a.wav", 0)};
    // Requests go through the kit's own writer, in the form a plug-in leaves them. The first
    // argument is the key that identifies the source asked for.
    auto ticket = [&](double key, std::optional<std::string> projectName, std::vector<std::string> keys) {
        nlohmann::json t = {{"sourceKey", key}, {"sourceID", "gone"}, {"clipKeys", keys}};
        if (projectName) t["projectName"] = *projectName;
        ASSERT_TRUE(QVPallixWriteRepublishRequest(t));
    };
    const std::string a = PallixSource::clipKey(project[0]);
    const std::string b = PallixSource::clipKey(project[1]);
    const std::string c = PallixSource::clipKey(project[2]);

    EXPECT_FALSE(PallixSource::pendingRepublishClips("Show", project));  // no tickets at all

    ticket(11, "Show", {a, "not-in-project"});  // one key missing: no match
    ticket(12, "Show", {});                      // no keys: no match
    ticket(13, std::nullopt, {b});               // no project: only for documents without one
    ticket(14, "Show", {a, a});                  // a repeated key: no match
    ticket(15, "Show", {b, c});
    ticket(16, "Show", {a, c});                  // matches too, but later in the kit's order
    // Request 15 asks for b and c, which are clips 1 and 2. Requests 11, 12 and 14 come earlier
    // but cannot be met, and 13 belongs to no project.
    EXPECT_EQ(PallixSource::pendingRepublishClips("Show", project), (std::set<std::int64_t>{1, 2}));
    EXPECT_EQ(PallixSource::pendingRepublishClips(std::nullopt, project), (std::set<std::int64_t>{1}));
    EXPECT_FALSE(PallixSource::pendingRepublishClips("Other", project));
    // Two clips with one key: the later one is chosen.
    ticket(10, "Dup", {a});
    EXPECT_EQ(PallixSource::pendingRepublishClips("Dup", project), (std::set<std::int64_t>{3}));

    // A published source answers ticket 15's key: it is skipped, then cleared after a publish.
    const PallixSource published = PallixSource::publish(someAnalysis(), {project[1], project[2]}, "Show", 0);
    const double key = QVPallixSourceKeyForSource(nlohmann::json(published.toJSON()));
    // The request names a project other than the published source's, so its removal below must
    // rest on the source key alone.
    ticket(key, "Elsewhere", {b, c});
    PallixSource::clearFulfilledRepublishRequests();
    for (const auto& pending : QVPallixPendingRepublishRequests()) {
        EXPECT_NE(QVPallixTicketKey(pending), key);
    }
    // The requests with keys 10 to 16 remain: clearing removes those whose source now exists, not
    // those that match no clips.
    EXPECT_EQ(QVPallixPendingRepublishRequests().size(), 7u);
}

}  // namespace
}  // namespace vantrel
