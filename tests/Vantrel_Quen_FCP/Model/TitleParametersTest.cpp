/*
 * Checks how a template's published parameters, the values stored for them and the model's text
 * settings become what a caption title carries. The same inputs are turned into three forms: style
 * attributes for outline and shadow, key and value entries, and small binary-compared documents
 * per key. The fixture puts a parameter list under one custom template id, and tests then store
 * values under that same id and compare the result exactly. Subtitles switch to a built-in
 * template with an id of its own. The last test writes a host template to disk and registers its
 * parameters.
 */
#include "Vantrel_Quen_FCP/Model/TitleParameters.hpp"

#include "Platform/ProApps/ProExtensionHost.hpp"
#include "Vantrel_Quen_FCP/Captions/FinalCutProLocator.hpp"
#include "Vantrel_Quen_FCP/Captions/OzmlSnippet.hpp"
#include "Vantrel_Quen_FCP/Model/AudioModel.hpp"
#include "Vantrel_Quen_FCP/Templates/TemplatePublishedParamsStore.hpp"
#include "tests/Support/TemporaryFolder.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>

namespace vantrel {
namespace {

using Kind = PublishedParameter::ParamKind;
using Store = TemplatePublishedParamsStore;
using namespace TitleParameters;

// The fixed ids make the expected keys easy to derive: channel "./5" of object 500 in layer 100
// becomes "9999/100/500/5". A parameter with its own style key uses that instead.
PublishedParameter param(const std::string& name, const std::string& channel, Kind kind) {
    PublishedParameter p;
    p.name = name;
    p.objectID = "500";
    p.channel = channel;
    p.kind = kind;
    p.parentLayerID = "100";
    return p;
}

// The attributes as they read in the document: ` name="value"` each.
std::string titleAttributeText(const std::vector<FCPXMLBuilder::TextStyleAttribute>& attributes) {
    std::string text;
    // Attributes are joined in the order they come, so the comparisons below check order and
    // number format as well as content.
    for (const auto& attribute : attributes) {
        text += " " + attribute.name + "=\"" + attribute.value + "\"";
    }
    return text;
}

// Flags of zero are not the same as no flags: having them at all makes the toggle a group switch,
// while a toggle without them is an ordinary check box.
PublishedParameter toggle(const std::string& channel) {
    PublishedParameter p = param("Switch", channel, Kind::toggle);
    p.filterEnableFlags = 0;  // bit 15 clear: on by default
    return p;
}

class TitleParametersTest : public ::testing::Test {
protected:
    testing::TemporaryFolder folder;
    // This has to be declared before the store, so that the data folder already points into the
    // temporary one when the store is constructed.
    testing::ScopedEnvironment data{"XDG_DATA_HOME", folder.path().string()};
    Store store;
    AudioModel model;

    // The selected template and the stored settings must share one id, or the parameters would not
    // be found. Values are stored separately under the same id by the tests that need them.
    void templateWith(std::vector<PublishedParameter> params) {
        CaptionTemplate custom;
        custom.id = "custom:/t.moti";
        custom.uid = "/t.moti";
        model.selectedTemplate = custom;
        store.updateSettings(custom.id, params, false);
    }
    // Gives the first entry of that name as key and value together, so one comparison covers both.
    // "none" stands for a parameter that is not listed.
    std::string value(const std::string& name) {
        for (const auto& entry : publishedParamEntries(model, store)) {
            if (entry.name == name) {
                return entry.key + "=" + entry.value;
            }
        }
        return "none";
    }
};

TEST_F(TitleParametersTest, OutlineAndShadowAttributes) {
    struct Case { const char* name; std::vector<PublishedParameter> params; std::string expected; };
    // Children belong to a group by their channel: "./4/21/75" lies below the shadow's "./4/21".
    // The default of 4 comes out doubled as 8.0, and a default of 0 leaves the attribute out
    // altogether.
    PublishedParameter blur = param("Blur", "./4/21/75", Kind::slider);
    blur.defaultNumber = 4;
    PublishedParameter zeroBlur = blur;
    zeroBlur.defaultNumber = 0;
    // This child is of kind off and still supplies the outline's colour, in place of the red used
    // when there is no child.
    PublishedParameter whiteChild = param("Outline Colour", "./4/30/32", Kind::off);
    whiteChild.defaultR = whiteChild.defaultG = whiteChild.defaultB = 1;
    PublishedParameter disabled = toggle("./4/30");
    // Bit 15 set means the group is off by default. The outline then disappears completely, even
    // with a colour child present.
    disabled.filterEnableFlags = 0x8000;
    const Case cases[] = {
        {"outline without children", {toggle("./4/30")}, R"( strokeColor="1 0 0 1" strokeWidth="-13.0")"},
        {"shadow without children", {toggle("./4/21")}, R"( shadowColor="0 0 0 0.75" shadowOffset="5.0 315.0")"},
        {"blur doubles", {toggle("./4/21"), blur},
         R"( shadowColor="0 0 0 0.75" shadowOffset="5.0 315.0" shadowBlurRadius="8.0")"},
        {"zero blur", {toggle("./4/21"), zeroBlur}, R"( shadowColor="0 0 0 0.75" shadowOffset="5.0 315.0")"},
        {"colour child not of kind color", {toggle("./4/30"), whiteChild},
         R"( strokeColor="1.0 1.0 1.0 1" strokeWidth="-13.0")"},
        {"disabled outline", {disabled, whiteChild}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        templateWith(c.params);
        EXPECT_EQ(titleAttributeText(outlineAndShadowAttributes(model, store)), c.expected);
    }
}

TEST_F(TitleParametersTest, ParameterEntriesByKind) {
    // No flags are set here, so unlike "Switch" this toggle is listed, with 0 for off.
    PublishedParameter plainToggle = param("Glow", "./7", Kind::toggle);
    PublishedParameter size = param("Size", "./3", Kind::slider);
    // A size parameter marked this way takes its value from the model's text size, which the loop
    // at the end changes. Its style key has an extra "5" in it, so it could not be derived by the
    // usual pattern.
    size.isTextSizeStored = true;
    size.styleKey = "9999/100/5/500/3";
    // A slider with a half range is mapped so that zero lies at the middle: 0.5 + 10 / (2 * 20) =
    // 0.75.
    PublishedParameter ranged = param("Tracking", "./9", Kind::slider);
    ranged.defaultNumber = 10;
    ranged.normalizedHalfRange = 20;
    templateWith({param("Position", "./5", Kind::point), plainToggle, toggle("./4/21"), size, ranged,
                  param("Opacity", "./8", Kind::percent), param("Hidden", "./6", Kind::off)});
    Store::ParamValue point;
    point.pointX = 1.5;
    point.pointY = -2;
    // Values are stored under the object id, a slash and the channel, within the template's id. A
    // different spelling of this key would leave the point at its default.
    store.setValue(point, "500/./5", "custom:/t.moti");
    Store::ParamValue percent;
    percent.sliderValue = 40;
    store.setValue(percent, "500/./8", "custom:/t.moti");

    // A point becomes two entries, with 1 and 2 added to its key. Whole numbers keep a decimal, so
    // -2 is written as "-2.0".
    EXPECT_EQ(value("Position X"), "9999/100/500/5/1=1.5");
    EXPECT_EQ(value("Position Y"), "9999/100/500/5/2=-2.0");
    EXPECT_EQ(value("Glow"), "9999/100/500/7=0");
    EXPECT_EQ(value("Switch"), "none");  // a toggle with flags is a group switch, never listed
    EXPECT_EQ(value("Tracking"), "9999/100/500/9=0.75");
    // Percent values are stored as the user sees them and written as a fraction, 40 as 0.4.
    EXPECT_EQ(value("Opacity"), "9999/100/500/8=0.4");
    EXPECT_EQ(value("Hidden"), "none");

    struct Case { double textSize; const char* expected; };
    // The fraction is cut off and the result is never below 10: 8.7 is raised to 10, 10.9 is cut
    // to 10, and 11.2 is cut to 11.
    for (const Case& c : {Case{8.7, "10.0"}, Case{10.9, "10.0"}, Case{11.2, "11.0"}}) {
        SCOPED_TRACE(c.textSize);
        model.textSize = c.textSize;
        EXPECT_EQ(value("Size"), std::string("9999/100/5/500/3=") + c.expected);
    }
}

TEST_F(TitleParametersTest, SubtitlesUseTheSubtitleTitle) {
    model.captionImportType = CaptionImportType::subtitles;
    // The import type alone decides this; no template has been selected in this test.
    EXPECT_EQ(activeTitleTemplate(model).id, "builtin-subtitle");
    // Nothing is stored for the subtitle title yet, so these are the values used without any
    // settings.
    EXPECT_EQ(activeTextStyle(model, store), (TextStyleSettings{100, 100, 50, "HelveticaNeue", 1, 1, 1, 1}));
    EXPECT_EQ(titleAttributeText(titleTextStyleAttributes(model, store)), R"( bold="1" lineSpacing="22")");

    PublishedParameter font = param("Font", "./83", Kind::font);
    // This is the id of the style that holds the subtitle's own text, the same one found in the
    // host template written by the last test. Parameters of this object feed the text style
    // instead of becoming entries.
    font.objectID = "3336674848";
    font.defaultFont = "Avenir";
    PublishedParameter size = param("Size", "./3", Kind::slider);
    size.objectID = "3336674848";
    size.styleKey = "9999/1/5/3336674848/3";
    store.updateSettings("builtin-subtitle", {font, size}, false);
    Store::ParamValue chosenSize;
    chosenSize.sliderValue = 64;
    store.setValue(chosenSize, size.id(), "builtin-subtitle");
    const TextStyleSettings style = activeTextStyle(model, store);
    // The two come from different places: no font value was stored, so the parameter's default is
    // used, while the size is the stored 64.
    EXPECT_EQ(style.textFont, "Avenir");
    EXPECT_EQ(style.textSize, 64);
    // The subtitle's own text parameters are never entries, and subtitles carry no Size entry.
    EXPECT_TRUE(publishedParamEntries(model, store).empty());
}

// A text size the user never sees as a number (not finite, huge) still gives a font size.
TEST_F(TitleParametersTest, TemplateEffectValuesByKind) {
    PublishedParameter colour = param("Colour", "./1/2", Kind::color);
    // One slider value serves two keys for this channel, with 1 and 2 added, unlike an ordinary
    // slider, which has one.
    PublishedParameter blurPair = param("Blur", "./4/21/75", Kind::slider);
    PublishedParameter ranged = param("Tracking", "./9", Kind::slider);
    ranged.normalizedHalfRange = 100;
    // The parameter's own flags are combined with bit 32: 0x10 appears as 0x100000010 in the
    // document. Parameters without native flags get the default ones.
    ranged.nativeFlags = 0x10;
    PublishedParameter plain = param("Amount", "./10", Kind::slider);
    PublishedParameter check = param("Glow", "./7", Kind::toggle);
    PublishedParameter groupOn = toggle("./4/30");
    // Off by default through bit 15, with another bit set beside it. Once the user turns it on,
    // the document carries 0x4: bit 15 is cleared and the other bit survives.
    groupOn.filterEnableFlags = 0x8000 | 0x4;
    // This group is on by default and is switched off below. It gives no document at all, so its
    // key is missing from the expected list.
    PublishedParameter groupOff = toggle("./4/31");
    PublishedParameter menu = param("Menu", "./2/11", Kind::dropdown);
    PublishedParameter alignment = param("Vertical Alignment", "./2/373/2", Kind::dropdown);
    PublishedParameter rotation = param("Angle", "./12", Kind::rotation);
    PublishedParameter point = param("Position", "./5", Kind::point);
    PublishedParameter percent = param("Opacity", "./8", Kind::percent);
    PublishedParameter font = param("Font", "./83", Kind::font);
    font.defaultFont = "Futura";
    // A parameter of kind off is normally left out, but one with a default font still gets a
    // document. The font parameter after it has no default font and gets none.
    PublishedParameter offFont = param("Other Font", "./84", Kind::off);
    offFont.defaultFont = "Futura";
    PublishedParameter noFont = param("No Font", "./85", Kind::font);
    templateWith({colour, blurPair, ranged, plain, check, groupOn, groupOff, menu, alignment, rotation, point, percent,
                  font, offFont, noFont});
    // The current value is read, changed and written back, so fields that a test does not touch
    // keep what the store gives for them.
    auto set = [&](const PublishedParameter& p, auto edit) {
        Store::ParamValue v = store.value(p.id(), "custom:/t.moti");
        edit(v);
        store.setValue(v, p.id(), "custom:/t.moti");
    };
    set(colour, [](auto& v) { v.r = 0.2;
        v.g = 0.4;
        v.b = 0.6;
        v.a = 0.5; });
    set(blurPair, [](auto& v) { v.sliderValue = 3; });
    set(ranged, [](auto& v) { v.sliderValue = 50; });
    set(plain, [](auto& v) { v.sliderValue = 50; });
    set(groupOn, [](auto& v) { v.toggleValue = true; });
    set(groupOff, [](auto& v) { v.toggleValue = false; });
    set(menu, [](auto& v) { v.enumValue = 3; });
    set(rotation, [](auto& v) { v.sliderValue = 90; });
    set(point, [](auto& v) { v.pointX = 0.46;
        v.pointY = -0.23; });
    set(percent, [](auto& v) { v.sliderValue = 40; });
    model.textFont = "HelveticaNeue";

    std::map<std::string, std::string> documents;
    std::vector<std::string> keys;
    for (const auto& value : templateEffectValues(model, store)) {
        // Keys are collected separately because the map sorts its entries, while the order of the
        // values is part of what is checked.
        keys.push_back(value.key);
        documents[value.key] = std::string(value.data.begin(), value.data.end());
    }
    const std::string K = "9999/100/500/";
    // Fifteen parameters give sixteen keys, in the order of the template. Colour gives three and
    // the blur and the point two each; the switched-off group, the vertical alignment and the font
    // without a default give none. The colour's alpha of 0.5 has no key either.
    EXPECT_EQ(keys, (std::vector<std::string>{K + "1/2/1", K + "1/2/2", K + "1/2/3", K + "4/21/75/1", K + "4/21/75/2",
                                               K + "9", K + "10", K + "7", K + "4/30", K + "2/11", K + "12", K + "5/1",
                                               K + "5/2", K + "8", K + "83", K + "84"}));
    struct Case {
        std::string key;
        std::vector<std::uint8_t> expected;
    };
    // Worked values: the slider with a half range of 100 gives 0.5 + 50 / 200 = 0.75, while the
    // one without a range keeps its 50. An angle of 90 degrees is written in radians. The point's
    // 0.46 and -0.23 are divided by 0.046 and become 10 and -5, whereas the entries in the earlier
    // test keep a point as stored.
    const Case cases[] = {
        {K + "1/2/1", OzmlSnippet::constantChannel("Red", 1, 0.2)},
        {K + "1/2/3", OzmlSnippet::constantChannel("Blue", 3, 0.6)},
        {K + "4/21/75/2", OzmlSnippet::scalarChannel("Y", "2", OzmlSnippet::kDefaultFlags, 3)},
        {K + "9", OzmlSnippet::scalarChannel("Tracking", "9", 0x100000010, 0.75)},
        {K + "10", OzmlSnippet::scalarChannel("Amount", "10", OzmlSnippet::kDefaultFlags, 50)},
        {K + "7", OzmlSnippet::checkBox("Glow", "7", false)},
        {K + "4/30", OzmlSnippet::filterEnable("Switch", "30", 0x4)},
        {K + "2/11", OzmlSnippet::popUpMenu("Menu", "11", OzmlSnippet::kDefaultFlags, 0, 3, {})},
        {K + "12", OzmlSnippet::scalarChannel("Angle", "12", OzmlSnippet::kDefaultFlags, 1.5707963267948966)},
        {K + "5/1", OzmlSnippet::scalarChannel("X", "1", OzmlSnippet::kDefaultFlags, 10)},
        {K + "5/2", OzmlSnippet::scalarChannel("Y", "2", OzmlSnippet::kDefaultFlags, -5)},
        {K + "8", OzmlSnippet::scalarChannel("Opacity", "8", OzmlSnippet::kDefaultFlags, 0.4)},
        {K + "83", OzmlSnippet::font("Font", "83", "Futura", "Futura")},  // its default font is its value
        {K + "84", OzmlSnippet::font("Other Font", "84", "HelveticaNeue", "Futura")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // A key that is absent reads as an empty string here, so it fails the comparison for its
        // own row and the remaining rows still run.
        EXPECT_EQ(documents[c.key], std::string(c.expected.begin(), c.expected.end()));
    }

    // The user's custom font replaces the text font for a font parameter only; a value without one
    // takes the text font.
    for (const std::optional<std::string>& custom : {std::optional<std::string>("Avenir"), std::optional<std::string>()}) {
        SCOPED_TRACE(custom.value_or("no custom font"));
        set(font, [&](auto& v) { v.customFont = custom; });
        set(offFont, [&](auto& v) { v.customFont = custom; });
        // The values are built afresh in each round, since they depend on what was just stored.
        for (const auto& value : templateEffectValues(model, store)) {
            if (value.key == K + "83") {
                EXPECT_EQ(value.data, OzmlSnippet::font("Font", "83", custom.value_or("HelveticaNeue"), "Futura"));
            } else if (value.key == K + "84") {
                // The custom font was stored for this parameter too and must have no effect,
                // because its kind is off.
                EXPECT_EQ(value.data, OzmlSnippet::font("Other Font", "84", "HelveticaNeue", "Futura"));
            }
        }
    }
    // The vertical alignment has no document in the list above; it is read through this call
    // instead, here with its default.
    EXPECT_EQ(verticalAlignmentTag(model, store), 0);
}

TEST_F(TitleParametersTest, TemplateTextSizeValue) {
    PublishedParameter size = param("Size", "./3", Kind::slider);
    size.isTextSizeStored = true;
    size.styleKey = "9999/100/5/500/3";
    size.nativeFlags = 0x2;
    struct Case {
        const char* name;
        double textSize;
        // When present, this key and the flags after it take precedence over those of the size
        // parameter.
        std::optional<std::string> textSizeKey;
        std::optional<std::int64_t> textSizeFlags;
        std::string key;
        std::vector<std::uint8_t> expected;
    };
    // The size is cut to a whole number and kept at 10 or more: 9.5 gives 10 and 48.9 gives 48. A
    // value that is not a number also ends as 10, so the title still has a usable size. The flags
    // again gain bit 32, so 0x8 becomes 0x100000008.
    const Case cases[] = {
        {"size parameter's key and flags", 9.5, std::nullopt, std::nullopt, "9999/100/5/500/3",
         OzmlSnippet::scalarChannel("Size", "3", 0x100000002, 10)},
        {"stored size key and flags win", 48.9, "9999/1/3", 0x8, "9999/1/3",
         OzmlSnippet::scalarChannel("Size", "3", 0x100000008, 48)},
        {"size that is not a number", std::nan(""), std::nullopt, std::nullopt, "9999/100/5/500/3",
         OzmlSnippet::scalarChannel("Size", "3", 0x100000002, 10)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The parameters come first, since the settings edited below are looked up under the
        // template's id.
        templateWith({size});
        auto settings = store.settings.get();
        settings["custom:/t.moti"].textSizeKey = c.textSizeKey;
        settings["custom:/t.moti"].textSizeFlags = c.textSizeFlags;
        // The settings are copied, changed and assigned back as a whole.
        store.settings = settings;
        model.textSize = c.textSize;
        const auto values = templateEffectValues(model, store);
        ASSERT_EQ(values.size(), 1u);  // the size parameter itself is never a value of its own
        EXPECT_EQ(values[0].key, c.key);
        EXPECT_EQ(values[0].data, c.expected);
    }
    // Subtitles carry no size value, and the Subtitle title's own text parameters are skipped.
    model.captionImportType = CaptionImportType::subtitles;
    PublishedParameter subtitleFont = param("Font", "./83", Kind::font);
    subtitleFont.objectID = "3336674848";
    subtitleFont.defaultFont = "Futura";
    // The two parameters are left out for different reasons: the font belongs to the subtitle's
    // own text object, and the size is marked as the stored text size, which subtitles do not
    // carry.
    store.updateSettings("builtin-subtitle", {subtitleFont, size}, false);
    EXPECT_TRUE(templateEffectValues(model, store).empty());
}

TEST_F(TitleParametersTest, RegistersTheHostsSubtitleParameters) {
    const auto application = folder.path() / "Host.app";
    std::filesystem::create_directories(folder.path() / "applications");
    // The data folder points at the temporary one, so this desktop entry is where the host
    // application can be looked up; its Path line names the fake application folder.
    std::ofstream(folder.path() / "applications/com.apple.FinalCut.desktop")
        << "[Desktop Entry]\nPath=" << application.string() << "\n";
    TemplateFolders folders;
    folders.hostApplication = application;
    const auto subtitle = application / FinalCutProLocator::kSubtitleTemplatePath;
    std::filesystem::create_directories(subtitle.parent_path());
    // The targets are listed in a different order from the one registered, with Offset first. The
    // last one names an object that does not exist in the scene, so it must not turn up among the
    // parameters.
    std::ofstream(subtitle) << R"(<?xml version="1.0" encoding="UTF-8"?>
<ozml version="5.14">
<scene>
<layer name="Group" id="3336674837">
	<scenenode name="Text" id="3336674846" factoryID="1">
		<style id="3336674848">
			<parameter name="Font" id="83"><font>HelveticaNeue</font></parameter>
			<parameter name="Size" id="3" value="72"/>
		</style>
	</scenenode>
	<scenenode name="Mover" id="3336678692" factoryID="2">
		<parameter name="Offset" id="2"><parameter name="Amount" id="100" value="5"/></parameter>
	</scenenode>
</layer>
</scene>
<publishSettings>
	<target object="3336678692" channel="./2/100" name="Offset"/>
	<target object="3336674848" channel="./3" name="Size"/>
	<target object="3336674848" channel="./83" name="Font"/>
	<target object="3336699999" channel="./1" name="Unlisted"/>
</publishSettings>
</ozml>
)";
    struct FixedHost : FCPXHost {
        // The version can be changed after the host is installed, which lets one object play both
        // the older and the newer host.
        std::string version;
        std::string name() const override { return "Host"; }
        std::string versionString() const override { return version; }
        bool movePlayheadTo(double) override { return false; }
    };
    auto host = std::make_shared<FixedHost>();
    setProExtensionHost(host);

    host->version = "12.2";
    registerBuiltinSubtitleParameters(store, folders);
    // The template file is already in place, so it is the version 12.2 that keeps anything from
    // being registered.
    EXPECT_FALSE(store.settingsFor("builtin-subtitle"));

    host->version = "12.3";
    registerBuiltinSubtitleParameters(store, folders);
    // The host is shared by the whole process. It is removed before the checks, so a failed
    // assertion that leaves the test early cannot leave it behind for later tests.
    setProExtensionHost(nullptr);
    const auto settings = store.settingsFor("builtin-subtitle");
    ASSERT_TRUE(settings);
    std::vector<std::string> names;
    for (const auto& p : settings->allParams) {
        names.push_back(p.name);
        // Vertical Alignment is not published by the document above but added during registration,
        // so it is exempt from this check. The others must hold an explicit false, not merely no
        // value.
        if (p.name != "Vertical Alignment") {
            EXPECT_EQ(p.isTextSizeStored, std::optional<bool>(false)) << p.name;
        }
    }
    // Font, Size and Vertical Alignment come ahead of the remaining published parameter, whatever
    // the order in the document.
    EXPECT_EQ(names, (std::vector<std::string>{"Font", "Size", "Vertical Alignment", "Offset"}));
    const auto& params = settings->allParams;
    EXPECT_EQ(params[0].kind, Kind::font);
    EXPECT_EQ(params[1].kind, Kind::slider);
    // The document says 72, yet the registered default is 100, the same size the subtitle style
    // uses without settings.
    EXPECT_EQ(params[1].defaultNumber, 100);
    EXPECT_EQ(params[2].defaultTag, 2);
    EXPECT_EQ(params[2].nativeFlags, 8606777360);
    EXPECT_EQ(params[3].kind, Kind::slider);
    // The key ends with the object's id and its channel, "2/100", and names the number just below
    // the object's id before it.
    EXPECT_EQ(params[3].styleKey, "9999/3336678691/100/3336678692/2/100");
    EXPECT_EQ(params[3].normalizedHalfRange, 100);
    // The document gives this parameter a value of 5, but its registered default is 0, the middle
    // of its range.
    EXPECT_EQ(params[3].defaultNumber, 0);
}

}  // namespace
}  // namespace vantrel
