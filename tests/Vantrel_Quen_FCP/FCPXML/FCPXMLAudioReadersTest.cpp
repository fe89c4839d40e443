/*
 * Feeds small FCPXML snippets to the audio readers and checks what they return for roles,
 * channels, audio filters, volume, fades and unhandled adjustments. A snippet goes through
 * parsed(), an element of the result is handed to the reader under test, and the answer is
 * compared with a table row or with values in the test body. Several readers answer with an
 * optional, so the expectations tell "nothing found" apart from an empty or zero value. The tests
 * share no mutable state: the asset and effect indexes that some readers need are built inside the
 * test that uses them.
 */
#include "Vantrel_Quen_FCP/FCPXML/FCPXMLAudioReaders.hpp"

#include <gtest/gtest.h>

using namespace vantrel;
using namespace vantrel::FCPXMLParser;

namespace {

// Each case parses its own small document; the element under test is the root.
XMLDocument parsed(const std::string& xml) { return XMLDocument::parse(xml); }

// Reduces a curve to its times, so that one vector comparison checks both the number of points and
// their order, and a mismatch prints both lists.
std::vector<double> timesOf(const std::vector<VolumePoint>& points) {
    std::vector<double> times;
    for (const VolumePoint& point : points) {
        times.push_back(point.time);
    }
    return times;
}

}  // namespace

// Asks three questions of the same clip because the answers can differ: the "dialogue and effects"
// row is not a dialogue clip, although its channel role and its clip role are both "dialogue".
TEST(FCPXMLAudioReaders, ReadsRolesAndDialogue) {
    struct Case {
        const char* name;
        const char* xml;
        bool dialogue;
        std::optional<std::string> channelRole;
        std::optional<std::string> clipRole;
    };
    // In these rows only active="0" turns a source off; an empty value or "false" leaves it on.
    // With its one source off, the first row has no channel role and takes its clip role from the
    // nested audio element, "music", despite audioRole="dialogue". A source with an empty role
    // does not block the fallback to audioRole. Roles are cut at dots and a leading dot is
    // skipped, so "dialogue.d-1" gives "dialogue" and ".sub.x" gives "sub", while "..." has no
    // piece to give and comes back whole.
    const Case cases[] = {
        {"all sources off", R"(<asset-clip audioRole="dialogue"><audio-channel-source role="dialogue.d-1" active="0"/>
            <audio role="music.m"/></asset-clip>)", false, std::nullopt, "music"},
        {"empty active counts as on", R"(<asset-clip><audio-channel-source role="dialogue.d-1" active=""/></asset-clip>)",
         true, "dialogue", "dialogue"},
        {"false active counts as on", R"(<asset-clip><audio-channel-source role="dialogue" active="false"/></asset-clip>)",
         true, "dialogue", "dialogue"},
        {"dialogue and effects", R"(<asset-clip><audio-channel-source role="dialogue"/>
            <audio-channel-source role="effects.fx"/></asset-clip>)", false, "dialogue", "dialogue"},
        {"inactive dialogue ignored", R"(<asset-clip><audio-channel-source role="dialogue" active="0"/>
            <audio-channel-source role="music"/></asset-clip>)", false, "music", "music"},
        {"audioRole without sources", R"(<asset-clip audioRole="dialogue.dialogue-1"/>)", true, "dialogue", "dialogue"},
        {"no role at all", R"(<asset-clip/>)", false, std::nullopt, std::nullopt},
        {"empty source roles fall back", R"(<asset-clip audioRole="dialogue"><audio-channel-source role=""/></asset-clip>)",
         true, "dialogue", "dialogue"},
        {"role after a dot", R"(<asset-clip audioRole=".sub.x"/>)", false, "sub", "sub"},
        {"role of dots only", R"(<asset-clip audioRole="..."/>)", false, "...", "..."},
        {"case-sensitive prefix", R"(<asset-clip audioRole="Dialogue"/>)", false, "Dialogue", "Dialogue"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const XMLDocument document = parsed(c.xml);
        // The document stays in a local for the whole pass, so the node taken from it never
        // outlives it. rootElement() returns an optional, and the dereference relies on each
        // snippet having a root.
        const XMLNode clip = *document.rootElement();
        EXPECT_EQ(isDialogueClip(clip), c.dialogue);
        EXPECT_EQ(channelRole(clip), c.channelRole);
        EXPECT_EQ(clipRole(clip), c.clipRole);
    }
}

TEST(FCPXMLAudioReaders, ReadsAudibilityAndChannels) {
    // The two assets differ in their last field, which decides audibility: a clip on "silent" is
    // inactive without needing a source that is switched off, and so is a clip whose ref is not in
    // the index at all.
    AssetIndex assets;
    assets["a"] = AssetResource{"file:///a.wav", std::nullopt, 0, true};
    assets["silent"] = AssetResource{"file:///v.mov", std::nullopt, 0, false};
    struct Case {
        const char* name;
        const char* xml;
        bool active;
        std::optional<std::vector<std::int64_t>> channels;
    };
    const Case cases[] = {
        {"no sources", R"(<asset-clip ref="a"/>)", true, std::nullopt},
        {"unknown asset", R"(<asset-clip ref="zz"/>)", false, std::nullopt},
        {"asset without audio", R"(<asset-clip ref="silent"/>)", false, std::nullopt},
        {"all sources off", R"(<asset-clip ref="a"><audio-channel-source srcCh="1" active="0"/></asset-clip>)", false,
         std::nullopt},
        {"spaces and empty piece", R"(<asset-clip ref="a"><audio-channel-source srcCh="1, 2,,3"/></asset-clip>)", true,
         std::vector<std::int64_t>{1, 2, 3}},
        {"letter piece skipped", R"(<asset-clip ref="a"><audio-channel-source srcCh="x,4"/></asset-clip>)", true,
         std::vector<std::int64_t>{4}},
        {"two sources", R"(<asset-clip ref="a"><audio-channel-source srcCh="1,2"/>
            <audio-channel-source srcCh="3,4"/></asset-clip>)", true, std::vector<std::int64_t>{1, 2, 3, 4}},
        {"inactive channels ignored", R"(<asset-clip ref="a"><audio-channel-source srcCh="1"/>
            <audio-channel-source srcCh="2" active="0"/></asset-clip>)", true, std::vector<std::int64_t>{1}},
        {"no-break space trimmed", "<asset-clip ref=\"a\"><audio-channel-source srcCh=\"\u00a05\u3000\"/></asset-clip>",
         true, std::vector<std::int64_t>{5}},
        {"newline not trimmed", "<asset-clip ref=\"a\"><audio-channel-source srcCh=\"&#10;6\"/></asset-clip>", true,
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const XMLDocument document = parsed(c.xml);
        const XMLNode clip = *document.rootElement();
        // Audibility does not depend on readable channels: the newline row is active and still has
        // no channel list.
        EXPECT_EQ(hasActiveAudio(clip, assets), c.active);
        EXPECT_EQ(sourceChannels(clip), c.channels);
    }
}

// One clip holds the filters that must survive next to those that must drop, so the expected
// counts below prove the refusals. A uid is accepted when it has the exact prefix "AudioUnit: 0x"
// followed by 24 hexadecimal digits; "short" has 23 digits, "long" has 25, and "case" fails on its
// lower-case prefix.
TEST(FCPXMLAudioReaders, ReadsEffectsAndTheirParameters) {
    const XMLDocument document = parsed(R"(<fcpxml><resources>
        <effect id="e1" name="Noise" uid="AudioUnit: 0x61756678nbrdappl"/>
        <effect id="e2" uid="AudioUnit: 0x617566786E6272646170706C"/>
        <effect id="short" name="S" uid="AudioUnit: 0x617566786E6272646170706"/>
        <effect id="long" name="L" uid="AudioUnit: 0x617566786E6272646170706C0"/>
        <effect id="case" name="C" uid="audiounit: 0x617566786E6272646170706C"/>
        <effect id="hex" name="H" uid="AudioUnit: 0x617566786E627264617070ZZ"/>
        <effect id="video" name="Blur" uid=".../Blur.moef"/>
        <effect id="e3" name="Old" uid="AudioUnit: 0x000000010000000200000003"/>
        <effect id="e3" name="New" uid="AudioUnit: 0x000000040000000500000006"/>
    </resources>
    <asset-clip>
        <filter-audio ref="e2" enabled="1">
            <data key="other">AAAA</data>
            <data key="effectState">
                AAEC
                +g==
            </data>
            <param name="ignored" key="+5" value="0.25"/>
            <param key="6"><keyframeAnimation><keyframe time="2s" value="2"/><keyframe time="1s" value="1"/>
                <keyframe time="3s"/><keyframe time="4s" value="x"/></keyframeAnimation></param>
            <param key="7" value="9"><keyframeAnimation><keyframe time="1s" value="bad"/></keyframeAnimation></param>
            <param key="-1" value="1"/><param key="1.5" value="1"/><param key="4294967296" value="1"/>
            <param key="-0" value="3"/><param key="8" value="1 "/><param value="1"/>
        </filter-audio>
        <filter-audio ref="e1" name="Own Name"/>
        <filter-audio ref="e3" enabled="0"/>
        <filter-audio ref="e3"><data key="effectState">AAA</data></filter-audio>
        <filter-audio ref="short"/><filter-audio ref="long"/><filter-audio ref="case"/><filter-audio ref="hex"/>
        <filter-audio ref="video"/><filter-audio/>
    </asset-clip></fcpxml>)");
    // Only e2 and e3 remain of the nine effect elements. The id e3 occurs twice and the later
    // element replaces the earlier, hence the name "New".
    const EffectIndex effects = effectResources(document);
    EXPECT_EQ(effects.size(), 2u);
    EXPECT_EQ(effects.at("e3").name, "New");

    const XMLNode clip = *document.rootElement()->firstChildElement("asset-clip");
    const auto filters = audioFilters(clip, effects);
    ASSERT_TRUE(filters);
    // Two of the ten filter-audio elements are left: the one on e2 and the second one on e3, since
    // the first on e3 has enabled="0". This is an assertion because the code below indexes both
    // entries.
    ASSERT_EQ(filters->size(), 2u);

    const AudioFilter& first = (*filters)[0];
    // The 24 digits of e2's uid are split into three groups of eight, read in order as type,
    // subtype and manufacturer.
    EXPECT_EQ(first.auType, 0x61756678u);
    EXPECT_EQ(first.auSubtype, 0x6E627264u);
    EXPECT_EQ(first.auManufacturer, 0x6170706Cu);
    EXPECT_EQ(first.name, "") << "an effect without a name gives an empty name";
    // The bytes come from the data element whose key is "effectState", not from the one before it,
    // and the line breaks and indentation inside the Base64 text are ignored: "AAEC" gives 0, 1, 2
    // and "+g==" gives 250.
    EXPECT_EQ(first.effectState, (Bytes{0, 1, 2, 250}));
    // Nine params go in and four come out. Keys must fit an unsigned 32-bit integer, so -1, 1.5
    // and 4294967296 (one above the maximum) drop, as does the param without a key. Key 8 drops
    // because of the trailing space in its value "1 ".
    ASSERT_EQ(first.paramOverrides.size(), 4u);
    EXPECT_EQ(first.paramOverrides[0].key, 5u);
    EXPECT_EQ(first.paramOverrides[0].value, 0.25f);
    EXPECT_FALSE(first.paramOverrides[0].keyframes);
    EXPECT_EQ(first.paramOverrides[1].key, 6u);
    EXPECT_EQ(first.paramOverrides[1].value, 1.0f) << "the earliest keyframe's value";
    ASSERT_TRUE(first.paramOverrides[1].keyframes);
    // Four keyframes are written, but the one at 3s has no value and the one at 4s has an
    // unreadable one. The remaining two are written as 2s, 1s and must come back sorted by time.
    ASSERT_EQ(first.paramOverrides[1].keyframes->size(), 2u);
    EXPECT_EQ((*first.paramOverrides[1].keyframes)[0].time, 1.0);
    EXPECT_EQ((*first.paramOverrides[1].keyframes)[1].time, 2.0);
    EXPECT_EQ(first.paramOverrides[2].value, 9.0f) << "unreadable keyframes fall back to the value";
    EXPECT_FALSE(first.paramOverrides[2].keyframes);
    // The text "-0" is accepted as key 0, although "-1" is refused; a leading plus sign is
    // accepted too, as "+5" shows above.
    EXPECT_EQ(first.paramOverrides[3].key, 0u);

    // This filter has no name of its own, so the name comes from the effect index. Its state "AAA"
    // lacks Base64 padding; that costs the filter its state but not its place in the list.
    EXPECT_EQ((*filters)[1].name, "New");
    EXPECT_FALSE((*filters)[1].effectState) << "state that does not decode is left out";
    EXPECT_EQ(XMLDocument::parse("<fcpxml/>").rootElement().has_value(), true);
    EXPECT_TRUE(effectResources(XMLDocument::parse("<fcpxml/>")).empty());

    // A name on the filter itself does not rescue it when its ref is missing from the index. With
    // no usable filter left the answer is nullopt, the same as for a clip without filters.
    const XMLDocument named = parsed(R"(<asset-clip><filter-audio ref="e1" name="Own Name"/></asset-clip>)");
    const auto ownName = audioFilters(*named.rootElement(), effects);
    EXPECT_FALSE(ownName) << "e1's uid is not hexadecimal, so its filters drop";
    EXPECT_FALSE(audioFilters(*parsed("<asset-clip/>").rootElement(), effects));
}

TEST(FCPXMLAudioReaders, ReadsVolumeSilenceAndFades) {
    struct Case {
        const char* name;
        const char* xml;
        std::optional<std::vector<VolumePoint>> curve;
        bool silenced;
    };
    // A curve exists only when there is something to apply, so 0dB, a missing amount and the
    // unreadable "-3 dB" all give nullopt. Usable keyframes of the param named "amount" replace
    // the static amount: the -120dB row is audible because one of its keyframes is at -20. A level
    // of -96 already counts as silent, but every point must be that low. A keyframe with an
    // unreadable value counts as 0 dB, whereas one without a time is dropped.
    const Case cases[] = {
        {"no adjust-volume", "<c/>", std::nullopt, false},
        {"unity", R"(<c><adjust-volume amount="0dB"/></c>)", std::nullopt, false},
        {"missing amount", R"(<c><adjust-volume/></c>)", std::nullopt, false},
        {"static level", R"(<c><adjust-volume amount="-3dB"/></c>)", std::vector<VolumePoint>{{0, -3}}, false},
        {"space before dB", R"(<c><adjust-volume amount="-3 dB"/></c>)", std::nullopt, false},
        {"silent static", R"(<c><adjust-volume amount="-96dB"/></c>)", std::vector<VolumePoint>{{0, -96}}, true},
        {"silent keyframes", R"(<c><adjust-volume><param name="amount"><keyframeAnimation>
            <keyframe time="2s" value="-100dB"/><keyframe time="1s" value="-96dB"/></keyframeAnimation></param>
            </adjust-volume></c>)", std::vector<VolumePoint>{{1, -96}, {2, -100}}, true},
        {"audible keyframe", R"(<c><adjust-volume amount="-120dB"><param name="amount"><keyframeAnimation>
            <keyframe time="0s" value="-96dB"/><keyframe time="1s" value="-20dB"/></keyframeAnimation></param>
            </adjust-volume></c>)", std::vector<VolumePoint>{{0, -96}, {1, -20}}, false},
        {"letters in a keyframe", R"(<c><adjust-volume><param name="amount"><keyframeAnimation>
            <keyframe time="0s" value="-100dB"/><keyframe time="1s" value="loud"/></keyframeAnimation></param>
            </adjust-volume></c>)", std::vector<VolumePoint>{{0, -100}, {1, 0}}, false},
        {"keyframes without time fall back", R"(<c><adjust-volume amount="-6dB"><param name="amount"><keyframeAnimation>
            <keyframe value="-1dB"/></keyframeAnimation></param></adjust-volume></c>)",
         std::vector<VolumePoint>{{0, -6}}, false},
        {"other param name", R"(<c><adjust-volume amount="-2dB"><param name="gain"><keyframeAnimation>
            <keyframe time="0s" value="-1dB"/></keyframeAnimation></param></adjust-volume></c>)",
         std::vector<VolumePoint>{{0, -2}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const XMLDocument document = parsed(c.xml);
        const auto curve = volumeCurve(*document.rootElement());
        // Stops the test on a mismatch, because the block below dereferences the expected curve
        // whenever the actual one exists.
        ASSERT_EQ(curve.has_value(), c.curve.has_value());
        if (curve) {
            EXPECT_EQ(timesOf(*curve), timesOf(*c.curve));
            for (std::size_t i = 0; i < curve->size(); ++i) {
                EXPECT_EQ((*curve)[i].dB, (*c.curve)[i].dB);
            }
        }
        EXPECT_EQ(isSilenced(*document.rootElement()), c.silenced);
    }

    struct FadeCase {
        const char* name;
        const char* xml;
        std::optional<std::string> fadeIn;  // "duration:type"
        std::optional<std::string> fadeOut;
    };
    // Fades are taken from one place as a whole, never mixed: when the "amount" param has a
    // fadeOut, the 3s fadeIn on adjust-volume is ignored and fadeIn is empty. A param without
    // fades leaves those on adjust-volume in force. A missing type becomes "linear", and a
    // duration that is zero, negative or missing means no fade.
    const FadeCase fadeCases[] = {
        {"on adjust-volume", R"(<c><adjust-volume><fadeIn duration="1s"/><fadeOut type="easeIn" duration="1/2s"/>
            </adjust-volume></c>)", "1:linear", "0.5:easeIn"},
        {"param with fades wins", R"(<c><adjust-volume><fadeIn duration="3s"/><param name="amount">
            <fadeOut duration="2s"/></param></adjust-volume></c>)", std::nullopt, "2:linear"},
        {"param without fades", R"(<c><adjust-volume><fadeIn duration="3s"/><param name="amount"/></adjust-volume></c>)",
         "3:linear", std::nullopt},
        {"zero, negative, missing", R"(<c><adjust-volume><fadeIn duration="0s"/><fadeOut duration="-1s"/>
            </adjust-volume></c>)", std::nullopt, std::nullopt},
        {"missing duration", R"(<c><adjust-volume><fadeIn type="linear"/></adjust-volume></c>)", std::nullopt,
         std::nullopt},
    };
    // Turns a fade into "duration:type" so that presence, length and type are compared at once;
    // the stream prints 1.0 as "1" and 1/2s as "0.5".
    const auto text = [](const std::optional<FadeSpec>& fade) -> std::optional<std::string> {
        if (!fade) {
            return std::nullopt;
        }
        std::ostringstream out;
        out << fade->duration << ":" << fade->type;
        return out.str();
    };
    for (const FadeCase& c : fadeCases) {
        SCOPED_TRACE(c.name);
        const XMLDocument document = parsed(c.xml);
        const Fades found = fades(*document.rootElement());
        EXPECT_EQ(text(found.fadeIn), c.fadeIn);
        EXPECT_EQ(text(found.fadeOut), c.fadeOut);
    }
}

TEST(FCPXMLAudioReaders, ListsUnhandledAdjustmentsAndDisabledDialogueRoles) {
    const XMLDocument document = parsed(R"(<ref-clip>
        <adjust-matchEQ/><adjust-humReduction/><adjust-volume/><adjust-EQ/>
        <spine><asset-clip><adjust-humReduction/><x><adjust-loudness/></x></asset-clip></spine>
        <audio-role-source role="dialogue.d-1" active="0"/><audio-role-source role="dialogue.d-2" active="0"/>
        <audio-role-source role="music" active="1"/>
    </ref-clip>)");
    const XMLNode compound = *document.rootElement();
    // The search goes down through nested elements, and the names come back sorted and without
    // duplicates: adjust-humReduction occurs on the compound and on the inner clip but is listed
    // once. adjust-volume and adjust-EQ are not reported.
    EXPECT_EQ(unhandledAdjustments(compound),
              (std::vector<std::string>{"adjust-humReduction", "adjust-loudness", "adjust-matchEQ"}));
    EXPECT_FALSE(unhandledAdjustments(*parsed("<c><adjust-volume/></c>").rootElement()));
    // Both dialogue subroles are off, which is enough; the music source that is still on does not
    // matter.
    EXPECT_TRUE(dialogueRolesDisabled(compound));

    struct Case {
        const char* name;
        const char* xml;
        bool disabled;
    };
    // The answer is true only if there is a dialogue source and none is on. A source without an
    // active attribute counts as on, as does active="no", and switching off music alone says
    // nothing about dialogue.
    const Case cases[] = {
        {"no role sources", "<ref-clip/>", false},
        {"one dialogue on", R"(<ref-clip><audio-role-source role="dialogue" active="0"/>
            <audio-role-source role="dialogue.b"/></ref-clip>)", false},
        {"only music off", R"(<ref-clip><audio-role-source role="music" active="0"/></ref-clip>)", false},
        {"active other than 0", R"(<ref-clip><audio-role-source role="dialogue" active="no"/></ref-clip>)", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(dialogueRolesDisabled(*parsed(c.xml).rootElement()), c.disabled);
    }
}
