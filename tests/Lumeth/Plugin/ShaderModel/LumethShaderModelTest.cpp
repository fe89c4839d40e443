/*
 * Checks the shader model as a whole: parsing directives into records, the limits on them, the
 * made and written on-screen control blocks, and the shared model cache. Larger shaders are turned
 * into JSON by the dump helpers and compared with stored files, which an environment variable can
 * rewrite; smaller rules are tested on short sources built in place. A model is built from its
 * text once and then read. The cache tests go through `modelForSource`, which hands out shared
 * models, while most others construct a model directly.
 */
#include "Lumeth/Plugin/ShaderModel/LumethShaderModel.hpp"

#include "Lumeth/Plugin/ShaderModel/LumethTextSupport.hpp"

#include "VantrelKit/QVCodeSplitTabbedText.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <array>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace vantrel {
namespace {

using nlohmann::ordered_json;

std::filesystem::path dataFolder() {
    // An empty variable counts as unset. The fallback climbs four levels from this source file, so
    // moving the file to another depth needs a matching number of `parent_path()` calls.
    if (const char* root = std::getenv("VANTREL_TEST_DATA"); root != nullptr && *root != '\0') {
        return std::filesystem::path(root) / "Lumeth" / "ShaderModel";
    }
    // tests/Lumeth/Plugin/ShaderModel/ -> tests/data/
    return std::filesystem::path(__FILE__).parent_path().parent_path().parent_path().parent_path() / "data" /
           "Lumeth" / "ShaderModel";
}

std::string readFile(const std::filesystem::path& path) {
    // Binary mode keeps line ends and unusual bytes as they are on disk, since byte offsets from
    // the slot ranges go into the dumps.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        // An empty source is a valid model, so returning "" for a missing file would end in a
        // confusing comparison. The exception names the path and fails the test.
        throw std::runtime_error("missing fixture " + path.string());
    }
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Four decimals keep the dumps stable across float and double round trips.
double rounded(double value) {
    if (std::isnan(value)) {
        return value;
    }
    // For example 0.66666 becomes 6666.6, then 6667, then 0.6667.
    return std::round(value * 10000.0) / 10000.0;
}

// Taking the array by reference limits this to the fixed char fields of the records; a plain
// pointer does not bind.
template <std::size_t N>
std::string text(const char (&field)[N]) {
    return std::string(LumethFieldText(field));
}

template <typename T>
ordered_json numbers(const T* values, int count) {
    ordered_json list = ordered_json::array();
    for (int i = 0; i < count; ++i) {
        // The values pass through double, so integer flags such as `compHasMin` appear as 1.0 in
        // the dump. The JSON comparison treats 1 and 1.0 as equal.
        list.push_back(rounded(values[i]));
    }
    return list;
}

ordered_json dumpColor(const LumethColorProp& c) {
    ordered_json defaults = ordered_json::array();
    // Rows past `defaultColorCount` are left out, so their content is not compared.
    for (int i = 0; i < c.defaultColorCount; ++i) {
        defaults.push_back(numbers(c.defaults[i], 4));
    }
    // An ordered JSON object compares its members in order, so moving or renaming a field here
    // makes the stored dumps differ until they are written again.
    return {{"name", text(c.name)},          {"label", text(c.label)},
            {"optionsBy", text(c.optionsBy)}, {"group", text(c.group)},
            {"groupSymbol", text(c.groupSymbol)}, {"isArray", c.isArray},
            {"arraySize", c.arraySize},      {"minCount", c.minCount},
            {"maxCount", c.maxCount},        {"defaultCount", c.defaultCount},
            {"poolBase", c.poolBase},        {"slotMax", c.slotMax},
            {"slotGroupIndex", c.slotGroupIndex}, {"slotGroupName", text(c.slotGroupName)},
            {"hasDefault", c.hasDefault},    {"defaults", defaults}};
}

ordered_json dumpScalar(const LumethScalarProp& s) {
    ordered_json units = ordered_json::array();
    for (int i = 0; i < 4; ++i) {
        // A kind of 0 becomes an empty string; a one-character string made from it would put a NUL
        // character into the dump.
        units.push_back({{"kind", s.unitKind[i] == 0 ? std::string() : std::string(1, s.unitKind[i])},
                         {"text", text(s.unitText[i])}});
    }
    // A braced list whose items are all pairs starting with a string becomes a JSON object. Lists
    // of plain numbers, such as `range` and `slider`, become arrays.
    return {{"kind", static_cast<int>(s.kind)},
            {"flags",
             {{"isChoice", s.isChoice}, {"dropdown", s.dropdown}, {"multiple", s.multiple}, {"isPercent", s.isPercent},
              {"isProgress", s.isProgress}, {"isRandom", s.isRandom}, {"isPoint", s.isPoint}, {"isBool", s.isBool},
              {"isInt", s.isInt}, {"isAngle", s.isAngle}, {"isMulti", s.isMulti}, {"hasMin", s.hasMin},
              {"hasMax", s.hasMax}}},
            {"name", text(s.name)},
            {"label", text(s.label)},
            {"group", text(s.group)},
            {"groupSymbol", text(s.groupSymbol)},
            {"glslType", text(s.glslType)},
            {"poolBase", s.poolBase},
            {"slot", {{"max", s.slotMax}, {"groupIndex", s.slotGroupIndex}, {"groupName", text(s.slotGroupName)}}},
            {"range", {rounded(s.min), rounded(s.max), rounded(s.defaultValue)}},
            {"slider", {rounded(s.slidermin), rounded(s.slidermax)}},
            {"maxBy", text(s.maxBy)},
            {"maxValues", numbers(s.maxValues, s.maxValueCount)},
            {"visibleBy", text(s.visibleBy)},
            {"visibleValues", numbers(s.visibleValues, s.visibleValueCount)},
            {"pointDefault", numbers(s.pointDefault, 2)},
            {"options", text(s.options)},
            {"optionCount", s.optionCount},
            {"defaultOption", s.defaultOption},
            {"osc",
             {{"kind", text(s.oscKind)}, {"style", text(s.oscStyle)}, {"skipSnapping", s.skipSnapping},
              {"axis", std::string(1, s.axis)}, {"axes", text(s.axes)}, {"axisCount", s.axisCount},
              {"center", {rounded(s.centerX), rounded(s.centerY)}}, {"anchor", text(s.anchor)},
              {"link", text(s.link)}}},
            {"multi",
             {{"fieldCount", s.fieldCount}, {"fields", text(s.fields)}, {"lockAspect", s.lockAspect},
              {"compDefault", numbers(s.compDefault, 4)}, {"compMin", numbers(s.compMin, 4)},
              {"compMax", numbers(s.compMax, 4)}, {"compHasMin", numbers(s.compHasMin, 4)},
              {"compHasMax", numbers(s.compHasMax, 4)}}},
            {"units", units}};
}

ordered_json dumpAudio(const LumethAudioProp& a) {
    // `gate` may be NaN, which JSON cannot hold and which is unequal to itself. The text "NaN"
    // lets that state be stored and compared.
    return {{"name", text(a.name)},
            {"label", text(a.label)},
            {"bandVec4Count", a.bandVec4Count},
            {"bandCount", a.bandCount},
            {"poolBase", a.poolBase},
            {"smooth", rounded(a.smooth)},
            {"gate", std::isnan(a.gate) ? ordered_json("NaN") : ordered_json(rounded(a.gate))},
            {"release", rounded(a.release)},
            {"flow", a.flow},
            {"flowPoolIndex", a.flowPoolIndex},
            {"flowLo", a.flowLo},
            {"flowHi", a.flowHi},
            {"flowGate", rounded(a.flowGate)},
            {"hasWaveform", a.hasWaveform},
            {"waveformCount", a.waveformCount},
            {"waveformVec4Count", a.waveformVec4Count},
            {"waveformPoolIndex", a.waveformPoolIndex},
            {"waveWindow", rounded(a.waveWindow)}};
}

ordered_json dumpGradient(const LumethGradientProp& g) {
    ordered_json stops = ordered_json::array();
    for (int i = 0; i < g.stopCount; ++i) {
        // The five numbers of a stop are its position, red, green, blue and midpoint.
        stops.push_back(numbers(g.stops[i], 5));
    }
    return {{"name", text(g.name)},         {"label", text(g.label)},
            {"capacity", g.capacity},       {"poolBase", g.poolBase},
            {"hasDefault", g.hasDefault},   {"stopCount", g.stopCount},
            {"stops", stops}};
}

ordered_json dumpBlock(const LumethOSCBlock& b) {
    ordered_json locals = ordered_json::array();
    for (int i = 0; i < b.localCount; ++i) {
        // Two plain strings in braces make a two-item array here, so a local is stored as a name
        // and its expression.
        locals.push_back({text(b.localNames[i]), text(b.localExprs[i])});
    }
    return {{"name", text(b.name)},         {"primitive", text(b.primitive)},
            {"binds", text(b.binds)},       {"style", text(b.style)},
            {"cursor", text(b.cursor)},     {"toExpr", text(b.toExpr)},
            {"fromExpr", text(b.fromExpr)}, {"center", text(b.center)},
            {"axes", text(b.axes)},         {"angleOffset", text(b.angleOffset)},
            {"linked", b.linked},           {"bodyNone", b.bodyNone},
            {"skipSnapping", b.skipSnapping}, {"locals", locals}};
}

ordered_json dumpBuiltin(const LumethBuiltinProp& p) {
    // A value without its has-flag is written as null, so a setting that was not given stays
    // different from one given as 0.
    return {{"present", p.present},
            {"label", text(p.label)},
            {"group", text(p.group)},
            {"groupSymbol", text(p.groupSymbol)},
            {"default", p.hasDefault ? ordered_json(rounded(p.fdefault)) : ordered_json()},
            {"size", p.hasSize ? ordered_json(rounded(p.fsize)) : ordered_json()},
            {"min", p.hasMin ? ordered_json(rounded(p.fmin)) : ordered_json()},
            {"max", p.hasMax ? ordered_json(rounded(p.fmax)) : ordered_json()}};
}

ordered_json dumpModel(const LumethShaderModel& model) {
    ordered_json dump;
    dump["counts"] = {{"colorCount", model.colorCount()},
                      {"colorPoolUsed", model.colorPoolUsed()},
                      {"scalarCount", model.scalarCount()},
                      {"scalarPoolUsed", model.scalarPoolUsed()},
                      {"scalarTruncated", model.scalarTruncated()},
                      {"audioCount", model.audioCount()},
                      {"audioPoolUsed", model.audioPoolUsed()},
                      {"gradientCount", model.gradientCount()},
                      {"gradientPoolUsed", model.gradientPoolUsed()},
                      {"slotCountPoolBase", model.slotCountPoolBase()},
                      {"slotCountPoolUsed", model.slotCountPoolUsed()},
                      {"oscBlockCount", model.oscBlockCount()}};
    // The pointer may be null when the count is 0, as it is for an empty source; the loop then
    // reads nothing. `dumpOne` is any of the record dumpers above.
    auto list = [](const auto* records, int count, auto dumpOne) {
        ordered_json out = ordered_json::array();
        for (int i = 0; i < count; ++i) {
            out.push_back(dumpOne(records[i]));
        }
        return out;
    };
    dump["colors"] = list(model.colorProps(), model.colorCount(), dumpColor);
    dump["scalars"] = list(model.scalarProps(), model.scalarCount(), dumpScalar);
    dump["audio"] = list(model.audioProps(), model.audioCount(), dumpAudio);
    dump["gradients"] = list(model.gradientProps(), model.gradientCount(), dumpGradient);
    dump["oscBlocks"] = list(model.oscBlocks(), model.oscBlockCount(), dumpBlock);
    ordered_json groups = ordered_json::array();
    for (const LumethSlotsGroup& g : model.slotGroups()) {
        // The ranges are stored as location and length, so a change in where a slots block begins
        // or ends shows in the dump.
        groups.push_back({{"name", text(g.name)},
                          {"max", g.max},
                          {"default", g.defaultCount},
                          {"min", g.min},
                          {"block", {g.blockRange.location, g.blockRange.length}},
                          {"body", {g.bodyRange.location, g.bodyRange.length}}});
    }
    dump["slotGroups"] = groups;
    const LumethBuiltins builtins = model.builtins();
    dump["builtins"] = {{"speed", dumpBuiltin(builtins.speed)},
                        {"seed", dumpBuiltin(builtins.seed)},
                        {"grain", dumpBuiltin(builtins.grain)}};
    return dump;
}

// Compares with the stored dump; VANTREL_REGENERATE_EXPECTED=1 rewrites it (review the diff).
void expectMatchesDump(const LumethShaderModel& model, const std::string& expectedName) {
    const ordered_json actual = dumpModel(model);
    const std::filesystem::path expectedPath = dataFolder() / expectedName;
    // The variable only has to exist; its value is not read. The temporary stream closes at the
    // end of the statement, so the file is complete when it is read back below. Bytes that are not
    // valid UTF-8 are replaced, where the default handler would throw.
    if (std::getenv("VANTREL_REGENERATE_EXPECTED") != nullptr) {
        std::ofstream(expectedPath) << actual.dump(2, ' ', false, ordered_json::error_handler_t::replace) << "\n";
    }
    // Parsed even right after a rewrite, so the comparison runs on what really is in the file.
    const ordered_json expected = ordered_json::parse(readFile(expectedPath));
    EXPECT_EQ(actual, expected) << "dump of " << expectedName << ":\n"
                                << actual.dump(2, ' ', false, ordered_json::error_handler_t::replace);
}

TEST(LumethShaderModel, RealisticShadersMatchTheirDumps) {
    // A fixture is a pair, `name.glsl` and `name.json`. A mismatch does not stop the loop, so one
    // run reports the differences of all three.
    for (const char* name : {"plain", "every-directive", "osc-and-slots"}) {
        SCOPED_TRACE(name);
        const LumethShaderModel model(readFile(dataFolder() / (std::string(name) + ".glsl")));
        expectMatchesDump(model, std::string(name) + ".json");
    }
}

TEST(LumethShaderModel, BufferPassWithTheImagePrefixSharesPoolEntries) {
    // One file holds several passes, and the list gives the section titles to split at. Four of
    // the six titles occur in it.
    const auto sections = QVCodeSplitTabbedText(readFile(dataFolder() / "multipass.txt"),
                                                {"Image", "Common", "Buffer A", "Buffer B", "Buffer C", "Buffer D"});
    // The result is optional, so it is checked before it is used.
    ASSERT_TRUE(sections);
    ASSERT_EQ(sections->size(), 4u);
    const LumethShaderModel image(sections->at("Image"));
    const LumethShaderModel bufferA(sections->at("Buffer A"));
    const LumethShaderModel bufferB(sections->at("Buffer B"));
    expectMatchesDump(image, "multipass-image.json");
    expectMatchesDump(bufferA, "multipass-buffer-a.json");
    EXPECT_EQ(bufferB.colorCount() + bufferB.scalarCount(), 0);
    ASSERT_EQ(bufferA.scalarCount(), 1);
    // Scalars start behind the colour region, so equal scalar bases need the passes to use the
    // same number of colour entries as well as the same leading scalars. That is what lets both
    // passes read one set of pool entries.
    EXPECT_EQ(bufferA.colorProps()[0].poolBase, image.colorProps()[0].poolBase);
    EXPECT_EQ(bufferA.scalarProps()[0].poolBase, image.scalarProps()[0].poolBase);
}

TEST(LumethShaderModel, DamagedSourcesBuildSmallerModels) {
    // The sources hold numbers too large for their type, an unclosed quote, thousands of empty
    // options, over-long fields, an array of size 0, invalid UTF-8 and a NUL byte. The NUL is
    // added as a `std::string` because a plain literal would end there. The test asks for bounded
    // models, not for particular records.
    std::vector<std::string> sources = {
        "// #color default=\"#f00\nuniform vec4 c[99999999999];\n",
        "// #float min=99999999999999999999999 max=-.e default=..\nuniform float f;\n",
        "// #choice options=\"" + std::string(2000, ',') + "\" multiple default=\"\"\nuniform int c;\n",
        "// #multi fields={" + std::string(300, 'x') + "} units={" + std::string(40, ' ') + "}\nuniform vec4 m;\n",
        "// #audio waveform=99999999999 flowhi=99999999999 flow\nuniform vec4 a[0];\n",
        "// #slots name=\"A\" max=16\n// #slots-end\n// #slots name=\"B\" max=16\n\n// #slots-end\n",
        "// @osc\n//   =\n//   = x\n//   key =\n",
        "\xFF\xFE // #float label=\"\xC3\"\nuniform float \xE2\x82;\n",
        std::string(1, '\0') + "// #float\nuniform float z;\n",
    };
    const std::string full = readFile(dataFolder() / "every-directive.glsl") + readFile(dataFolder() / "osc-and-slots.glsl");
    // Steps of 97 bytes cut the text in the middle of words, quotes and blocks. The first cut is
    // at 0, the empty source.
    for (std::size_t cut = 0; cut < full.size(); cut += 97) {
        sources.push_back(full.substr(0, cut));
    }
    for (const std::string& source : sources) {
        const LumethShaderModel model(source);
        // The slot counts lie last in the pool, so their end bounds the regions before them too.
        EXPECT_LE(model.slotCountPoolBase() + model.slotCountPoolUsed(), kLumethUniformPoolEntries);
        EXPECT_LE(model.colorCount(), kLumethMaxColorProps);
        EXPECT_LE(model.scalarCount(), kLumethMaxScalarProps);
        std::array<LumethPoolEntry, kLumethUniformPoolEntries> pool;
        // Far more numbers than a control reads, and far outside its range, so the fills have to
        // clamp counts and ignore the surplus.
        const auto values = [](const std::string&) { return std::vector<double>(40, 1e6); };
        // Twenty instances exceed the largest group here, which has a max of 16, and they share
        // one id.
        const auto instances = [](const std::string&) { return std::vector<std::string>(20, "1"); };
        // A fill returns the index past its region. It must stay within the array even when the
        // model comes from a broken source.
        EXPECT_LE(model.fillColorPool(pool.data(), values, instances), kLumethUniformPoolEntries);
        EXPECT_LE(model.fillScalarPool(pool.data(), values, instances), kLumethUniformPoolEntries);
        EXPECT_LE(model.fillGradientPool(pool.data(), values), kLumethUniformPoolEntries);
        EXPECT_LE(model.fillSlotCountPool(pool.data(), instances), kLumethUniformPoolEntries);
    }
}

TEST(LumethShaderModel, EmptySourceHasNothing) {
    const auto model = LumethShaderModel::modelForSource(std::nullopt);
    // Compares the shared pointers, so a missing source and an empty one must give the very same
    // model object.
    EXPECT_EQ(model, LumethShaderModel::modelForSource(""));
    EXPECT_EQ(model->source(), "");
    // One sum covers the seven values, as none of them is expected to be negative.
    EXPECT_EQ(model->colorCount() + model->scalarCount() + model->audioCount() + model->gradientCount() +
                  model->oscBlockCount() + model->slotCountPoolUsed() + model->slotCountPoolBase(),
              0);
    // Without records the list pointers are null, so callers go by the count before they index.
    EXPECT_EQ(model->colorProps(), nullptr);
    EXPECT_EQ(model->scalarProps(), nullptr);
    EXPECT_EQ(model->audioProps(), nullptr);
    EXPECT_EQ(model->gradientProps(), nullptr);
    EXPECT_EQ(model->oscBlocks(), nullptr);
    EXPECT_TRUE(model->slotGroups().empty());
    EXPECT_FALSE(model->scalarTruncated());
    EXPECT_EQ(model->builtins().speed.present + model->builtins().seed.present + model->builtins().grain.present, 0);
}

std::string repeated(int count, const std::string& kind, const std::string& type) {
    std::string source;
    for (int i = 0; i < count; ++i) {
        // For i = 0 and kind `float` this gives `// #float`, then `uniform float u0;`. The number
        // keeps the names distinct.
        source += "// #" + kind + "\nuniform " + type + " u" + std::to_string(i) + ";\n";
    }
    return source;
}

TEST(LumethShaderModel, CapacityLimits) {
    // The ninth colour is dropped without a sign: the truncated flag speaks of scalars, and it
    // stays off.
    const LumethShaderModel nineColors(repeated(9, "color", "vec4"));
    EXPECT_EQ(nineColors.colorCount(), 8);
    EXPECT_EQ(nineColors.colorPoolUsed(), 8);
    EXPECT_FALSE(nineColors.scalarTruncated());

    // One more than fits sets the flag, and the exact fit below does not, so the flag means that a
    // scalar was really left out.
    const LumethShaderModel floats(repeated(65, "float", "float"));
    EXPECT_EQ(floats.scalarCount(), 64);
    EXPECT_TRUE(floats.scalarTruncated());

    const LumethShaderModel exactly(repeated(64, "float", "float"));
    EXPECT_EQ(exactly.scalarCount(), 64);
    EXPECT_FALSE(exactly.scalarTruncated());

    // In a group with max 16 a float takes 16 entries, one per possible instance. Six floats take
    // 96 and fill the pool; the seventh would need 112.
    std::string slotted = "// #slots name=\"Layers\" max=16\n";
    for (int i = 0; i < 7; ++i) {
        slotted += "// #float label=\"F" + std::to_string(i) + " {n}\"\nuniform float f" + std::to_string(i) + ";\n";
    }
    slotted += "// #slots-end\n";
    const LumethShaderModel slots(slotted);
    EXPECT_EQ(slots.scalarCount(), 6);
    EXPECT_EQ(slots.scalarPoolUsed(), 96);
    EXPECT_TRUE(slots.scalarTruncated());
    EXPECT_EQ(slots.slotCountPoolBase(), 96);
    // The floats have used up the pool, so no entry is left for the count of the group.
    EXPECT_EQ(slots.slotCountPoolUsed(), 0);

    // An array of 40 is clamped to 32 colours and takes one more entry for its count, 33 together.
    // The second array starts at 33 and ends at 66, and a third would end at 99.
    const LumethShaderModel bigArray("// #color default=\"#f00,#0f0\"\nuniform vec4 cols[40];\n"
                                     "// #color\nuniform vec4 plain[40];\n// #color max=3\nuniform vec4 few[40];\n");
    ASSERT_EQ(bigArray.colorCount(), 2) << "the third array no longer fits in 96 entries";
    EXPECT_EQ(bigArray.colorProps()[0].arraySize, 32);
    EXPECT_EQ(bigArray.colorProps()[0].defaultCount, 2);
    EXPECT_EQ(bigArray.colorProps()[1].defaultCount, 4);
    EXPECT_EQ(bigArray.colorProps()[1].poolBase, 33);
    EXPECT_EQ(bigArray.colorPoolUsed(), 66);
    // Built alone so that the array fits. Without default colours the starting count is 4, as for
    // `plain` above, but `max=3` lowers it to 3.
    const LumethShaderModel fewArray("// #color max=3\nuniform vec4 few[40];\n");
    EXPECT_EQ(fewArray.colorProps()[0].defaultCount, 3);
}

TEST(LumethShaderModel, LabelsDefaultsAndDirectiveMatching) {
    // Labels made from names drop the leading `u` or `u_`: `u_edge_width` becomes "Edge width" and
    // `uRGBMix` becomes "RGBMix", while `u_` leaves nothing and falls back to "Color". Of two
    // directives in a row, the one next to the uniform supplies the record.
    const LumethShaderModel model(
        "// #float label=\"\"\nuniform float u_edge_width;\n"
        "// #float\nuniform float uRGBMix;\n"
        "// #float\nuniform float u_;\n"
        "// #float\n// #float label=\"Second\"\nuniform float a;\n"
        "// #float label=\"Vec\"\nuniform vec4 c;\n"
        "x = 1; // #float label=\"Trailing\"\nuniform float t;\n"
        "// #floatish\nuniform float notMatched;\n"
        "  //   #int label=\"Indented\"\nuniform int i;\n"
        "// #color\nuniform float notAColour;\n"
        "// #color default=\"#abc\"\nuniform vec4 c1;\n"
        "// #color default=\"#abcd\"\nuniform vec4 c2;\n"
        "// #color default=\"abcdef\"\nuniform vec4 c3;\n"
        "// #multi label=\"use percent\"\nuniform vec3 v;\n"
        "// #multi fields={X,Y} default=\"5\" min={0,,2} min=1\nuniform vec4 w;\n"
        "// #choice options=\"A,B,C\" multiple default=5\nuniform int m;\n"
        "// #bool default=\"2\"\nuniform bool b;\n"
        "// #bool label=\"default=1\" default=off\nuniform bool b2;\n");
    std::vector<std::string> labels;
    for (int i = 0; i < model.scalarCount(); ++i) {
        labels.emplace_back(LumethFieldText(model.scalarProps()[i].label));
    }
    // A "//" after code starts no directive and "#floatish" is no "#float" line, so `t` and
    // `notMatched` lie in the stretch of the "Vec" directive, which already found `c`.
    EXPECT_EQ(labels, (std::vector<std::string>{"Edge width", "RGBMix", "Color", "Second", "Vec", "Indented",
                                                "use percent", "W", "M", "B", "default=1"}));
    // The indices below rely on this count. The label list is compared first, so a wrong count
    // comes with the list that explains it.
    ASSERT_EQ(model.scalarCount(), 11);
    const LumethScalarProp* s = model.scalarProps();
    EXPECT_EQ(LumethFieldText(s[3].name), "a");
    // `#float` accepts a vec4 and keeps the declared type, while `#color` over a float makes no
    // record.
    EXPECT_EQ(LumethFieldText(s[4].glslType), "vec4");
    EXPECT_EQ(s[6].isPercent, 0) << "flags are searched outside quoted labels";
    EXPECT_EQ(s[6].fieldCount, 3);
    EXPECT_EQ(s[7].fieldCount, 2);
    // A single default is spread over all four components, although the control shows two fields.
    EXPECT_EQ(std::vector<double>(s[7].compDefault, s[7].compDefault + 4), (std::vector<double>{5, 5, 5, 5}));
    // In `min={0,,2} min=1` the list has a gap and ends early. The plain `min=1` fills both
    // places, which gives 0, 1, 2, 1.
    EXPECT_EQ(std::vector<double>(s[7].compMin, s[7].compMin + 4), (std::vector<double>{0, 1, 2, 1}));
    EXPECT_EQ(std::vector<int>(s[7].compHasMin, s[7].compHasMin + 4), (std::vector<int>{1, 1, 1, 1}));
    // The default of a multiple choice is kept as written, even though 5 lies past the last of the
    // three options.
    EXPECT_EQ(s[8].defaultOption, 5);
    // A bool default is reduced to 0 or 1, so "2" reads as 1.
    EXPECT_EQ(s[9].defaultValue, 1);
    // The `default=1` inside the label is skipped and the bare `default=off` is used.
    EXPECT_EQ(s[10].defaultValue, 0);

    ASSERT_EQ(model.colorCount(), 3);
    const LumethColorProp* c = model.colorProps();
    EXPECT_EQ(c[0].hasDefault, 1);
    // Three digits are doubled: `#abc` is `aabbcc`, so red is 170/255 = 0.6667, green 187/255 =
    // 0.7333 and blue 204/255 = 0.8.
    EXPECT_NEAR(c[0].defaults[0][0], 0.6667, 1e-4);
    EXPECT_NEAR(c[0].defaults[0][1], 0.7333, 1e-4);
    EXPECT_NEAR(c[0].defaults[0][2], 0.8, 1e-4);
    EXPECT_EQ(c[0].defaults[0][3], 1.0f);
    // Four digits are not a colour, so the record stays without a default. Six digits are accepted
    // even without the `#`.
    EXPECT_EQ(c[1].hasDefault, 0);
    EXPECT_EQ(c[2].hasDefault, 1);
    EXPECT_NEAR(c[2].defaults[0][0], 171 / 255.0, 1e-6);
}

TEST(LumethShaderModel, LongTextsAreCutAtCharacterBoundaries) {
    // 78 ASCII bytes and a two-byte "é" would straddle the 79 bytes a label keeps.
    const std::string label = std::string(78, 'a') + "\xC3\xA9";
    // The label is cut back to 78 bytes so the é is not split. The name is plain ASCII, so its 70
    // letters are cut at exactly 63.
    const LumethShaderModel model("// #float label=\"" + label + "\"\nuniform float " + std::string(70, 'n') + ";\n");
    ASSERT_EQ(model.scalarCount(), 1);
    EXPECT_EQ(LumethFieldText(model.scalarProps()[0].label), std::string(78, 'a'));
    EXPECT_EQ(LumethFieldText(model.scalarProps()[0].name), std::string(63, 'n'));
}

TEST(LumethShaderModel, GradientDefaultStops) {
    struct Case {
        const char* name;
        std::string declaration;
        std::string defaultText;
        std::vector<float> positions;
        int hasDefault;
    };
    // Colours without a position are spread evenly between their neighbours: from 0.2 to 0.8 over
    // three steps gives 0.4 and 0.6. With one readable colour the default is refused and two
    // standard stops at 0 and 1 remain. A capacity of 2 cuts the list before the spread, so the
    // second of three colours ends at 1 and not at 0.5.
    const Case cases[] = {
        {"even spread", "g[4]", "#ff0000, #00ff00, #0000ff", {0, 0.5f, 1}, 1},
        {"one position given", "g[4]", "#ff0000, #00ff00@0.25, #0000ff", {0, 0.25f, 1}, 1},
        {"run between positions", "g[4]", "#f00@0.2, #0f0, #00f, #fff@0.8", {0.2f, 0.4f, 0.6f, 0.8f}, 1},
        {"positions clamped", "g[4]", "#000@-1, #fff@2", {0, 1}, 1},
        {"one colour", "g[4]", "#f00", {0, 1}, 0},
        {"reading stops at a bad item", "g[4]", "#f00, red, #00f", {0, 1}, 0},
        {"capacity caps the stops", "g[2]", "#f00, #0f0, #00f", {0, 1}, 1},
        {"array clamped to two", "g[1]", "#f00, #0f0", {0, 1}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LumethShaderModel model("// #gradient default=\"" + c.defaultText + "\"\nuniform vec4 " + c.declaration + ";\n");
        ASSERT_EQ(model.gradientCount(), 1);
        const LumethGradientProp& g = model.gradientProps()[0];
        EXPECT_EQ(g.hasDefault, c.hasDefault);
        // Must hold before the loop, which indexes `positions` by the record's own stop count.
        ASSERT_EQ(g.stopCount, static_cast<int>(c.positions.size()));
        for (int s = 0; s < g.stopCount; ++s) {
            EXPECT_NEAR(g.stops[s][0], c.positions[static_cast<std::size_t>(s)], 1e-6) << "stop " << s;
            // The text has no way here to give a midpoint, so these stops get the middle, 0.5.
            EXPECT_EQ(g.stops[s][4], 0.5f);
        }
    }
    // A stop is stored as position, red, green, blue and midpoint, which leaves no place for the
    // `80` at the end of the colour.
    const LumethShaderModel red("// #gradient default=\"#ff0000, #00ff0080\"\nuniform vec4 g[2];\n");
    EXPECT_EQ(std::vector<float>(red.gradientProps()[0].stops[1], red.gradientProps()[0].stops[1] + 5),
              (std::vector<float>{1, 0, 1, 0, 0.5f}))
        << "alpha is dropped";
}

TEST(LumethShaderModel, MadeOnScreenControlBlocks) {
    // Seven directives make five blocks. A bare `osc` on a float names no primitive and a ring
    // does not fit a bool, so `uBare` and `uNo` get none; a bare `osc` on an angle is enough.
    const LumethShaderModel model("// #float osc\nuniform float uBare;\n"
                                  "// #float osc=ring min=0 max=2\nuniform float uName;\n"
                                  "// #percent osc=ring min=10 max=60\nuniform float uPct;\n"
                                  "// #bool osc=rotate\nuniform bool uB;\n"
                                  "// #bool osc=ring\nuniform bool uNo;\n"
                                  "// #angle osc\nuniform float uA;\n"
                                  "// #multi osc={x,y,z}\nuniform vec3 uR;\n");
    ASSERT_EQ(model.oscBlockCount(), 5);
    const LumethOSCBlock* b = model.oscBlocks();
    EXPECT_EQ(LumethFieldText(b[0].binds), "uName");
    // The range is written into the expressions: from 0 to 2 the value is divided by 2 on the way
    // to the ring, and multiplied by 2 on the way back.
    EXPECT_EQ(LumethFieldText(b[0].toExpr), "ringExtent((uName - 0) / 2)");
    EXPECT_EQ(LumethFieldText(b[0].fromExpr), "0 + ringNorm(r) * 2");
    EXPECT_EQ(LumethFieldText(b[0].center), "vec2(0.5, 0.5)");
    // Percent bounds are scaled first: 10 and 60 become 0.1 and 0.6, a span of 0.5.
    EXPECT_EQ(LumethFieldText(b[1].toExpr), "ringExtent((uPct - 0.1) / 0.5)");
    EXPECT_EQ(LumethFieldText(b[2].primitive), "rotate");
    EXPECT_EQ(LumethFieldText(b[2].axes), "z");
    EXPECT_EQ(LumethFieldText(b[3].binds), "uA");
    EXPECT_EQ(LumethFieldText(b[3].axes), "z");
    EXPECT_EQ(LumethFieldText(b[4].axes), "x y z");
    // The lookup accepts an unknown name, an empty one and null, and answers with null.
    EXPECT_EQ(model.oscBlockForUniform("uNo"), nullptr);
    EXPECT_EQ(model.oscBlockForUniform(""), nullptr);
    EXPECT_EQ(model.oscBlockForUniform(nullptr), nullptr);
    // The result points into the model's own block list, so it is valid as long as the model
    // lives.
    EXPECT_EQ(model.oscBlockForUniform("uB"), &b[2]);
}

TEST(LumethShaderModel, WrittenBlockLimits) {
    std::string source;
    // The blank line after a block ends it. Block B16 is one more than the 16 that are kept, and
    // it is the one that binds `u16`.
    for (int i = 0; i < 17; ++i) {
        source += "// @osc B" + std::to_string(i) + "\n//   binds = u" + std::to_string(i) + "\n\n";
    }
    // As B16 is dropped, no kept block binds `u16`, and the directive makes a block for it.
    source += "// #float osc=ring\nuniform float u16;\n";
    const LumethShaderModel seventeen(source);
    ASSERT_EQ(seventeen.oscBlockCount(), 17) << "16 written blocks plus the made block of u16";
    // Made blocks stand in front of the written ones, so B0 moves to index 1 and B15 to index 16.
    EXPECT_EQ(LumethFieldText(seventeen.oscBlocks()[0].binds), "u16");
    EXPECT_EQ(LumethFieldText(seventeen.oscBlocks()[16].name), "B15");

    std::string locals = "// @osc Many\n";
    // Keys that are not known settings become locals. Of the 40 the first 32 are kept, v0 to v31,
    // in the order written.
    for (int i = 0; i < 40; ++i) {
        locals += "//   v" + std::to_string(i) + " = " + std::to_string(i) + ".0\n";
    }
    const LumethShaderModel many(locals);
    ASSERT_EQ(many.oscBlockCount(), 1);
    EXPECT_EQ(many.oscBlocks()[0].localCount, 32);
    EXPECT_EQ(LumethFieldText(many.oscBlocks()[0].localNames[31]), "v31");
}

TEST(LumethShaderModel, WrittenBlockBoundaries) {
    // After `@osc` the brace is not taken as a name. Indented comment lines still belong to a
    // block, but the line with `}` is no comment and ends it, so `uD` reaches no block.
    const LumethShaderModel model("// @osc {\n//   binds = uA\n// @osc Next\n//   binds = uB\n//\n//   binds = uC\n"
                                  "  // @osc Indented\n  //   style=square\n  //   cursor = move\n}\n//   binds = uD\n"
                                  "// #colorful\nuniform vec4 notAColour;\n");
    ASSERT_EQ(model.oscBlockCount(), 3);
    const LumethOSCBlock* b = model.oscBlocks();
    EXPECT_EQ(LumethFieldText(b[0].name), "");
    EXPECT_EQ(LumethFieldText(b[0].binds), "uA") << "a new @osc line closes the open block";
    EXPECT_EQ(LumethFieldText(b[1].binds), "uB") << "an empty comment ends the block";
    EXPECT_EQ(LumethFieldText(b[2].style), "square");
    EXPECT_EQ(LumethFieldText(b[2].cursor), "move");
    // `style` and `cursor` are settings of the block and do not count as locals.
    EXPECT_EQ(b[2].localCount, 0);
    EXPECT_EQ(model.colorCount(), 0) << "#colorful is no #color line";
}

TEST(LumethShaderModel, CacheReusesAndEvictsLeastRecentlyUsed) {
    // The cache is shared within the process, so the prefix keeps these texts apart from shaders
    // used by other tests.
    const std::string prefix = "// cache test " + std::to_string(::testing::UnitTest::GetInstance()->random_seed());
    // Holding the pointers keeps evicted models alive. A rebuilt model therefore cannot get the
    // same address, which makes the comparison by pointer below reliable.
    std::vector<std::shared_ptr<const LumethShaderModel>> first;
    // The 32 texts fill the cache exactly, with text 0 as the oldest.
    for (int i = 0; i < 32; ++i) {
        first.push_back(LumethShaderModel::modelForSource(prefix + std::to_string(i)));
    }
    // This hit also makes text 0 the most recent one, so text 1 becomes the next to go.
    EXPECT_EQ(LumethShaderModel::modelForSource(prefix + "0"), first[0]) << "a hit returns the same model";
    LumethShaderModel::modelForSource(prefix + "32");  // evicts text 1, the least recent
    EXPECT_EQ(LumethShaderModel::modelForSource(prefix + "0"), first[0]);
    // Text 1 is parsed again and comes back as a new object, while text 0 above was still the
    // first one.
    EXPECT_NE(LumethShaderModel::modelForSource(prefix + "1"), first[1]);
    EXPECT_EQ(first[1]->source(), prefix + "1") << "an evicted model stays valid for its holders";
}

TEST(LumethShaderModel, CacheServesConcurrentReaders) {
    const std::string source = readFile(dataFolder() / "osc-and-slots.glsl");
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // `t` is copied because the loop changes it while threads run; the other captures outlive
        // the threads, which are joined below.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 24; ++i) {
                // Eight threads ask 24 times each, 192 requests for 12 texts. The offset `t + i`
                // lets the threads meet the same text at different moments, and the added comment
                // changes the text without changing the records.
                const std::string text = source + "\n// variant " + std::to_string((t + i) % 12);
                const auto model = LumethShaderModel::modelForSource(text);
                // The 11 scalars and 2 slot groups belong to the fixture, so editing
                // `osc-and-slots.glsl` can mean changing these numbers as well.
                if (model->source() != text || model->scalarCount() != 11 || model->slotGroups().size() != 2) {
                    ++mismatches;
                }
            }
        });
    }
    for (auto& thread : threads) {
        // The threads must be joined before the vector goes away, as destroying a running
        // `std::thread` ends the program. After the joins the count is final.
        thread.join();
    }
    EXPECT_EQ(mismatches.load(), 0);
}

}  // namespace
}  // namespace vantrel
