/*
 * Checks how a GLSL section turns into SPIR-V and Metal source and what the result object reports
 * about it. A test passes text to QVTranspileGLSL for an image pass or QVTranspileGLSLBuffer for a
 * buffer pass, then queries the shared result for errors, channel indices, digest or source.
 * Expected error lines are mostly found by searching the user's own text for a marker, and the
 * preamble's line offset links them to the compiled text. Cache tests compare result pointers, so
 * they keep earlier results alive while they do so.
 */
#include "Lumeth/Plugin/Render/QVGLSLTranspiler.hpp"

#include "Lumeth/Plugin/Render/QVGLSLWrapper.hpp"
#include "Platform/Crypto/Digest.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace vantrel {
namespace {

std::string fixture(const std::string& name) {
    // An empty variable counts as unset. The fallback climbs four parents from this source file,
    // through Render, Plugin and Lumeth up to tests, and then enters data.
    const char* root = std::getenv("VANTREL_TEST_DATA");
    // tests/Lumeth/Plugin/Render/ -> tests/data/ when the test runs outside ctest.
    const std::filesystem::path data = root && *root ? std::filesystem::path(root)
                                                     : std::filesystem::path(__FILE__).parent_path().parent_path().parent_path().parent_path() / "data";
    std::ifstream in(data / "Lumeth" / name);
    // EXPECT rather than ASSERT, because this function returns a value: a missing file is reported
    // by name and the caller goes on with an empty string.
    EXPECT_TRUE(in.good()) << name;
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

// The pass text the render path compiles: the Common section, a line feed, then the section.
std::string pass(const std::string& common, const std::string& section) {
    return common.empty() ? section : common + "\n" + section;
}

// The 1-based line of `text` that holds `marker`.
std::int64_t lineOf(const std::string& text, std::string_view marker) {
    std::stringstream stream(text);
    std::int64_t number = 0;
    for (std::string line; std::getline(stream, line);) {
        ++number;
        if (line.find(marker) != std::string::npos) return number;
    }
    // No line holds the marker. Real lines start at 1, so -1 cannot be mistaken for one.
    return -1;
}

// Gives failure messages something to print: the log, or an empty string if the result has none.
std::string describe(const QVGLSLTranspileResult& result) { return result.errorLog().value_or(""); }

constexpr const char* kSimple = "void mainImage(out vec4 fragColor, in vec2 fragCoord) {\n"
                                "    fragColor = vec4(fragCoord / iResolution.xy, 0.25, 1.0);\n"
                                "}\n";

TEST(QVGLSLTranspiler, PublicStyleShadersCompileAndKeepUserLineNumbers) {
    // Bit N of channels stands for iChannelN. An image pass declares iChannel0 even if its text
    // does not read it, so the image cases have bit 0 set, while the buffer case expects no
    // channel at all.
    struct Case {
        const char* name;
        std::string text;
        bool isBuffer;
        std::uint64_t channels;
    };
    const std::string common = fixture("multipass-common.glsl");
    const Case cases[] = {
        {"raymarcher", fixture("raymarcher.glsl"), false, 0b01},
        {"sampling iChannel0", fixture("channel0-ripple.glsl"), false, 0b01},
        {"multipass buffer", pass(common, fixture("multipass-buffer-b.glsl")), true, 0b00},
        {"multipass image", pass(common, fixture("multipass-image.glsl")), false, 0b11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = c.isBuffer ? QVTranspileGLSLBuffer(c.text) : QVTranspileGLSL(c.text);
        ASSERT_TRUE(result->succeeded()) << describe(*result);
        EXPECT_EQ(result->declaredChannelMask(), c.channels);
        EXPECT_EQ(result->fragmentName(), "main0");
        EXPECT_EQ(result->vertexName(), "qvVertex");
        EXPECT_FALSE(result->spirv().empty());
        // Each SPIR-V module begins with this magic word, and reading it as this value also shows
        // that the words are in the host's byte order.
        EXPECT_EQ(result->spirv().front(), 0x07230203u);

        // Every user line sits at the same place after the preamble, declarations included.
        std::int64_t offset = 0;
        // Wraps the text again with the expected mask to learn the offset independently, so the
        // result's userLineOffset is checked against the wrapper and not against itself.
        const std::string wrapped = QVWrapGLSL(c.text, c.channels, &offset, c.isBuffer);
        EXPECT_EQ(offset, result->userLineOffset());
        // Subtracting the preamble's lines must give back the user's line. A marker missing from
        // both texts would give -1 - offset on one side and -1 on the other, so with a preamble
        // present it fails instead of passing unnoticed.
        EXPECT_EQ(lineOf(wrapped, "void mainImage(") - offset, lineOf(c.text, "void mainImage("));
        EXPECT_EQ(lineOf(wrapped, "fragColor = ") - offset, lineOf(c.text, "fragColor = "));
    }
}

TEST(QVGLSLTranspiler, MapsTheFirstErrorToTheUsersLine) {
    struct Case {
        const char* name;
        std::string text;
        bool isBuffer;
        const char* messagePart;
    };
    const std::string goodCommon = fixture("multipass-common.glsl");
    const Case cases[] = {
        {"image", fixture("error-image.glsl"), false, "brightnes: undeclared identifier"},
        {"image after common", pass(goodCommon, fixture("error-image.glsl")), false, "brightnes"},
        {"common", pass(fixture("error-common.glsl"), fixture("multipass-image.glsl")), false, "shadeScale"},
        {"buffer", fixture("error-buffer.glsl"), true, "="},
        {"buffer after common", pass(goodCommon, fixture("error-buffer.glsl")), true, "="},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = c.isBuffer ? QVTranspileGLSLBuffer(c.text) : QVTranspileGLSL(c.text);
        ASSERT_FALSE(result->succeeded());
        // A failed result must offer neither Metal source nor a digest, so a caller cannot go on
        // with leftovers.
        EXPECT_FALSE(result->msl().has_value());
        EXPECT_FALSE(result->mslDigest().has_value());
        std::string message;
        std::int64_t line = -1;
        ASSERT_TRUE(result->firstError(&message, &line));
        // The fixtures carry the marker on the line that has to be reported. It is looked up in
        // the joined text, so for a section placed after a Common text the expected line includes
        // the Common's lines.
        EXPECT_EQ(line, lineOf(c.text, "FIRST ERROR")) << *result->errorLog();
        EXPECT_NE(message.find(c.messagePart), std::string::npos) << message;
    }
}

// A software driver takes minutes over a large private array; such a section fails at once, at the
// user's line of its largest array, and names the limit. A zero byte stops the compiler's reading,
// so it is reported where it stands rather than as a missing entry point.
TEST(QVGLSLTranspiler, RefusesTooMuchPrivateMemoryAndZeroBytesAtTheUsersLine) {
    using namespace std::string_literals;
    const auto arrays = [](const std::string& declarations) {
        return "// a comment naming big[3] first\n" + declarations +
               "void mainImage(out vec4 c, in vec2 p) {\n"
               "    big[int(p.x)] = 0.5;\n"
               "    c = vec4(big[int(p.y)], 0.0, 0.0, 1.0);\n"
               "}\n";
    };
    struct Case {
        const char* name;
        // A std::string, so that the last case can hold a zero byte: its literal has the s suffix,
        // which keeps the characters after the zero.
        std::string text;
        bool compiles;
        std::int64_t line;
        const char* named;
    };
    const Case cases[] = {
        {"at the limit", arrays("float big[4096];\n"), true, 0, ""},
        {"one float over", arrays("float big[4097];\n"), false, 2, "big: "},
        {"far over", arrays("float big[100000];\n"), false, 2, "big: "},
        {"two arrays over together", arrays("vec4 small[100];\n\nfloat big[3700];\n"), false, 4, "big: "},
        {"a local array",
         "void mainImage(out vec4 c, in vec2 p) {\n    vec4 lots[2000];\n    lots[int(p.x)] = vec4(1.0);\n"
         "    c = lots[int(p.y)];\n}\n",
         false, 2, "lots: "},
        {"a zero byte", "// #float label=\"A\0B\"\nuniform float uA;\n"s + kSimple, false, 1,
         "The text holds a NUL character"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = QVTranspileGLSL(c.text);
        ASSERT_EQ(result->succeeded(), c.compiles) << describe(*result);
        // A section within the limit has no error to read, so the remaining checks apply to the
        // failing cases only.
        if (c.compiles) continue;
        std::string message;
        std::int64_t line = -1;
        ASSERT_TRUE(result->firstError(&message, &line));
        EXPECT_EQ(line, c.line) << *result->errorLog();
        // Position 0 is required, so the message has to begin with the array's name and not merely
        // contain it.
        EXPECT_EQ(message.find(c.named), 0u) << message;
        // The zero-byte message has nothing to do with memory, so only the others must state the
        // limit.
        if (message.find("NUL") == std::string::npos) {
            EXPECT_NE(message.find("16384 bytes (4096 floats) is the limit"), std::string::npos) << message;
        }
    }
}

TEST(QVGLSLTranspiler, ReadsTheFirstErrorLine) {
    struct Case {
        const char* name;
        const char* log;
        std::int64_t offset;
        // When set, an undeclared identifier gets an extra hint about uniforms from other shader
        // hosts. The last case shows that other errors stay without it.
        bool shimmed;
        std::string message;
        std::int64_t line;
    };
    const Case cases[] = {
        {"quoted token", "ERROR: 0:47: 'foo' : undeclared identifier\nERROR: 1 compilation errors.", 40, false,
         "foo: undeclared identifier", 7},
        {"empty token", "ERROR: 0:45: '' :  syntax error, unexpected RIGHT_BRACE\n", 40, false,
         "syntax error, unexpected RIGHT_BRACE", 5},
        {"inside the preamble", "ERROR: 0:3: 'x' : redefinition\n", 40, false, "x: redefinition", 0},
        {"warning counts", "WARNING: 0:42: 'x' : unused\nERROR: 0:50: 'y' : bad\n", 40, false, "x: unused", 2},
        {"no line", "\n  Linking failed: missing entry point  \nmore\n", 40, false, "Linking failed: missing entry point", 0},
        {"raw GL hint", "ERROR: 0:44: 'u_speed' : undeclared identifier\n", 40, true,
         "u_speed: undeclared identifier - looks like a uniform from another shader host; rename it to iChannel0 / "
         "iResolution / iTime",
         4},
        {"hint only for undeclared", "ERROR: 0:44: 'x' : wrong type\n", 40, true, "x: wrong type", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string message;
        std::int64_t line = -1;
        ASSERT_TRUE(QVFirstErrorInLog(c.log, c.offset, c.shimmed, &message, &line));
        EXPECT_EQ(message, c.message);
        EXPECT_EQ(line, c.line);
    }
    // Starting values that no parse would produce show that an empty log returns false and leaves
    // both outputs as they were.
    std::string untouched = "keep";
    std::int64_t line = 99;
    EXPECT_FALSE(QVFirstErrorInLog("", 40, false, &untouched, &line));
    EXPECT_EQ(untouched, "keep");
    EXPECT_EQ(line, 99);

    const auto success = QVTranspileGLSL(kSimple);
    EXPECT_FALSE(success->firstError(&untouched, &line));
    EXPECT_FALSE(success->firstLogLine().has_value());
}

TEST(QVGLSLTranspiler, CacheReturnsTheSameResultWithoutCompilingAgain) {
    const auto first = QVTranspileGLSL(kSimple);
    const auto again = QVTranspileGLSL(kSimple);
    // The same object and not just equal content: the second call is answered from the cache.
    EXPECT_EQ(first.get(), again.get());
    const auto asBuffer = QVTranspileGLSLBuffer(kSimple);
    // The pass kind is part of the cache key. The same text is wrapped differently as a buffer, so
    // sharing an entry would hand out the wrong Metal source.
    EXPECT_NE(first.get(), asBuffer.get());
    EXPECT_NE(*first->msl(), *asBuffer->msl());

    // Failures are cached as well, so asking again for a broken section returns the stored error
    // instead of compiling it once more.
    const std::string broken = "void mainImage(out vec4 c, in vec2 p) { c = nothing; }\n";
    const auto failed = QVTranspileGLSL(broken);
    EXPECT_FALSE(failed->succeeded());
    EXPECT_EQ(QVTranspileGLSL(broken).get(), failed.get());
}

TEST(QVGLSLTranspiler, CacheDropsTheLeastRecentlyUsedSection) {
    auto section = [](int i) {
        return "void mainImage(out vec4 c, in vec2 p) { c = vec4(" + std::to_string(i) + ".0); }\n";
    };
    // Holding both results keeps their addresses in use, so a later result cannot land on the same
    // address and make the pointer comparisons meaningless.
    const auto oldest = QVTranspileGLSL(section(0));
    const auto kept = QVTranspileGLSL(section(1));
    // Together with the two above, this makes 64 distinct sections, 0 to 63, enough to fill a
    // cache of 64 entries and push out whatever earlier tests left there.
    for (int i = 2; i < 64; ++i) QVTranspileGLSL(section(i));
    // This lookup is also a use: it moves section 1 ahead of the others, leaving section 0 as the
    // least recently used.
    EXPECT_EQ(QVTranspileGLSL(section(1)).get(), kept.get());
    // The 65th section needs room, so section 0 has to go. Section 1 survives because of the
    // lookup just before.
    QVTranspileGLSL(section(64));
    EXPECT_EQ(QVTranspileGLSL(section(1)).get(), kept.get());
    const auto recompiled = QVTranspileGLSL(section(0));
    EXPECT_NE(recompiled.get(), oldest.get());
    // A new object with the same source: dropping an entry costs a compile but does not change the
    // outcome.
    EXPECT_EQ(*recompiled->msl(), *oldest->msl());
}

TEST(QVGLSLTranspiler, ThreadsTranspileAtTheSameTime) {
    // Half the threads share one text, so misses on the same key race each other too.
    std::vector<std::shared_ptr<const QVGLSLTranspileResult>> results(8);
    // The results vector has its full size before any thread starts, and each thread writes only
    // its own element, so no lock is needed here. The index is captured by value because the loop
    // goes on changing it.
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([i, &results] {
            // Threads 0, 2, 4 and 6 all use 1000, while 1, 3, 5 and 7 use 1001, 1003, 1005 and
            // 1007.
            const int value = i % 2 == 0 ? 1000 : 1000 + i;
            results[static_cast<std::size_t>(i)] = QVTranspileGLSL(
                "void mainImage(out vec4 c, in vec2 p) { c = vec4(" + std::to_string(value) + ".0 / p.x); }\n");
        });
    }
    // All threads must have finished before the results are read below.
    for (std::thread& thread : threads) thread.join();
    for (const auto& result : results) {
        ASSERT_TRUE(result);
        EXPECT_TRUE(result->succeeded()) << describe(*result);
    }
    // Compares source text and not pointers, since threads that miss on one key at the same moment
    // may each have compiled it.
    EXPECT_EQ(*results[0]->msl(), *results[2]->msl());
    EXPECT_NE(*results[0]->msl(), *results[1]->msl());
}

TEST(QVGLSLTranspiler, DigestNamesTheMetalSource) {
    const auto result = QVTranspileGLSL(kSimple);
    ASSERT_TRUE(result->succeeded());
    const SHA256DigestBytes digest = sha256Digest(*result->msl());
    std::string hex;
    // Two hex digits and the terminator that snprintf writes.
    char buffer[3];
    for (int i = 0; i < 16; ++i) {
        std::snprintf(buffer, sizeof buffer, "%02x", digest[static_cast<std::size_t>(i)]);
        hex += buffer;
    }
    // The digest is the first 16 bytes of the SHA-256 of the Metal source in lower-case hex, hence
    // 32 characters.
    EXPECT_EQ(result->mslDigest(), hex);
    EXPECT_EQ(result->mslDigest()->size(), 32u);
}

TEST(QVGLSLTranspiler, MetalSourceEndsWithTheVertexFunctionAndZeroedLocals) {
    // x is assigned on one branch only, so for fragCoord.x of 10 or less it is read without the
    // shader ever having set it.
    const auto result = QVTranspileGLSL("void mainImage(out vec4 fragColor, in vec2 fragCoord) {\n"
                                        "    float x;\n    if (fragCoord.x > 10.0) x = 1.0;\n"
                                        "    fragColor = vec4(x);\n}\n");
    ASSERT_TRUE(result->succeeded()) << describe(*result);
    const std::string& msl = *result->msl();
    // The match is exact to the last character, so nothing may follow the vertex function. Its
    // four corners, taken in this order as a triangle strip, cover the whole target.
    EXPECT_TRUE(msl.ends_with("\n\nstruct QVVsOut { float4 position [[position]]; };\n"
                              "vertex QVVsOut qvVertex(uint vid [[vertex_id]]) {\n"
                              "  float2 corners[4] = { float2(-1.0, -1.0), float2(-1.0, 1.0), float2(1.0, -1.0), "
                              "float2(1.0, 1.0) };\n"
                              "  QVVsOut o; o.position = float4(corners[vid], 0.0, 1.0); return o;\n}\n"));
    // Struct members are never given a value; there is no `= {}` inside a struct body.
    EXPECT_EQ(msl.find("float4 qv_outColor [[color(0)]] = {};"), std::string::npos);
    // Makes sure the member exists in this spelling, since the search above would also find
    // nothing if its name had changed.
    EXPECT_NE(msl.find("float4 qv_outColor [[color(0)]];"), std::string::npos);
}

TEST(QVGLSLTranspiler, RecordsChannelIndicesAtTheirBindings) {
    const auto result = QVTranspileGLSL("void mainImage(out vec4 c, in vec2 p) {\n"
                                        "    c = texture(iChannel0, p) + texture(iChannel2, p);\n}\n");
    ASSERT_TRUE(result->succeeded()) << describe(*result);
    EXPECT_EQ(result->declaredChannelMask(), 0b101u);
    // A channel the section uses has both a texture and a sampler index, and two channels do not
    // share one.
    EXPECT_NE(result->textureIndexForChannel(0), QVGLSLTranspileResult::notFound);
    EXPECT_NE(result->textureIndexForChannel(2), QVGLSLTranspileResult::notFound);
    EXPECT_NE(result->textureIndexForChannel(0), result->textureIndexForChannel(2));
    EXPECT_NE(result->samplerIndexForChannel(2), QVGLSLTranspileResult::notFound);
    // Channel 1 is valid but not used here, while channel 4 lies past the last channel. Both give
    // notFound, as does a neighbour in a section that has none.
    EXPECT_EQ(result->textureIndexForChannel(1), QVGLSLTranspileResult::notFound);
    EXPECT_EQ(result->textureIndexForChannel(4), QVGLSLTranspileResult::notFound);
    EXPECT_EQ(result->samplerIndexForNeighbor(8), QVGLSLTranspileResult::notFound);
    // The GPU layer binds index N to binding N; channel N is declared at binding N + 1.
    EXPECT_EQ(result->textureIndexForChannel(0), 1);
    EXPECT_EQ(result->samplerIndexForChannel(0), 1);
    EXPECT_EQ(result->textureIndexForChannel(2), 3);
    EXPECT_EQ(result->samplerIndexForChannel(2), 3);
}

TEST(QVGLSLTranspiler, FindsChannelsOutsideComments) {
    struct Case {
        const char* name;
        const char* text;
        std::uint64_t bits;
    };
    const Case cases[] = {
        {"line comment", "// iChannel2\nvec4 a;", 0},
        {"longer identifier", "float myiChannel2x;", 0b100},
        {"block comment", "/* iChannel1 */ iChannel3", 0b1000},
        {"slash star slash does not close", "/*/ iChannel1 */ iChannel0", 0b1},
        {"unterminated block", "iChannel0 /* iChannel1", 0b1},
        {"line feed ends a line comment", "// x\niChannel1", 0b10},
        {"not a channel digit", "iChannel4 iChannel", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(QVChannelUseBits(c.text), c.bits);
    }
}

TEST(QVGLSLTranspiler, ShimsRawAndTransitionShaders) {
    // A section with its own main and gl_FragColor is adapted instead of refused, and u_time is a
    // name the adaptation knows, so this one compiles.
    const auto raw = QVTranspileGLSL("uniform float u_time;\nvoid main() {\n  gl_FragColor = vec4(sin(u_time));\n}\n");
    ASSERT_TRUE(raw->succeeded()) << describe(*raw);
    EXPECT_TRUE(raw->shimmedFromRawGL());

    const auto unknown = QVTranspileGLSL("uniform float u_speed;\nvoid main() {\n  gl_FragColor = vec4(u_speed);\n}\n");
    ASSERT_FALSE(unknown->succeeded());
    std::string message;
    std::int64_t line = 0;
    ASSERT_TRUE(unknown->firstError(&message, &line));
    EXPECT_EQ(line, 3);
    EXPECT_NE(message.find("u_speed: undeclared identifier - looks like a uniform from another shader host"),
              std::string::npos)
        << message;

    // A section that defines transition() instead of mainImage gets progress, ratio and the two
    // colour lookups supplied. The uniform softness takes its default from the trailing comment.
    const auto transition = QVTranspileGLSLBuffer(
        "uniform float softness; // = 0.1\n"
        "vec4 transition(vec2 uv) {\n"
        "  float m = smoothstep(progress - softness, progress + softness, uv.x * ratio);\n"
        "  return mix(getToColor(uv), getFromColor(uv), m);\n}\n");
    ASSERT_TRUE(transition->succeeded()) << describe(*transition);
    EXPECT_FALSE(transition->shimmedFromRawGL());
    // The text names no channel itself, so both bits come from the two pictures that getFromColor
    // and getToColor read.
    EXPECT_EQ(transition->declaredChannelMask(), 0b11u);
}

TEST(QVGLSLTranspiler, LinkFailureKeepsWhatWasFoundBeforeCompiling) {
    // mainImage is only a prototype here. The code parses, and the failure comes when the missing
    // body is needed.
    const auto result = QVTranspileGLSL("// #frames offsets=\"-1,1\"\n"
                                        "void mainImage(out vec4 fragColor, in vec2 fragCoord);\n");
    ASSERT_FALSE(result->succeeded());
    EXPECT_EQ(result->neighborCount(), 2);
    EXPECT_GT(result->userLineOffset(), 0);
    EXPECT_EQ(result->fragmentName(), "main0");
    // Neighbour count, line offset and entry name are known before compiling and survive the
    // failure. Binding indices are not available on a failed result, so a lookup gives notFound
    // even for a neighbour that was counted.
    EXPECT_EQ(result->textureIndexForNeighbor(0), QVGLSLTranspileResult::notFound);
    EXPECT_TRUE(result->firstLogLine().has_value());
}

}  // namespace
}  // namespace vantrel
