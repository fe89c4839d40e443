/*
 * Checks the completion tables, the directive tidier and the localized strings by calling the
 * library's free functions with fixed inputs and comparing the exact results. The table tests pin
 * counts, row positions and cell texts, so adding or moving a row means updating the numbers here.
 * The tidier tests pair each source text with the text expected back, covering single directives,
 * @osc blocks, lines that must stay as they are, and texts holding a zero byte. The localization
 * test runs its lookup in a child process, because the table is read once per process and the
 * environment variable must be set before that.
 */
#include "Lumeth/Plugin/ShaderLanguage/LumethDirectiveTidy.hpp"
#include "Lumeth/Plugin/ShaderLanguage/LumethDirectiveVocabulary.hpp"
#include "Lumeth/Plugin/ShaderLanguage/LumethLocalization.hpp"
#include "tests/Support/TemporaryFolder.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <thread>

namespace vantrel {
namespace {

// Rows are read with at(), which throws on a missing key, so a row without a name fails the test
// instead of adding a blank entry.
std::vector<std::string> names(const LumethCompletionItems& items) {
    std::vector<std::string> result;
    for (const auto& item : items) {
        result.push_back(item.at("name"));
    }
    return result;
}

TEST(LumethDirectiveVocabulary, TablesAreSharedWithTheirCountsAndFiveKeys) {
    struct Table {
        const LumethCompletionItems& (*accessor)();
        std::size_t count;
    };
    const Table tables[] = {{LumethDirectiveKinds, 25},  {LumethDirectiveAttributeKeys, 41}, {LumethMotionBlurModes, 3},
                            {LumethTemplateTypes, 5},    {LumethOSCFieldKeys, 16},           {LumethOSCExprBuiltins, 29},
                            {LumethGroupSymbols, 84},    {LumethGLSLIdents, 87}};
    for (const auto& table : tables) {
        const auto& first = table.accessor();
        // Comparing addresses shows that both calls return the same object; two equal copies would
        // fail here.
        EXPECT_EQ(&first, &table.accessor());
        ASSERT_EQ(first.size(), table.count);
        for (const auto& item : first) {
            // The tests in this file read five different keys from rows: name, signature, insert,
            // color and desc.
            EXPECT_EQ(item.size(), 5u) << item.at("name");
            // Colours are written as six characters without a leading hash, such as 7ee787.
            EXPECT_EQ(item.at("color").size(), 6u);
        }
    }
    // Threads racing on the first use all get the one instance.
    const LumethCompletionItems* seen[4] = {};
    std::vector<std::thread> threads;
    // Each thread writes only its own slot, so the writes need no lock, and the array outlives the
    // threads because they are joined below.
    for (auto& slot : seen) {
        threads.emplace_back([&slot] { slot = &LumethGLSLIdents(); });
    }
    // Joining makes the slots readable from this thread, and a std::thread destroyed while still
    // joinable would terminate the process.
    for (auto& thread : threads) {
        thread.join();
    }
    for (const auto* slot : seen) {
        EXPECT_EQ(slot, &LumethGLSLIdents());
    }
}

// Fixed indexes pin the order of the rows as well as their contents: kinds[24] is the last of 25,
// so a row inserted anywhere before it shifts the check.
TEST(LumethDirectiveVocabulary, RowsCarryTheirInsertsColoursAndHelp) {
    const auto& kinds = LumethDirectiveKinds();
    EXPECT_EQ(kinds[0].at("insert"), "#float ");
    // An insert stops where typing goes on: after the opening quote of offsets here, after a blank
    // for #float, and directly after the word for #speed.
    EXPECT_EQ(kinds[16].at("insert"), "#frames offsets=\"");
    EXPECT_EQ(kinds[18].at("insert"), "#speed");
    EXPECT_EQ(kinds[24].at("name"), "@osc");
    EXPECT_EQ(kinds[0].at("color"), "7ee787");
    EXPECT_EQ(kinds[0].at("desc"), "A number slider. min= and max= set the range.");

    const auto& keys = LumethDirectiveAttributeKeys();
    // The signature shows the closed pair of braces, while the insert leaves the pair open for the
    // value.
    EXPECT_EQ(keys[4].at("signature"), "maxvalues={}");
    EXPECT_EQ(keys[4].at("insert"), "maxvalues={");
    EXPECT_EQ(keys[26].at("signature"), "group=");
    EXPECT_EQ(keys[26].at("insert"), "group=\"");
    EXPECT_EQ(keys[30].at("color"), "ffa657");
    EXPECT_EQ(keys[31].at("name"), "skipsnapping");
    EXPECT_EQ(keys[31].at("color"), "ff7b72");

    EXPECT_EQ(names(LumethMotionBlurModes()), (std::vector<std::string>{"accumulate", "native", "off"}));
    EXPECT_EQ(LumethOSCFieldKeys()[0].at("insert"), "primitive = ");
    EXPECT_EQ(LumethOSCExprBuiltins()[13].at("insert"), "vec2(");
    EXPECT_EQ(LumethOSCExprBuiltins()[13].at("color"), "d2a8ff");
    // This insert ends with the closing quote, matching the opening one that the group key's
    // insert puts in.
    EXPECT_EQ(LumethGroupSymbols()[8].at("insert"), "arrow.clockwise\"");
    EXPECT_EQ(LumethGroupSymbols()[8].at("desc"), "");

    const auto& idents = LumethGLSLIdents();
    EXPECT_EQ(idents[0].at("insert"), "mainImage");
    EXPECT_EQ(idents[3].at("name"), "smoothstep");
    // Functions bring their opening parenthesis along, but mainImage above goes in bare.
    EXPECT_EQ(idents[3].at("insert"), "smoothstep(");
    EXPECT_EQ(idents[46].at("name"), "fragColor");
    EXPECT_EQ(idents[53].at("insert"), "iNeighborAt(");
    EXPECT_EQ(idents[67].at("name"), "float");
    EXPECT_EQ(idents[81].at("insert"), "if (");
    EXPECT_EQ(idents[82].at("insert"), "else ");
}

TEST(LumethDirectiveVocabulary, WordSetsAndValueLists) {
    const auto& kinds = LumethDirectiveKindTokens();
    EXPECT_EQ(kinds.size(), 25u);
    EXPECT_TRUE(kinds.count("@osc"));
    EXPECT_FALSE(kinds.count("#tab"));
    const auto& words = LumethDirectiveValueKeywords();
    EXPECT_EQ(words.size(), 45u);
    // Being offered as a value does not make a word a keyword: x, y and z are the value list of
    // axes below, yet they must stay out of this set.
    for (const char* absent : {"x", "y", "z", "move", "crosshair", "Hue"}) {
        EXPECT_FALSE(words.count(absent)) << absent;
    }

    const auto osc = LumethValueEnumForKey("OSC");
    ASSERT_TRUE(osc);
    EXPECT_EQ(names(*osc), (std::vector<std::string>{"point", "position", "ring", "box", "rotate"}));
    EXPECT_EQ(names(*LumethValueEnumForKey("axes")), (std::vector<std::string>{"x", "y", "z"}));
    EXPECT_EQ(LumethValueEnumForKey("cursor")->size(), 6u);
    // A key without a value list gives an empty result, not an empty list, and the empty key is
    // treated the same way.
    for (const char* none : {"axis", "min", ""}) {
        EXPECT_FALSE(LumethValueEnumForKey(none)) << none;
    }
}

TEST(LumethDirectiveTidy, WorkedExamples) {
    // Blanks before the comment go, runs of blanks and tabs shrink to one, and trailing blanks are
    // dropped. The two blanks inside the quoted label survive, and the uniform line is not
    // touched.
    EXPECT_EQ(LumethTidyDirectives("    //#float   label=\"Spin  Rate\"\tmin=0  max=10   \nuniform float uSpin;"),
              "// #float label=\"Spin  Rate\" min=0 max=10\nuniform float uSpin;");
    // Block fields are indented by three blanks and their equals signs line up on the longest key:
    // primitive has nine letters, so binds is padded with four blanks before the usual one. The
    // closing brace gets a single blank.
    EXPECT_EQ(LumethTidyDirectives("//@osc\n//  primitive=point\n//binds   =   uCenter\n// }\nvoid f(){}"),
              "// @osc\n//   primitive = point\n//   binds     = uCenter\n// }\nvoid f(){}");
}

TEST(LumethDirectiveTidy, LinesItDoesNotOwnStayByteForByte) {
    const char* unchanged[] = {
        "// @osc Crop\n//  binds=uBox",          // a named header is no directive
        "// #float min = 0",                      // blanks around "=" leave the key bare
        "// #float group={\"Name\", \"star\"}",  // the brace stands bare once quotes go
        "// #multi fields={Bass,Low Mid}",
        "// #tab image",
        "x = 1; // #float",
        "//   just a note   ",
        "/*\n  // #float  min=0\n*/",
    };
    EXPECT_EQ(LumethTidyDirectives(unchanged[0]), unchanged[0]);
    // Entries 1 to 6 must come back unchanged; entry 7, the block comment, does change and is
    // compared separately below.
    for (std::size_t i = 1; i < 7; ++i) {
        EXPECT_EQ(LumethTidyDirectives(unchanged[i]), unchanged[i]) << unchanged[i];
    }
    // Block comments are not tracked: the line inside is tidied like any other.
    EXPECT_EQ(LumethTidyDirectives(unchanged[7]), "/*\n// #float min=0\n*/");
    EXPECT_EQ(LumethTidyDirectives(""), "");
    // Trailing blanks go, but the final line break stays.
    EXPECT_EQ(LumethTidyDirectives("// #float   \n"), "// #float\n");
    // A carriage return is no blank: it stays in the line, which then reads as no directive.
    EXPECT_EQ(LumethTidyDirectives("\t// #speed\r\nx"), "\t// #speed\r\nx");
}

TEST(LumethDirectiveTidy, BlockBodiesEndWhereTheLayoutSays) {
    // A line that is not a comment ends the block at once, so the uniform-like line after it is
    // left alone.
    EXPECT_EQ(LumethTidyDirectives("// @osc\nfloat x;"), "// @osc\nfloat x;");
    // A bare comment line ends the block as well, which is why b=2 keeps its cramped form.
    EXPECT_EQ(LumethTidyDirectives("// @osc\n//a=1\n//\n//b=2"), "// @osc\n//   a = 1\n//\n//b=2");
    // A directive ends the block and is tidied itself; the block does not resume after it.
    EXPECT_EQ(LumethTidyDirectives("// @osc\n//a=1\n// #float  dot\n//b=2"), "// @osc\n//   a = 1\n// #float dot\n//b=2");
    // Only the first equals sign splits a field, so toPos gets the value a=b. The note has no
    // equals sign and ends the block.
    EXPECT_EQ(LumethTidyDirectives("// @osc  point\n//toPos=a=b\n// note"), "// @osc point\n//   toPos = a=b\n// note");

    const std::string messy =
        "  //  #color label=\"A  B\"   default=\"#ff0000\"\nuniform vec4 c;\n//@osc\n// primitive=ring\n//  toR   =  "
        "ringExtent(uR)\n// }\n";
    // Tidying a second time must change nothing, otherwise each Format would alter the text again.
    const std::string once = LumethTidyDirectives(messy);
    EXPECT_EQ(LumethTidyDirectives(once), once);
}

// The editor's Format action and the library's publish step: a zero byte (a JSON answer's \u0000,
// a paste) brings the whole text back, never the text up to it.
TEST(LumethDirectiveTidy, FormattingATextWithAZeroByteKeepsAllOfIt) {
    using namespace std::string_literals;
    // The s suffix builds the string with its full length; converting from a plain literal would
    // stop at the zero byte. It applies to both joined literals.
    const std::string source = "// #template generator\n// #float label=\"A\0B\" default=0.5\nuniform float uA;\n"
                               "void mainImage(out vec4 c, in vec2 p) { c = vec4(uA); }\n"s;
    const std::string formatted = LumethFormatShaderCode(source);
    EXPECT_EQ(formatted, source);
    // Without the zero byte the same text is laid out.
    std::string clean = source;
    // Exactly one character is erased, leaving the label AB and the rest of the text as it was.
    clean.erase(clean.find('\0'), 1);
    EXPECT_NE(LumethFormatShaderCode(clean), clean);
}

TEST(LumethDirectiveTidy, DirectiveTestAndCollapse) {
    EXPECT_TRUE(LumethIsDirectiveLine(u"#float"));
    EXPECT_TRUE(LumethIsDirectiveLine(u"#choice dropdown multiple options=\"a b, c\""));
    EXPECT_FALSE(LumethIsDirectiveLine(u"#"));
    EXPECT_FALSE(LumethIsDirectiveLine(u"#Float"));
    // A bare word with a capital letter disqualifies the whole line, which protects ordinary
    // comments that merely start like a directive.
    EXPECT_FALSE(LumethIsDirectiveLine(u"#float Dropdown"));
    EXPECT_EQ(LumethCollapseSpaces(u"  a \t b \"x  y\"  "), u"a b \"x  y\"");
    // An unclosed quote protects everything up to the end, so the double blank stays.
    EXPECT_EQ(LumethCollapseSpaces(u"a \"open  rest"), u"a \"open  rest");
}

TEST(LumethLocalization, TranslationsComeFromTheBundleTable) {
    // The table is read once per process, so the lookup runs in a fresh child process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    testing::TemporaryFolder bundle;
    // The unnamed stream closes at the end of this statement, so the file is complete before the
    // lookup reads it.
    std::ofstream(bundle.path() / "LumethUI.json") << R"({"Shader": "Nuanceur", "Starting value.": ""})";
    const std::string folder = bundle.path().string();
    // Failed expectations inside the child would not reach the parent, so the three results are
    // folded into the exit code: 0 when all hold, otherwise 1. An empty translation must fall back
    // to the key.
    EXPECT_EXIT(
        {
            setenv("VANTREL_LUMETH_BUNDLE", folder.c_str(), 1);
            const bool translated = LumethLocalized("Shader") == "Nuanceur";
            const bool emptyMeansUntranslated = LumethLocalized("Starting value.") == "Starting value.";
            const bool itemsUseIt = LumethMakeCompletionItem("x", std::nullopt, "Shader", std::nullopt).at("desc") == "Nuanceur";
            std::exit(translated && emptyMeansUntranslated && itemsUseIt ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    // Arguments are strings put in one after another, whatever the placeholder's type: %.3f takes
    // 0.005 as it stands. The doubled percent sign uses up no argument.
    EXPECT_EQ(LumethFormat("Line %ld: %@ (%.3f, %d%%)", {"4", "bad", "0.005", "8"}), "Line 4: bad (0.005, 8%)");
    // A placeholder with no argument left stays in the text.
    EXPECT_EQ(LumethFormat("%@ and %@", {"one"}), "one and %@");
}

}  // namespace
}  // namespace vantrel
