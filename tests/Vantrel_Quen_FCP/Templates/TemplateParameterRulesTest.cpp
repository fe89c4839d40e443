/*
 * Checks the rules that carry template parameters between a detected or stored list, an editing
 * form and the rows shown on screen. In the first test seedKinds and seedFontModes turn a detected
 * list and the stored kinds into two maps keyed by objectID/channel, and savedParams merges those
 * maps back into the detected list. The other tests feed settings to panelRows and parameter lists
 * to parameterAtPath and shownSubtitleRows. The helpers ids and kinds reduce a parameter list to
 * one field, so a single comparison covers both content and order.
 */
#include "Vantrel_Quen_FCP/Templates/TemplateParameterRules.hpp"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

namespace Rules = TemplateParameterRules;
using Kind = PublishedParameter::ParamKind;
using FontMode = TemplatePublishedParamsStore::FontMode;

PublishedParameter param(const std::string& objectID, const std::string& channel, Kind kind) {
    PublishedParameter made;
    made.name = objectID;
    made.objectID = objectID;
    made.channel = channel;
    made.kind = kind;
    return made;
}

// The fixed channel gives keys such as "fontOff/83" in the maps below. The kind stays a separate
// argument because a font parameter may be stored or detected as off.
PublishedParameter font(const std::string& objectID, Kind kind) {
    auto made = param(objectID, "83", kind);
    made.defaultFont = "Futura";
    return made;
}

// The isTextSizeStored mark, not the kind, is what keeps this parameter out of the kind rows.
PublishedParameter textSize(Kind kind) {
    auto made = param("size", "3", kind);
    made.isTextSizeStored = true;
    return made;
}

std::vector<std::string> ids(const std::vector<PublishedParameter>& params) {
    std::vector<std::string> listed;
    for (const auto& entry : params) {
        listed.push_back(entry.objectID);
    }
    return listed;
}

std::vector<Kind> kinds(const std::vector<PublishedParameter>& params) {
    std::vector<Kind> listed;
    for (const auto& entry : params) {
        listed.push_back(entry.kind);
    }
    return listed;
}

TEST(TemplateParameterRules, TheFormSeedsFromStoredKindsAndSavesEveryParameterInDetectedOrder) {
    // "fontCustom" is detected as off and still counts as a font below, so font rows do not depend
    // on the detected kind.
    const std::vector<PublishedParameter> detected{
        param("colour", "1", Kind::color),  font("fontOff", Kind::font),   textSize(Kind::slider),
        param("parsed", "2", Kind::toggle), font("fontCustom", Kind::off), param("unchosen", "4", Kind::point),
    };
    // "parsed" and "unchosen" have no stored kind on purpose: their seeds must fall back to the
    // detected one.
    const Rules::Kinds stored{{"colour/1", Kind::slider},
                              {"fontOff/83", Kind::off},
                              {"fontCustom/83", Kind::font},
                              {"size/3", Kind::percent}};

    EXPECT_EQ(ids(Rules::fontModeParams(detected)), (std::vector<std::string>{"fontOff", "fontCustom"}));
    // The stored text size gets no row.
    EXPECT_EQ(ids(Rules::kindRowParams(detected)), (std::vector<std::string>{"colour", "parsed", "unchosen"}));

    // A stored kind beats the detected one, so colour/1 seeds as slider. The text size is seeded
    // although it has no row, because savedParams needs its kind later; the fonts are left to the
    // modes map.
    auto chosen = Rules::seedKinds(detected, stored);
    EXPECT_EQ(chosen, (Rules::Kinds{{"colour/1", Kind::slider},
                                    {"size/3", Kind::percent},
                                    {"parsed/2", Kind::toggle},
                                    {"unchosen/4", Kind::point}}));
    // For a font the stored kind becomes a mode: off seeds base and font seeds custom.
    auto modes = Rules::seedFontModes(detected, stored);
    EXPECT_EQ(modes, (Rules::FontModes{{"fontOff/83", FontMode::base}, {"fontCustom/83", FontMode::custom}}));

    // A choice that went missing saves as off; the text size keeps its kind; the order is the
    // detected one, not the form's (fonts first).
    chosen.erase("unchosen/4");
    modes["fontOff/83"] = FontMode::custom;
    modes.erase("fontCustom/83");
    const auto saved = Rules::savedParams(detected, chosen, modes);
    EXPECT_EQ(ids(saved), ids(detected));
    // Traced by position: fontOff was switched to custom and saves as font in second place, while
    // fontCustom lost its mode and unchosen its kind, so both save as off.
    EXPECT_EQ(kinds(saved),
              (std::vector<Kind>{Kind::slider, Kind::font, Kind::percent, Kind::toggle, Kind::off, Kind::off}));
    EXPECT_EQ(saved[0].name, detected[0].name);

    // Nothing detected: nothing to save. Two parameters with one id share one choice.
    EXPECT_TRUE(Rules::savedParams({}, chosen, modes).empty());
    const std::vector<PublishedParameter> twins{param("same", "1", Kind::color), param("same", "1", Kind::toggle)};
    // The first twin's kind seeds the shared entry; the toggle of the second is dropped.
    EXPECT_EQ(Rules::seedKinds(twins, {}), (Rules::Kinds{{"same/1", Kind::color}}));
    EXPECT_EQ(kinds(Rules::savedParams(twins, {{"same/1", Kind::rotation}}, {})),
              (std::vector<Kind>{Kind::rotation, Kind::rotation}));
}

TEST(TemplateParameterRules, ThePanelListsValueKindsThenFontsInStoredOrder) {
    EXPECT_TRUE(Rules::panelRows(std::nullopt).empty());

    TemplatePublishedParamsStore::TemplateParamSettings settings;
    // Neither of these kinds has a row, so settings that hold parameters can still give an empty
    // panel.
    settings.allParams = {param("animation", "1", Kind::animation), param("off", "1", Kind::off)};
    EXPECT_TRUE(Rules::panelRows(settings).empty());

    // The text size mark hides the slider made by textSize below, but it does not hide a parameter
    // whose kind is font.
    auto fontWithSize = font("font", Kind::font);
    fontWithSize.isTextSizeStored = true;
    // A toggle that is not among the enabled ids is listed all the same: the kind decides.
    settings.allParams = {fontWithSize, param("colour", "1", Kind::color), textSize(Kind::slider),
                          param("menu", "1", Kind::dropdown), param("toggle", "1", Kind::toggle)};
    settings.enabledIDs = {"colour/1"};
    const auto rows = Rules::panelRows(settings);
    EXPECT_EQ(ids(rows.controls), (std::vector<std::string>{"colour", "menu", "toggle"}));
    EXPECT_EQ(ids(rows.fonts), (std::vector<std::string>{"font"}));
}

TEST(TemplateParameterRules, SubtitleRowsAppearOnlyWithAllTheirPaths) {
    auto dotted = param("3337013104", "./2/100", Kind::slider);
    auto plain = param("3337013104", "2/100", Kind::toggle);
    // A leading "./" in the channel is ignored when matching, so both spellings answer to the same
    // path.
    EXPECT_EQ(Rules::parameterAtPath({dotted}, "3337013104/2/100"), dotted);
    EXPECT_EQ(Rules::parameterAtPath({plain}, "3337013104/2/100"), plain);
    // The first in stored order wins; a path is matched whole.
    EXPECT_EQ(Rules::parameterAtPath({dotted, plain}, "3337013104/2/100"), dotted);
    EXPECT_FALSE(Rules::parameterAtPath({dotted}, "3337013104/2/10"));
    // The digits agree if the slashes are ignored, but "333701310/4/2/100" splits in a different
    // place and must not match.
    EXPECT_FALSE(Rules::parameterAtPath({param("333701310", "4/2/100", Kind::slider)}, "3337013104/2/100"));

    EXPECT_EQ(Rules::subtitleRows().size(), 11u);
    EXPECT_TRUE(Rules::shownSubtitleRows({param("1", "2", Kind::color)}).empty());

    // The first animation path without the second: no Animation row, the others stand.
    const std::vector<PublishedParameter> registered{
        param("3336692171", "./2/100", Kind::slider), dotted,
        param("3336674848", "./3", Kind::slider),     font("3336674848", Kind::font),
        param("3337241559", "./2/100", Kind::slider), param("3337241478", "./2/100", Kind::slider)};
    const auto shown = Rules::shownSubtitleRows(registered);
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].row.label, "Font");
    // Parameters come in the order of the row's own paths, not in registered order: "./3" was
    // registered before the font on channel 83, yet it comes second here.
    EXPECT_EQ(shown[0].params[0].channel, "83");
    EXPECT_EQ(shown[0].params[1].channel, "./3");
    EXPECT_EQ(shown[1].row.label, "Position Offset");
    EXPECT_EQ(ids(shown[1].params), (std::vector<std::string>{"3337241478", "3337241559"}));
    EXPECT_EQ(shown[2].row.label, std::nullopt);
    EXPECT_EQ(shown[2].params[0].id(), "3337013104/./2/100");
}

}  // namespace
}  // namespace vantrel
