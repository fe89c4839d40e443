#include "Vantrel_Quen_FCP/Model/TitleParameters.hpp"

#include "Vantrel_Quen_FCP/Model/AudioModel.hpp"
#include "Vantrel_Quen_FCP/Templates/TemplatePublishedParamsStore.hpp"
#include "tests/Support/TemporaryFolder.hpp"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

using Kind = PublishedParameter::ParamKind;
using Store = TemplatePublishedParamsStore;
using namespace TitleParameters;

PublishedParameter param(const std::string& name, const std::string& channel, Kind kind) {
    PublishedParameter p;
    p.name = name;
    p.objectID = "500";
    p.channel = channel;
    p.kind = kind;
    p.parentLayerID = "100";
    return p;
}

PublishedParameter toggle(const std::string& channel) {
    PublishedParameter p = param("Switch", channel, Kind::toggle);
    p.filterEnableFlags = 0;  // bit 15 clear: on by default
    return p;
}

class TitleParametersTest : public ::testing::Test {
protected:
    testing::TemporaryFolder folder;
    testing::ScopedEnvironment data{"XDG_DATA_HOME", folder.path().string()};
    Store store;
    AudioModel model;

    void templateWith(std::vector<PublishedParameter> params) {
        CaptionTemplate custom;
        custom.id = "custom:/t.moti";
        custom.uid = "/t.moti";
        model.selectedTemplate = custom;
        store.updateSettings(custom.id, params, false);
    }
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
    PublishedParameter blur = param("Blur", "./4/21/75", Kind::slider);
    blur.defaultNumber = 4;
    PublishedParameter zeroBlur = blur;
    zeroBlur.defaultNumber = 0;
    PublishedParameter whiteChild = param("Outline Colour", "./4/30/32", Kind::off);
    whiteChild.defaultR = whiteChild.defaultG = whiteChild.defaultB = 1;
    PublishedParameter disabled = toggle("./4/30");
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
        EXPECT_EQ(outlineAndShadowAttributes(model, store), c.expected);
    }
}

TEST_F(TitleParametersTest, ParameterEntriesByKind) {
    PublishedParameter plainToggle = param("Glow", "./7", Kind::toggle);
    PublishedParameter size = param("Size", "./3", Kind::slider);
    size.isTextSizeStored = true;
    size.styleKey = "9999/100/5/500/3";
    PublishedParameter ranged = param("Tracking", "./9", Kind::slider);
    ranged.defaultNumber = 10;
    ranged.normalizedHalfRange = 20;
    templateWith({param("Position", "./5", Kind::point), plainToggle, toggle("./4/21"), size, ranged,
                  param("Opacity", "./8", Kind::percent), param("Hidden", "./6", Kind::off)});
    Store::ParamValue point;
    point.pointX = 1.5;
    point.pointY = -2;
    store.setValue(point, "500/./5", "custom:/t.moti");
    Store::ParamValue percent;
    percent.sliderValue = 40;
    store.setValue(percent, "500/./8", "custom:/t.moti");

    EXPECT_EQ(value("Position X"), "9999/100/500/5/1=1.5");
    EXPECT_EQ(value("Position Y"), "9999/100/500/5/2=-2.0");
    EXPECT_EQ(value("Glow"), "9999/100/500/7=0");
    EXPECT_EQ(value("Switch"), "none");  // a toggle with flags is a group switch, never listed
    EXPECT_EQ(value("Tracking"), "9999/100/500/9=0.75");
    EXPECT_EQ(value("Opacity"), "9999/100/500/8=0.4");
    EXPECT_EQ(value("Hidden"), "none");

    struct Case { double textSize; const char* expected; };
    for (const Case& c : {Case{8.7, "10.0"}, Case{10.9, "10.0"}, Case{11.2, "11.0"}}) {
        SCOPED_TRACE(c.textSize);
        model.textSize = c.textSize;
        EXPECT_EQ(value("Size"), std::string("9999/100/5/500/3=") + c.expected);
    }
}

TEST_F(TitleParametersTest, SubtitlesUseTheSubtitleTitle) {
    model.captionImportType = CaptionImportType::subtitles;
    EXPECT_EQ(activeTitleTemplate(model).id, "builtin-subtitle");
    EXPECT_EQ(activeTextStyle(model, store), (TextStyleSettings{100, 100, 50, "HelveticaNeue", 1, 1, 1, 1}));
    EXPECT_EQ(titleTextStyleAttributes(model, store), R"( bold="1" lineSpacing="22")");

    PublishedParameter font = param("Font", "./83", Kind::font);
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
    EXPECT_EQ(style.textFont, "Avenir");
    EXPECT_EQ(style.textSize, 64);
    // The subtitle's own text parameters are never entries, and subtitles carry no Size entry.
    EXPECT_TRUE(publishedParamEntries(model, store).empty());
}

}  // namespace
}  // namespace vantrel
