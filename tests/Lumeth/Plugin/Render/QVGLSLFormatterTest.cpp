/*
 * Tests the GLSL formatter at two levels: the full layout with braces and tabs, and the spacing
 * pass that tidies code while leaving comments alone. The remaining tests cover input returned
 * unchanged, silence in the log, and non-ASCII comments.
 */
#include "Lumeth/Plugin/Render/QVGLSLFormatter.hpp"

#include "Platform/Foundation/Logger.hpp"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

TEST(QVGLSLFormatter, LaysOutGLSLInAllmanStyleWithTabs) {
    // The run of four line feeds shrinks to a single empty line, and the missing blanks around
    // operators are added.
    const std::string formatted = QVFormatGLSL("void mainImage(out vec4 c,in vec2 p){if(p.x>1.0){c=vec4(1.0);}\n\n\n\nc.rgb*=0.5;}\n");
    EXPECT_EQ(formatted, "void mainImage(out vec4 c, in vec2 p)\n{\n\tif (p.x > 1.0)\n\t{\n\t\tc = vec4(1.0);\n\t}\n\n"
                         "\tc.rgb *= 0.5;\n}\n");
}

TEST(QVGLSLFormatter, TidiesCodeButNeverComments) {
    struct Case {
        const char* name;
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"blank runs squeezed outside comments only", "a  =  b; // keep  these  blanks\n",
         "a = b; // keep  these  blanks\n"},
        {"line comment's line feed belongs to the code after it", "// x  y\n  a  ;\n", "// x  y\n  a;\n"},
        {"unterminated block comment swallows the rest", "a  ; /* open  ended\nb  ;\n", "a; /* open  ended\nb  ;\n"},
        {"slash star slash opens a comment", "/*/  still  comment  */ a  ;", "/*/  still  comment  */ a;"},
        {"brackets and member dots come out tight", "v[ i ] . xy + m[ 2 ] . x", "v[i].xy + m[2].x"},
        {"blank before comma and semicolon", "f(a , b) ;", "f(a, b);"},
        {"indentation stays", "\t\tx  =  1;", "\t\tx = 1;"},
        {"one empty line at most", "a;\n\n\t\n\nb;\n/* x\n\n\n\ny */\n", "a;\n\nb;\n/* x\n\n\n\ny */\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(QVTidyGLSLSpacing(c.text), c.expected);
    }
}

TEST(QVGLSLFormatter, LogsNothingForOrdinaryText) {
    // Must exist before the formatter runs in order to catch its lines.
    LogCapture capture;
    QVFormatGLSL("void f(){}\n");
    EXPECT_TRUE(capture.lines().empty());
}

TEST(QVGLSLFormatter, GivesBackWhatItCannotFormat) {
    EXPECT_EQ(QVFormatGLSL(""), "");
    // The byte 0xff never occurs in valid UTF-8, so the text comes back untouched.
    const std::string badUTF8 = "float x;\xff\n";
    EXPECT_EQ(QVFormatGLSL(badUTF8), badUTF8);
}

TEST(QVGLSLFormatter, KeepsNonASCIIComments) {
    EXPECT_EQ(QVFormatGLSL("float x=1.0; // größe  ✓\n"), "float x = 1.0; // größe  ✓\n");
}

}  // namespace
}  // namespace vantrel
