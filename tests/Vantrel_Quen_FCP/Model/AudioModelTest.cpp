/*
 * Tests how the audio model saves its state to a JSON file and restores it when created again. The
 * fixture replaces the host process, the timer and the file locations, so a test changes fields,
 * advances a manual clock past the save delay, and reads the file or builds a second model from
 * it. Restoring depends on the stored process id and start time matching the current host. The
 * last tests cover style assignment and tab names, which need no file.
 */
#include "Vantrel_Quen_FCP/Model/AudioModel.hpp"

#include "Vantrel_Quen_FCP/Templates/CustomTemplateStore.hpp"
#include "Vantrel_Quen_FCP/Templates/TemplatePublishedParamsStore.hpp"
#include "tests/Support/TemporaryFolder.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::ScopedEnvironment;
using testing::TemporaryFolder;

// Work the model schedules, run by hand: the test moves the clock.
class ManualScheduler {
public:
    // The due time is absolute, taken from the clock at the moment of the call. Nothing runs here,
    // not even with a zero delay; that is left to advance().
    void schedule(std::chrono::milliseconds delay, std::function<void()> work) {
        pending_.push_back({now_ + delay, std::move(work)});
    }
    void advance(std::chrono::milliseconds by) {
        // The clock moves before any work runs, so work that schedules more is timed from the new
        // moment.
        now_ += by;
        // Due items run in the order they were added, not by due time. The size is read again on
        // each pass, so an item added by running work is looked at in the same call.
        for (std::size_t i = 0; i < pending_.size();) {
            if (pending_[i].due <= now_) {
                // The work is moved out and erased before it runs because it may call schedule(),
                // which can reallocate the vector. The index stays put, as the next item has slid
                // into this position.
                auto work = std::move(pending_[i].work);
                pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(i));
                work();
            } else {
                ++i;
            }
        }
    }

private:
    struct Item {
        std::chrono::milliseconds due;
        std::function<void()> work;
    };
    std::chrono::milliseconds now_{0};
    std::vector<Item> pending_;
};

// The times agree with each other: 3.5 - 1 gives the 2.5 s duration. Only the name and the URL
// differ between clips.
FCPXMLParser::AudioClip clip(const std::string& name) {
    FCPXMLParser::AudioClip value;
    value.name = name;
    value.start = 1;
    value.end = 3.5;
    value.sourceDuration = 2.5;
    value.url = "file:///media/" + name + ".wav";
    value.role = "dialogue.dialogue-1";
    return value;
}

class AudioModelTest : public ::testing::Test {
protected:
    TemporaryFolder folder;
    ScopedEnvironment data{"XDG_DATA_HOME", (folder / "data").string()};
    ManualScheduler scheduler;
    // A host run is identified by the process id together with its start, so a reused id alone is
    // not a match.
    std::optional<ProcessInfo::Identity> host = ProcessInfo::Identity{4242, "boot/100"};
    CustomTemplateStore customTemplates;
    TemplatePublishedParamsStore parameterStore;

    fs::path stateFile() const { return folder / "state" / "audio_state.json"; }

    AudioModel::Environment environment() {
        AudioModel::Environment environment;
        // The host is read at the time of the call, so a test can change it after the environment
        // was built. The lambdas capture the fixture, and models made from them must not outlive
        // it.
        environment.hostProcess = [this] { return host; };
        environment.afterOnMain = [this](std::chrono::milliseconds delay, std::function<void()> work) {
            scheduler.schedule(delay, std::move(work));
        };
        environment.stateFile = stateFile();
        environment.folders = TemplateFolders{folder / "Motion Templates.localized", std::nullopt};
        environment.customTemplates = &customTemplates;
        environment.parameterStore = &parameterStore;
        return environment;
    }
    // Parsing throws when the file is missing or incomplete, so calling this before a save fails
    // the test.
    json stored() const {
        std::ifstream file(stateFile());
        return json::parse(file);
    }
    void writeState(const json& state) {
        fs::create_directories(stateFile().parent_path());
        std::ofstream(stateFile()) << state.dump();
    }
    // A model whose every saved field differs from its initial value.
    void fill(AudioModel& model) {
        model.projectFormat = FCPXMLParser::ProjectFormat{"FFVideoFormat1080p25", "100/2500s", 1920, 1080, 60, 3600, std::nullopt};
        model.audioClips = std::vector{clip("a"), clip("b")};
        model.allAudioClips = std::vector{clip("a"), clip("b"), clip("music")};
        // The selections hold positions in the clip lists, not clip names.
        model.selectedClips = std::set<std::int64_t>{0, 1};
        model.pallixSelectedClips = std::set<std::int64_t>{2};
        model.excludedClipNames = std::vector<std::string>{"gone"};
        model.selectedTab = AppTab::pallix;
        // An empty set is a value of its own here, distinct from no set at all, and must survive
        // the round trip as such.
        model.editSelectedClips = std::set<std::int64_t>{};
        // The dropped item supplies the project name, which changes from "default" to "Interview".
        model.dropItems = std::vector<FCPXMLParser::DropItem>{{"Interview", "project", 2}};
        model.useTimecode = false;
        model.exportWidth = "3840";
        model.exportHeight = "2160";
        model.exportFramerate = Framerate::fps25;
        model.setTextStyle({60, 80, 20, "Avenir", 1, 0.5, 0, 1});
        model.setCaptionStyle({7, CaptionLineCount::one, true, false, false, false, true});
        model.captionImportType = CaptionImportType::caption;
        model.captionFormat = CaptionFormat::srt;
    }
};

TEST_F(AudioModelTest, StateRoundTripsForTheSameHostRun) {
    auto model = AudioModel::create(environment());
    EXPECT_EQ(model->projectName(), "default");
    fill(*model);
    scheduler.advance(AudioModel::saveDelay);
    ASSERT_TRUE(fs::exists(stateFile()));
    const json state = stored();
    EXPECT_EQ(state["fcpProcessID"], 4242);
    EXPECT_EQ(state["hostStartTime"], "boot/100");
    EXPECT_EQ(state["selectedTemplateID"], "basic-title");

    auto restored = AudioModel::create(environment());
    // Comparing the whole JSON covers every saved field at once, including those without a check
    // of their own below.
    EXPECT_EQ(restored->persistedState(*host).toJSON(), state);
    EXPECT_EQ(restored->projectName(), "Interview");
    EXPECT_EQ(restored->allClipsSignature.get(), clipsSignature(model->allAudioClips));
    EXPECT_TRUE(restored->exportSettingsInitialized);
    EXPECT_EQ(restored->editSelectedClips.get(), std::optional(std::set<std::int64_t>{}));
    EXPECT_EQ(restored->stage.get(), AudioModel::Stage::setup);
}

TEST_F(AudioModelTest, NothingIsRestoredForAnotherHostRun) {
    auto model = AudioModel::create(environment());
    fill(*model);
    scheduler.advance(AudioModel::saveDelay);

    struct Case { const char* name; std::optional<ProcessInfo::Identity> host; };
    // The file was saved for process 4242 started at "boot/100"; each case breaks that match in
    // one way. An empty start counts as a mismatch, not as a wildcard.
    const Case cases[] = {
        {"host not running", std::nullopt},
        {"another process", ProcessInfo::Identity{4243, "boot/100"}},
        // A reused process id: same number, another start.
        {"reused process id", ProcessInfo::Identity{4242, "boot/999"}},
        {"start unknown", ProcessInfo::Identity{4242, ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host = c.host;
        auto fresh = AudioModel::create(environment());
        EXPECT_TRUE(fresh->audioClips.get().empty());
        EXPECT_EQ(fresh->selectedTab.get(), AppTab::audio);
    }
    // Without a running host no change is ever written.
    host = std::nullopt;
    const json before = stored();
    auto idle = AudioModel::create(environment());
    idle->useTimecode = true;
    scheduler.advance(AudioModel::saveDelay);
    EXPECT_EQ(stored(), before);
}

TEST_F(AudioModelTest, RequiredAndOptionalKeys) {
    auto model = AudioModel::create(environment());
    fill(*model);
    // An empty width and an absent edit selection are left out of the file altogether, which makes
    // both keys optional when reading.
    model->exportWidth = "";
    model->editSelectedClips = std::nullopt;
    scheduler.advance(AudioModel::saveDelay);
    const json full = stored();
    EXPECT_FALSE(full.contains("exportWidth"));
    EXPECT_FALSE(full.contains("editSelectedClips"));

    struct Case { const char* name; std::function<void(json&)> change; bool restores; };
    // One bad value rejects the entire state, not just its field. A missing tab falls back to
    // audio, but an unknown tab name is an error. The oversized process id is 2^32 + 4242, which
    // would become the host's own 4242 if it were cut to 32 bits.
    const Case cases[] = {
        {"as saved", [](json&) {}, true},
        {"no useTimecode", [](json& s) { s.erase("useTimecode"); }, false},
        {"no audioClips", [](json& s) { s.erase("audioClips"); }, false},
        {"unknown tab", [](json& s) { s["selectedTab"] = "Audio"; }, false},
        {"no tab", [](json& s) { s.erase("selectedTab"); }, true},
        {"unknown frame rate", [](json& s) { s["exportFramerate"] = "30"; }, false},
        {"process id beyond 32 bits", [](json& s) { s["fcpProcessID"] = 4294967296 + 4242; }, false},
        {"index not a number", [](json& s) { s["selectedClips"] = json::array({"1"}); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case edits a fresh copy, so changes do not pile up from one case to the next.
        json state = full;
        c.change(state);
        writeState(state);
        auto restored = AudioModel::create(environment());
        EXPECT_EQ(restored->audioClips.get().size(), c.restores ? 2u : 0u);
        if (c.restores) {
            EXPECT_EQ(restored->exportWidth.get(), "");
            EXPECT_FALSE(restored->exportSettingsInitialized);  // decided by "exportWidth" alone
            EXPECT_EQ(restored->exportHeight.get(), "2160");
            EXPECT_EQ(restored->editSelectedClips.get(), std::nullopt);
            EXPECT_EQ(restored->selectedTab.get(), state.contains("selectedTab") ? AppTab::pallix : AppTab::audio);
        }
    }
}

TEST_F(AudioModelTest, ABurstOfChangesSavesOnceAfterTheLastOne) {
    auto model = AudioModel::create(environment());
    EXPECT_FALSE(fs::exists(stateFile()));  // creation itself saves nothing
    // The changes span two seconds in steps of 100 ms, longer than the save delay, so no file may
    // appear unless each change postpones the save.
    for (int i = 0; i < 20; ++i) {
        model->exportWidth = std::to_string(1000 + i);
        scheduler.advance(std::chrono::milliseconds(100));
    }
    EXPECT_FALSE(fs::exists(stateFile()));
    // The loop already left 100 ms after the last change. Another 399 make 499, still too early,
    // and one more reaches 500, when the value 1000 + 19 is written.
    scheduler.advance(std::chrono::milliseconds(399));
    EXPECT_FALSE(fs::exists(stateFile()));
    scheduler.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(stored()["exportWidth"], "1019");

    // A scheduled save that fires after the model is gone does nothing.
    model->exportWidth = "1";
    model.reset();
    scheduler.advance(AudioModel::saveDelay);
    EXPECT_EQ(stored()["exportWidth"], "1019");
}

TEST_F(AudioModelTest, RestoredTemplateIsSelectedOnlyWhenInTheCatalogue) {
    const fs::path moti = folder / "imports" / "Mine.moti";
    fs::create_directories(moti.parent_path());
    std::ofstream(moti) << "<publishSettings></publishSettings>";
    CaptionTemplate mine = *CaptionTemplate::fromCustomMotiURL(moti, environment().folders);
    customTemplates.add(mine);

    auto model = AudioModel::create(environment());
    // The catalogue holds the basic title first and the custom template after it.
    ASSERT_EQ(model->captionTemplates.get().size(), 2u);
    model->selectedTemplate = model->captionTemplates.get()[1];
    scheduler.advance(AudioModel::saveDelay);
    EXPECT_EQ(AudioModel::create(environment())->selectedTemplate.get().id, mine.id);

    customTemplates.remove(mine.id);
    // The saved state still names the removed template, so the lookup fails and the basic title
    // takes its place.
    auto without = AudioModel::create(environment());
    EXPECT_EQ(without->selectedTemplate.get(), CaptionTemplate::basicTitle());
    // Creating a model writes nothing, so a change is needed before the fallback reaches the file.
    without->useTimecode = false;
    scheduler.advance(AudioModel::saveDelay);
    EXPECT_EQ(stored()["selectedTemplateID"], "basic-title");
}

TEST(AudioModelStyles, AssigningAStyleWritesEachFieldInOrder) {
    AudioModel model;
    EXPECT_EQ(model.textStyle(), TextStyleSettings{});
    // Exactly three entries are expected later, so subscribing must not report the current value,
    // and one assignment must notify each watched field once.
    std::vector<std::string> order;
    const auto width = model.textWidthPercent.subscribe([&](double) { order.push_back("width"); });
    const auto font = model.textFont.subscribe([&](const std::string&) { order.push_back("font"); });
    const auto alpha = model.textColorA.subscribe([&](double) { order.push_back("alpha"); });
    model.setTextStyle({10, 20, 30, "Inter", 0, 0, 0, 0.5});
    EXPECT_EQ(order, (std::vector<std::string>{"width", "font", "alpha"}));
    EXPECT_EQ(model.textStyle(), (TextStyleSettings{10, 20, 30, "Inter", 0, 0, 0, 0.5}));
    const CaptionStyleSettings caption{3, CaptionLineCount::one, true, true, false, false, true};
    model.setCaptionStyle(caption);
    EXPECT_EQ(model.captionStyle(), caption);
}

// Names are matched with their case, and unknown or empty text gives no tab instead of a default.
TEST(AppTab, RawValuesAreExact) {
    EXPECT_EQ(appTab("audio"), AppTab::audio);
    EXPECT_EQ(appTab("pallix"), AppTab::pallix);
    EXPECT_FALSE(appTab("Audio"));
    EXPECT_FALSE(appTab(""));
    EXPECT_EQ(kAllAppTabs.front(), AppTab::audio);
    EXPECT_EQ(rawValue(AppTab::pallix), "pallix");
}

}  // namespace
}  // namespace vantrel
