/*
 * Checks how the settings of published template parameters are stored, normalised and combined
 * with values that live for a session. The fixture points the data folder at a temporary one, and
 * every Store built in a test reads the same JSON file there. A second Store therefore shows what
 * reached the disk, while the first one also holds its session values. The remaining tests cover
 * the default value for a parameter's kind and a file in which one template entry cannot be read.
 */
#include "Vantrel_Quen_FCP/Templates/TemplatePublishedParamsStore.hpp"

#include "tests/Support/TemporaryFolder.hpp"
#include "tests/Vantrel_Quen_FCP/OzmlFixtures.hpp"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Kind = PublishedParameter::ParamKind;
using Store = TemplatePublishedParamsStore;

PublishedParameter param(const std::string& objectID, const std::string& channel, Kind kind) {
    PublishedParameter p;
    p.name = objectID + "/" + channel;
    p.objectID = objectID;
    p.channel = channel;
    p.kind = kind;
    return p;
}

// The fields are filled by position: the first ends up as textOzmlKey, the third as
// textOzmlDefaultText, the fourth as textOzmlStyleID and the sixth as textSizeFlags. A null
// styleID stands for a record that found no style.
PublishedParameter::TextOzmlInfo textRecord(std::optional<std::string> styleID) {
    return {"9999/1/2", "<ozml/>", "Title", std::move(styleID), std::nullopt, std::nullopt};
}

class TemplatePublishedParamsStoreTest : public ::testing::Test {
protected:
    testing::TemporaryFolder folder;
    // Must stay below folder: members are built in declaration order, and this one reads the
    // folder's path. It is also destroyed first, so the variable is restored while the folder
    // still exists.
    testing::ScopedEnvironment data{"XDG_DATA_HOME", folder.path().string()};
    fs::path file() const { return folder / "Vantrel" / Store::filename; }
    // Writes the file directly instead of through a Store, so the next Store built has to load and
    // normalise it. The whole file is replaced, leaving one template in it.
    void writeSettings(const std::string& templateID, const Store::TemplateParamSettings& settings) {
        testing::writeText(file(), json{{templateID, settings.toJSON()}}.dump());
    }
};

TEST_F(TemplatePublishedParamsStoreTest, LoadNormalisesKindsAndReSavesOnce) {
    Store::TemplateParamSettings settings;
    settings.allParams = {param("7", "1", Kind::color), param("7", "2", Kind::slider), param("7", "3", Kind::font),
                          param("7", "4", Kind::animation)};
    // With a non-empty enabled list, the slider 7/2 is missing from it and loads as off. The font
    // and the animation are missing too but keep their kinds.
    settings.enabledIDs = {"7/1"};
    writeSettings("t", settings);

    Store store;
    const auto loaded = store.settingsFor("t");
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->allParams[1].kind, Kind::off);
    EXPECT_EQ(loaded->allParams[2].kind, Kind::font);
    EXPECT_EQ(loaded->allParams[3].kind, Kind::animation);
    EXPECT_EQ(loaded->enabledIDs, (std::set<std::string>{"7/1"}));
    // The load itself has already rewritten the file, so the text read here holds the normalised
    // kinds, not those written above.
    const std::string resaved = testing::readText(file());
    EXPECT_EQ(Store::TemplateParamSettings::fromJSON(json::parse(resaved)["t"]), loaded);

    // Loading again finds nothing to change and writes nothing.
    fs::last_write_time(file(), fs::file_time_type::clock::now() - std::chrono::hours(1));
    const auto stamp = fs::last_write_time(file());
    Store again;
    EXPECT_EQ(fs::last_write_time(file()), stamp);
    EXPECT_EQ(again.settingsFor("t"), loaded);
}

TEST_F(TemplatePublishedParamsStoreTest, EmptyEnabledIDsKeepKindsAndTheTextSizeIsMarked) {
    Store::TemplateParamSettings settings;
    // One parameter matches and two come close. "./5/3" on object 12 is the text size once the
    // leading "./" is ignored, "5/30" merely begins with the same characters, and the third sits
    // on object 13, which is not the stored style.
    settings.allParams = {param("12", "./5/3", Kind::slider), param("12", "5/30", Kind::slider),
                          param("13", "3", Kind::slider)};
    settings.textOzmlStyleID = "12";
    writeSettings("t", settings);
    const auto loaded = Store().settingsFor("t");
    // The enabled list is empty here, and that must not be read as everything being off, or this
    // slider would be lost on load.
    EXPECT_EQ(loaded->allParams[0].kind, Kind::slider);
    EXPECT_EQ(loaded->allParams[0].isTextSizeStored, true);
    // A parameter that is not the text size stays unset; it is not marked false.
    EXPECT_EQ(loaded->allParams[1].isTextSizeStored, std::nullopt);
    EXPECT_EQ(loaded->allParams[2].isTextSizeStored, std::nullopt);
}

TEST_F(TemplatePublishedParamsStoreTest, UpdateSettingsKeepsWhatTheCallerDoesNotGive) {
    Store store;
    store.storeDetected("t", {"key", "<ozml/>", "Hi", "12", "9999/1/5/12/3", 4112});
    store.setPerWordStartsAtZero(true, "t");
    // Even a default value counts as a session value once it has been set, which the next check
    // relies on.
    store.setValue({}, "7/1", "t");
    EXPECT_TRUE(store.hasSessionValues("t"));

    // The enabled ids are worked out from the kinds given: 7/1 is a font and goes in, 7/2 is off
    // and stays out. The update also drops the template's session values, while the text record
    // and the per-word choice survive because the call does not mention them.
    store.updateSettings("t", {param("7", "1", Kind::font), param("7", "2", Kind::off)}, true);
    auto settings = *store.settingsFor("t");
    EXPECT_EQ(settings.enabledIDs, (std::set<std::string>{"7/1"}));  // a font parameter is in use
    EXPECT_TRUE(settings.perWordStartsAtZero);
    EXPECT_EQ(settings.textOzmlDefaultText, "Hi");
    EXPECT_EQ(settings.textSizeFlags, 4112);
    EXPECT_FALSE(store.hasSessionValues("t"));

    store.updateSettings("t", settings.allParams, true, textRecord(std::nullopt));
    settings = *store.settingsFor("t");
    EXPECT_EQ(settings.textOzmlKey, "9999/1/2");
    EXPECT_EQ(settings.textOzmlStyleID, "12");  // the record has none: the stored one stays
    // A new Store reads the file, so this shows that the update was saved and not just held in
    // memory.
    EXPECT_EQ(Store().settingsFor("t")->allParams[0].kind, Kind::font);

    // The same record without a style has a different effect here than in updateSettings:
    // detection replaces the stored text record as a whole, but leaves the parameters alone.
    store.storeDetected("t", textRecord(std::nullopt));
    EXPECT_EQ(store.settingsFor("t")->textOzmlStyleID, std::nullopt);  // detection clears it
    EXPECT_EQ(store.settingsFor("t")->allParams.size(), 2u);
}

TEST_F(TemplatePublishedParamsStoreTest, FreshRecordsAndSessionValues) {
    Store store;
    // Either call creates the settings of a template not seen before. Setting the per-word choice
    // marks the template as having per-word animation even when the choice is false; storing a
    // detected record does not.
    store.setPerWordStartsAtZero(false, "word");
    store.storeDetected("text", textRecord("3"));
    EXPECT_TRUE(store.settingsFor("word")->hasPerWordAnimation);
    EXPECT_FALSE(store.settingsFor("text")->hasPerWordAnimation);
    EXPECT_TRUE(store.paramKinds("none").empty());

    Store::ParamValue custom;
    custom.sliderValue = 4;
    store.setValue(custom, "1/2", "text");
    EXPECT_EQ(store.value("1/2", "text"), custom);
    EXPECT_EQ(store.sessionValue("1/2", "text"), custom);
    // An unknown parameter or template gives an empty value instead of an error, so callers need
    // no check beforehand.
    EXPECT_EQ(store.value("1/3", "text"), Store::ParamValue{});
    EXPECT_EQ(store.value("1/2", "none"), Store::ParamValue{});
    // Session values never reach the file.
    EXPECT_FALSE(Store().hasSessionValues("text"));
}

TEST_F(TemplatePublishedParamsStoreTest, DefaultValuesByKind) {
    struct Case { const char* name; PublishedParameter param; Store::ParamValue expected; };
    // Builds a parameter of the given kind and lets the case set just the defaults it is about.
    const auto with = [](Kind kind, auto fill) {
        PublishedParameter p = param("1", "2", kind);
        fill(p);
        return p;
    };
    // Fields that fill does not touch keep their initial state, so the comparison also fails if
    // defaultValue sets a field it should leave alone.
    const auto value = [](auto fill) {
        Store::ParamValue v;
        fill(v);
        return v;
    };
    // Points are scaled by 0.046, so 100 becomes 4.6 and -50 becomes -2.3. A rotation of 2.5
    // becomes 3 and -2.5 becomes -3, whereas rounding half to even would give 2 and -2. A toggle
    // is set to true for flags of 0 and left untouched both for 0x8000 and for missing flags. A
    // dropdown without a default takes the value of its first option, here 7.
    const Case cases[] = {
        {"colour with only red", with(Kind::color, [](auto& p) { p.defaultR = 0.5; }), value([](auto& v) { v.r = 0.5; })},
        {"point scaled", with(Kind::point, [](auto& p) { p.defaultX = 100; p.defaultY = -50; }),
         value([](auto& v) { v.pointX = 100 * 0.046; v.pointY = -50 * 0.046; })},
        {"rotation rounds half away from zero", with(Kind::rotation, [](auto& p) { p.defaultNumber = 2.5; }),
         value([](auto& v) { v.sliderValue = 3; })},
        {"negative rotation", with(Kind::rotation, [](auto& p) { p.defaultNumber = -2.5; }),
         value([](auto& v) { v.sliderValue = -3; })},
        {"percent", with(Kind::percent, [](auto& p) { p.defaultNumber = 40; }), value([](auto& v) { v.sliderValue = 40; })},
        {"toggle with bit 15", with(Kind::toggle, [](auto& p) { p.filterEnableFlags = 0x8000; }), value([](auto&) {})},
        {"toggle with flags 0", with(Kind::toggle, [](auto& p) { p.filterEnableFlags = 0; }),
         value([](auto& v) { v.toggleValue = true; })},
        {"toggle without flags", with(Kind::toggle, [](auto&) {}), value([](auto&) {})},
        {"dropdown without default", with(Kind::dropdown, [](auto& p) { p.options = {{{"a", 7}, {"b", 9}}}; }),
         value([](auto& v) { v.enumValue = 7; })},
        {"font", with(Kind::font, [](auto& p) { p.defaultFont = "Avenir"; }), value([](auto& v) { v.customFont = "Avenir"; })},
        {"off ignores its defaults", with(Kind::off, [](auto& p) { p.defaultNumber = 3; }), value([](auto&) {})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Store::defaultValue(c.param), c.expected);
    }
}

TEST_F(TemplatePublishedParamsStoreTest, ADamagedTemplateEntryKeepsTheOthers) {
    Store::TemplateParamSettings good;
    good.allParams = {param("1", "2", Kind::slider)};
    // The "bad" entry is valid JSON but has nothing except allParams, so it fails as a record and
    // not as text. That makes it possible to drop it alone.
    json document = {{"good", good.toJSON()}, {"bad", {{"allParams", json::array()}}}};
    const std::string damaged = document.dump();
    testing::writeText(file(), damaged);

    Store store;
    EXPECT_TRUE(store.settingsFor("good"));
    EXPECT_FALSE(store.settingsFor("bad"));
    // This write would otherwise erase the unreadable entry for good, which is why the damaged
    // file has to be kept aside by now.
    store.setPerWordStartsAtZero(true, "other");
    EXPECT_TRUE(Store().settingsFor("good"));
    bool keptAside = false;
    for (const auto& entry : fs::directory_iterator(folder / "Vantrel")) {
        // The flag is gathered over the whole folder because directory order is not defined. The
        // content is read just for names that match, and it must equal the damaged text byte for
        // byte.
        keptAside |= entry.path().filename().string().starts_with(std::string(Store::filename) + ".corrupt-") &&
                     testing::readText(entry.path()) == damaged;
    }
    EXPECT_TRUE(keptAside);
}

}  // namespace
}  // namespace vantrel
