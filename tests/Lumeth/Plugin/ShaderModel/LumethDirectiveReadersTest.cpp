/*
 * Checks the free functions that read attributes, numbers, names and labels out of shader
 * directive comments. Several tests hold a table of short inputs with the wanted results, then
 * loop over the rows and name the one that differs. A `Text` result separates an attribute that is
 * missing (`std::nullopt`) from one that is written but empty (an empty string). The readers keep
 * compiled patterns between calls, so one test asks for enough different keys to fill that store
 * and then reads again.
 */
#include "Lumeth/Plugin/ShaderModel/LumethDirectiveReaders.hpp"

#include "Lumeth/Plugin/ShaderModel/LumethTextSupport.hpp"
#include "Platform/Text/RegularExpression.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <map>

namespace vantrel {
namespace {

using Text = std::optional<std::u16string>;

TEST(LumethDirectiveReaders, AttributeReadersFindTheFirstMatch) {
    struct Case {
        const char* name;
        // Optional against optional: "present but empty" wants `u""` and "absent" wants
        // `std::nullopt`, and the two compare unequal, so a reader that mixes them up fails its
        // row.
        Text actual;
        Text expected;
    };
    // The readers run here, while the table is being built. The loop below compares stored
    // results, so a breakpoint inside the loop comes too late to step into a reader.
    const Case cases[] = {
        {"quoted present but empty", LumethAttributeQuoted(u"label=\"\" max=2", u"label"), u""},
        {"quoted absent", LumethAttributeQuoted(u"max=2", u"label"), std::nullopt},
        {"quoted on empty text", LumethAttributeQuoted(u"", u"label"), std::nullopt},
        {"quoted with blanks around =", LumethAttributeQuoted(u"label = \"Glow\"", u"label"), u"Glow"},
        {"quoted key at a word boundary", LumethAttributeQuoted(u"xlabel=\"a\"", u"label"), std::nullopt},
        {"word keeps case", LumethAttributeWord(u"ring=Hue", u"ring"), u"Hue"},
        {"word is not quoted", LumethAttributeWord(u"ring=\"hue\"", u"ring"), std::nullopt},
        {"a label is text, not an attribute", LumethAttributeWord(u"label=\"ring=hue\" ring=light", u"ring"), u"light"},
        {"quoted key inside a label", LumethAttributeQuoted(u"label=\"a surface=\" surface=\"y:+1\"", u"surface"), u"y:+1"},
        {"word with dashes", LumethAttributeWord(u"preview=active-key", u"preview"), u"active-key"},
        {"default quoted", LumethAttributeDefault(u"default=\"ease-in\""), u"ease-in"},
        {"default bare skips labels", LumethAttributeDefault(u"label=\"default=3\" default=on"), u"on"},
        {"default signed number", LumethAttributeDefault(u"default=-1.5e2"), u"-1.5e2"},
        {"default absent", LumethAttributeDefault(u"min=1"), std::nullopt},
    };
    for (const Case& c : cases) {
        // The rows share one EXPECT line, so the trace is what tells which row failed.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.actual, c.expected);
    }
}

// Presence differs from reading a value: a key counts with or without `=`, but text inside quotes
// is skipped and word boundaries hold on both sides.
TEST(LumethDirectiveReaders, KeyAndWordPresenceIgnoreQuotedRuns) {
    EXPECT_FALSE(LumethAttributeHasWord(u"label=\"multiple\" options=\"a,b\"", u"multiple"));
    EXPECT_TRUE(LumethAttributeHasWord(u"multiple options=\"a,b\"", u"multiple"));
    // A word followed by `=1` still counts as present, so `multiple` and `multiple=1` switch on
    // the same flag.
    EXPECT_TRUE(LumethAttributeHasWord(u"multiple=1", u"multiple"));
    EXPECT_FALSE(LumethAttributeHasWord(u"multiples", u"multiple"));
    EXPECT_FALSE(LumethAttributeHasWord(u"", u"multiple"));
    EXPECT_FALSE(LumethAttributeKeyPresent(u"label=\"default=1\"", u"default"));
    EXPECT_TRUE(LumethAttributeKeyPresent(u"default = 1", u"default"));
    // An empty key finds nothing, even though the text does hold an attribute.
    EXPECT_FALSE(LumethAttributeKeyPresent(u"default = 1", u""));
    // Keys are escaped where the reader escapes them, so a pattern character is literal.
    EXPECT_FALSE(LumethAttributeHasWord(u"ab", u"a.") );
}

// Compiled patterns are kept between calls, and the store starts again once it is full: every
// key keeps finding its own value, the same escaped key never matches as an unescaped pattern,
// and a pattern asked for again after the store was emptied still reads.
TEST(LumethDirectiveReaders, KeptPatternsReadEachKeyAfterTheStoreFills) {
    // A round brings in two new patterns, the word and the quoted form of key i+1; key i was asked
    // for in the round before. With the first word pattern of `k0` that makes 601 word and 600
    // quoted patterns, 1201 in total. The bound of 600 has to stay large enough to overfill the
    // store.
    for (int i = 0; i < 600; ++i) {
        const std::u16string key = utf16FromUTF8("k" + std::to_string(i));
        const std::u16string other = utf16FromUTF8("k" + std::to_string(i + 1));
        // For i = 7 the text is `k7=vk7 k8="q"`: a bare value for one key and a quoted value for
        // the next, so both forms are read from the same text.
        const std::u16string text = key + u"=v" + key + u" " + other + u"=\"q\"";
        // ASSERT ends the test at the first wrong round instead of printing hundreds of similar
        // failures.
        ASSERT_EQ(LumethAttributeWord(text, key), u"v" + key) << i;
        ASSERT_EQ(LumethAttributeQuoted(text, other), u"q") << i;
        // The other key is there, but its value is quoted, and the word reader takes bare values.
        // A pattern mixed up with the quoted one of the same key would show here.
        ASSERT_FALSE(LumethAttributeWord(text, other).has_value()) << i;
    }
    // Asked again after the loop: `a.` must still be read literally, so it does not match `ab`.
    EXPECT_FALSE(LumethAttributeHasWord(u"ab", u"a."));
    EXPECT_EQ(LumethAttributeWord(u"ring=Hue", u"ring"), u"Hue");
}

// In these raw strings the outermost parentheses belong to the `R"(...)"` delimiter. The capture
// group the readers take their number from is the inner pair.
TEST(LumethDirectiveReaders, RegexNumberReadersTakeTheLeadingNumber) {
    // Group 1 takes `+3` because `\d+` stops at the dot, so the fraction is dropped, not rounded.
    EXPECT_EQ(LumethRegexIntValue(u"max=+3.5", R"(\bmax\s*=\s*([-+]?\d+))", INT_MIN), 3);
    // Passing INT_MIN as the default lets a caller tell "no match" from the numbers usually
    // written.
    EXPECT_EQ(LumethRegexIntValue(u"min=1", R"(\bmax\s*=\s*([-+]?\d+))", INT_MIN), INT_MIN);
    // Numbers beyond the range of int stop at its limits. The default is 0 here, so a reader that
    // fell back to the default would not pass.
    EXPECT_EQ(LumethRegexIntValue(u"max=99999999999", R"(\bmax\s*=\s*([-+]?\d+))", 0), INT_MAX);
    EXPECT_EQ(LumethRegexIntValue(u"max=-99999999999", R"(\bmax\s*=\s*([-+]?\d+))", 0), INT_MIN);
    EXPECT_EQ(LumethRegexIntValue(u"max=4", R"(\bmax\s*=\s*(([-+]?\d+))", 7), 7) << "a broken pattern gives the default";
    EXPECT_EQ(LumethRegexIntValue(u"max=4", R"(\bmax\s*=\s*\d+)", 7), 7) << "no group 1 gives the default";
    // The integer part may be missing: `\d*` matches nothing and `.75` is taken whole.
    EXPECT_DOUBLE_EQ(LumethRegexDoubleValue(u"track=.75", R"(\btrack\s*=\s*([-+]?\d*\.?\d+))", 0), 0.75);
    EXPECT_DOUBLE_EQ(LumethRegexDoubleValue(u"x", R"(\btrack\s*=\s*([-+]?\d*\.?\d+))", 0.5), 0.5);
    // Reading stops at the first character that cannot continue the number, here the second dot. A
    // text without digits gives 0, and leading blanks and an exponent are accepted, so `  -2e1x`
    // gives -20.
    EXPECT_DOUBLE_EQ(LumethLeadingDouble(u"1.2.3"), 1.2);
    EXPECT_DOUBLE_EQ(LumethLeadingDouble(u"."), 0);
    EXPECT_DOUBLE_EQ(LumethLeadingDouble(u"  -2e1x"), -20);
}

// The parser writes into two fixed char buffers, so besides the quoting rules the rows cover the
// cut at 47 bytes of UTF-8. In the last row 46 letters and a two-byte é make 48 bytes; byte 47
// would be half of the é, so the whole character is dropped and 46 bytes remain.
TEST(LumethDirectiveReaders, PuckNamesFillTwoBuffers) {
    struct Case {
        const char* name;
        std::u16string attributes;
        std::string first;
        std::string second;
    };
    const Case cases[] = {
        {"brace list", u"puck={\"Key {n}\", \"Fill\"}", "Key {n}", "Fill"},
        {"single quoted", u"puck=\"Shadows\"", "Shadows", ""},
        {"blank name", u"puck=\"  \"", "", ""},
        {"empty first", u"puck={\"\", \"B\"}", "", "B"},
        {"braces inside quotes", u"puck={\"a}b\", \"c\"}", "a}b", "c"},
        {"no puck", u"label=\"x\"", "", ""},
        {"sixty bytes cut to 47", u"puck=\"" + std::u16string(60, u'a') + u"\"", std::string(47, 'a'), ""},
        {"cut before a split character", u"puck=\"" + std::u16string(46, u'a') + u"\u00E9\"", std::string(46, 'a'),
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both buffers start zeroed in each round, so a name from the row before cannot pass for a
        // result of this one.
        char first[kLumethPuckNameSize] = {};
        char second[kLumethPuckNameSize] = {};
        LumethParsePuckNames(c.attributes, first, second);
        EXPECT_EQ(LumethFieldText(first), c.first);
        EXPECT_EQ(LumethFieldText(second), c.second);
        // The last byte stays the terminator however long the name was. As the buffer began
        // zeroed, this fails when the parser writes a character there.
        EXPECT_EQ(first[kLumethPuckNameSize - 1], '\0');
    }
}

TEST(LumethDirectiveReaders, SourceReaders) {
    // The first `#bool` asks for the selection role but is followed by a float, so the search for
    // a bool must pass over it and reach `uShow`. `Active-Key` is written with capitals to check
    // that roles ignore case, and the last line is indented with no blank after the slashes.
    const std::u16string source =
        u"// #color-surface ring=hue\n"
        u"// #bool label=\"Show\" preview=selection\n"
        u"uniform float notBool;\n"
        u"// #bool preview=selection\n"
        u"uniform bool uShow;\n"
        u"// #choice preview=Active-Key\n"
        u"uniform int uKey;\n"
        u"  //#color-surface ring=light\n";
    // What comes back is the text after the directive word, with its leading blank, in source
    // order.
    EXPECT_EQ(LumethColorSurfaceDirectives(source), (std::vector<std::u16string>{u" ring=hue", u" ring=light"}));
    EXPECT_TRUE(LumethColorSurfaceDirectives(u"// #color ring=hue").empty());
    EXPECT_EQ(LumethPreviewControlUniform(source, LumethPreviewRole::selection, u"bool", u"bool"), Text(u"uShow"));
    EXPECT_EQ(LumethPreviewControlUniform(source, LumethPreviewRole::activeKey, u"choice", u"int"), Text(u"uKey"));
    // Role and directive kind must both fit: the active-key control in the source is a choice, so
    // asking for a bool finds none.
    EXPECT_EQ(LumethPreviewControlUniform(source, LumethPreviewRole::activeKey, u"bool", u"bool"), std::nullopt);
    EXPECT_EQ(LumethPreviewControlUniform(u"", LumethPreviewRole::selection, u"bool", u"bool"), std::nullopt);

    // `// #float` is 9 characters long, so offset 9 is where the search for the uniform begins.
    const std::u16string control = u"// #float\nuniform float uWidth;\n";
    EXPECT_EQ(LumethControlDisplayName(control, u"float", u" label=\"Width\"", 9, control.size()), u"Width");
    // An empty label counts as no label, and the uniform's name is returned as written.
    EXPECT_EQ(LumethControlDisplayName(control, u"float", u" label=\"\"", 9, control.size()), u"uWidth");
    // With 12 as the last argument the search ends before a whole declaration, which leaves the
    // directive word as the name.
    EXPECT_EQ(LumethControlDisplayName(control, u"float", u"", 9, 12), u"#float");
}

// One directive that does not fit refuses the whole shader. Ring and space names ignore case, a
// ring may be used once, and a bare directive cannot stand beside a hue one. The `srgb` and
// `display-p3` rows show that a space other than `Linear-Rec709` may refuse an otherwise good
// ring.
TEST(LumethDirectiveReaders, ColorSurfaceAvailability) {
    const struct {
        const char16_t* source;
        bool available;
    } cases[] = {
        {u"void main(){}\n", false},
        {u"// #color-surface\n", true},
        {u"// #color-surface ring=hue space=Linear-Rec709\n", true},
        {u"// #color-surface ring=light\n// #color-surface ring=hue\n", true},
        {u"// #color-surface ring=HUE\n// #color-surface ring=Light\n", true},
        {u"// #color-surface ring=hue\n// #color-surface ring=hue\n", false},
        {u"// #color-surface ring=hue\n// #color-surface\n", false},
        {u"// #color-surface ring=hue\n// #color-surface ring=light\n// #color-surface ring=light\n", false},
        {u"// #color-surface space=srgb\n", false},
        {u"// #color-surface ring=hue\n// #color-surface ring=light space=display-p3\n", false},
        {u"// #color-surface-extra ring=hue\n", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LumethColorSurfaceAvailable(c.source), c.available) << utf8FromUTF16(c.source);
    }
}

TEST(LumethDirectiveReaders, StringUtilities) {
    // `{n}` and `{N}` are both replaced by the number, at each place they occur, so `{n}{n}` with
    // 12 gives `1212`.
    EXPECT_EQ(LumethExpandSlotLabel(u"Light {n} of {N}", 3), u"Light 3 of 3");
    EXPECT_EQ(LumethExpandSlotLabel(u"", 3), u"");
    EXPECT_EQ(LumethExpandSlotLabel(u"{n}{n}", 12), u"1212");

    // Letters become lower case, a run of other characters becomes one dash, and no dash is left
    // at either end. The Ä is not turned into an a; it is dropped like a blank.
    EXPECT_EQ(LumethSlug(u"  Buffer  A! "), u"buffer-a");
    EXPECT_EQ(LumethSlug(u"Image"), u"image");
    EXPECT_EQ(LumethSlug(u"\u00C4pfel 2"), u"pfel-2");
    EXPECT_EQ(LumethSlug(u""), u"");

    // The keys overlap on purpose. `Tint.r` also begins with `Tin`, and `Glow 2.x` also begins
    // with `Glow`, so the longest key that ends at a boundary has to win. `Tinted` fits no key
    // because a letter follows, while the blank in `Glow 3` lets `Glow` match.
    const std::map<std::string, int> table = {{"Tint", 1}, {"Tin", 2}, {"Glow", 3}, {"Glow 2", 4}, {"", 5}};
    auto lookup = [&](std::string label) {
        const int* found = LumethLookupByLabelPrefix(label, table);
        // No value in the table is 0, so 0 stands for "not found". The empty label gives 0
        // although the table has an empty key.
        return found ? *found : 0;
    };
    EXPECT_EQ(lookup("Tint.r"), 1);
    EXPECT_EQ(lookup("Tinted"), 0);
    EXPECT_EQ(lookup("Tin"), 2);
    EXPECT_EQ(lookup("Glow 2.x"), 4);
    EXPECT_EQ(lookup("Glow 3"), 3);
    EXPECT_EQ(lookup(""), 0);
}

// Index 0 is returned both for `linear` and for errors, so the error value is what tells them
// apart. Curve names ignore case, outer blanks and the choice of dash, underscore, slash or blank
// between words, but the default must be quoted.
TEST(LumethDirectiveReaders, EasingFromSource) {
    struct Case {
        const char* name;
        std::u16string source;
        int index;
        LumethEasingError error;
    };
    const Case cases[] = {
        {"no easing", u"// #template transition\n", 0, LumethEasingError::none},
        {"ease-in-out", u"// #easing default=\"Ease-In-Out\"\n", 3, LumethEasingError::none},
        {"underscores", u"// #easing default=\"ease_in_out\"", 3, LumethEasingError::none},
        {"slash and blank", u"//#easing default=\" ease in/out \"", 3, LumethEasingError::none},
        {"bounce", u"// #easing default=\"bounce\"", 5, LumethEasingError::none},
        {"two lines", u"// #easing default=\"linear\"\n// #easing default=\"bounce\"", 0,
         LumethEasingError::moreThanOne},
        {"bare default", u"// #easing default=bounce", 0, LumethEasingError::noDefault},
        {"unknown", u"// #easing default=\"wobble\"", 0, LumethEasingError::unknownCurve},
        {"text only in code", u"float x; /* #easing */", 0, LumethEasingError::none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts on an error value, so the rows that expect `none` pass when the function really
        // writes its result.
        LumethEasingError error = LumethEasingError::unknownCurve;
        EXPECT_EQ(LumethEasingFromSource(c.source, &error), c.index);
        EXPECT_EQ(error, c.error);
    }
}

}  // namespace
}  // namespace vantrel
