/*
 * Compares the XML documents written by the OzmlSnippet functions with their exact expected text.
 * One document is spelled out in full; the others are split into header, parameter line, body and
 * closing lines, so that a table needs to list only what differs. A last group passes names full
 * of markup characters and checks that they cannot break out of an attribute or element. Tabs,
 * line breaks and number formats are part of the expected text.
 */
#include "Vantrel_Quen_FCP/Captions/OzmlSnippet.hpp"

#include <gtest/gtest.h>

using namespace vantrel;

namespace {

std::string text(const OzmlSnippet::Document& document) { return {document.begin(), document.end()}; }

// The factory with id 1 declared here is the one that factoryID="1" on the parameter line refers
// to.
const std::string kValueHeader =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE ozxmlscene>\n<ozml version=\"5.14\">\n"
    "<factory id=\"1\" uuid=\"fdc1944b229111d7b1c300039389b702\">\n\t<description>Channel</description>\n"
    "\t<manufacturer>Apple</manufacturer>\n\t<version>1</version>\n</factory>\n";

}  // namespace

TEST(OzmlSnippet, ScalarChannelIsTheWholeDocument) {
    // 0.5 lies within the usual range of 0 to 100, so the limits keep their standard values; the
    // table below covers values outside it.
    EXPECT_EQ(text(OzmlSnippet::scalarChannel("X", "1", OzmlSnippet::kDefaultFlags, 0.5)),
              kValueHeader +
                  "<parameter name=\"X\" id=\"1\" factoryID=\"1\">\n\t<flags>8589934608</flags>\n"
                  "\t<curve type=\"1\" default=\"0.5\" value=\"0.5\">\n\t\t<min>0.0</min>\n\t\t<max>100.0</max>\n"
                  "\t</curve>\n</parameter>\n</ozml>\n");
}

TEST(OzmlSnippet, EachFormWritesItsLines) {
    using OzmlSnippet::Document;
    struct Case {
        const char* name;
        Document document;
        std::string body;  // the lines between the opening and the closing parameter line
        // The factory whose header must stand in front of the parameter; check boxes, menus and
        // channels share one, while fonts and filter switches have their own.
        const char* factory;
    };
    // A scalar stretches its range just far enough: 250 moves the maximum to 250 and -30 the
    // minimum to -30, while the other limit stays. A constant channel has a fixed range of -6 to
    // 8. Channels and check boxes write numbers with a decimal point, menus write whole numbers.
    // In the menu calls the default comes before the value, so 0, 1 gives default 0 and value 1.
    const Case cases[] = {
        {"scalar above 100 widens the maximum", OzmlSnippet::scalarChannel("S", "7", 5, 250),
         "\t<flags>5</flags>\n\t<curve type=\"1\" default=\"250.0\" value=\"250.0\">\n\t\t<min>0.0</min>\n"
         "\t\t<max>250.0</max>\n\t</curve>\n",
         OzmlSnippet::kValueChannelFactory},
        {"negative scalar lowers the minimum", OzmlSnippet::scalarChannel("S", "7", 5, -30),
         "\t<flags>5</flags>\n\t<curve type=\"1\" default=\"-30.0\" value=\"-30.0\">\n\t\t<min>-30.0</min>\n"
         "\t\t<max>100.0</max>\n\t</curve>\n",
         OzmlSnippet::kValueChannelFactory},
        {"constant channel keeps its range", OzmlSnippet::constantChannel("Red", 1, 0.2),
         "\t<flags>8589934608</flags>\n\t<curve type=\"1\" default=\"0.2\" value=\"0.2\">\n\t\t<min>-6.0</min>\n"
         "\t\t<max>8.0</max>\n\t</curve>\n",
         OzmlSnippet::kValueChannelFactory},
        {"check box off", OzmlSnippet::checkBox("C", "4", false),
         "\t<flags>8589934608</flags>\n\t<curve type=\"0\" default=\"0.0\" value=\"0.0\"/>\n",
         OzmlSnippet::kValueChannelFactory},
        {"check box on", OzmlSnippet::checkBox("C", "4", true),
         "\t<flags>8589934608</flags>\n\t<curve type=\"0\" default=\"1.0\" value=\"1.0\"/>\n",
         OzmlSnippet::kValueChannelFactory},
        {"filter enable", OzmlSnippet::filterEnable("Outline", "30", 12),
         "\t<flags>12</flags>\n\t<foldFlags>131076</foldFlags>\n", OzmlSnippet::kFilterEnableFactory},
        {"font", OzmlSnippet::font("Font", "83", "Avenir-Heavy", "HelveticaNeue"),
         "\t<font>Avenir-Heavy</font>\n\t<defaultFont>HelveticaNeue</defaultFont>\n", OzmlSnippet::kFontFactory},
        {"pop-up menu without options", OzmlSnippet::popUpMenu("Menu", "2", 9, 0, 1, {}),
         "\t<flags>9</flags>\n\t<curve type=\"0\" default=\"0\" value=\"1\">\n\t\t<min>0</min>\n"
         "\t\t<max>4294967295</max>\n\t</curve>\n",
         OzmlSnippet::kValueChannelFactory},
        {"pop-up menu with options", OzmlSnippet::popUpMenu("Menu", "2", 9, 2, 0, {{"Top", 0}, {"Bottom", 2}}),
         "\t<flags>9</flags>\n\t<curve type=\"0\" default=\"2\" value=\"0\">\n\t\t<min>0</min>\n"
         "\t\t<max>4294967295</max>\n\t</curve>\n\t<entry name=\"Top\" tag=\"0\"/>\n\t<entry name=\"Bottom\" tag=\"2\"/>\n",
         OzmlSnippet::kValueChannelFactory},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string document = text(c.document);
        // Everything before the parameter line has to be the header and nothing else.
        EXPECT_EQ(document.substr(0, document.find("<parameter ")), OzmlSnippet::channelHeader(c.factory));
        // The body begins after the line break that ends the opening parameter line. That line is
        // not compared here, as the other tests cover its form.
        const std::size_t bodyStart = document.find('\n', document.find("<parameter ")) + 1;
        const std::string tail = "</parameter>\n</ozml>\n";
        // The sizes are unsigned, so the subtraction below would wrap around to a huge length if
        // the document were shorter than this.
        ASSERT_GE(document.size(), bodyStart + tail.size());
        EXPECT_EQ(document.substr(bodyStart, document.size() - bodyStart - tail.size()), c.body);
        EXPECT_EQ(document.substr(document.size() - tail.size()), tail);
    }
}

TEST(OzmlSnippet, HostileNamesAreEscaped) {
    // Holds the four characters that matter in markup: ampersand, quote, less-than and
    // greater-than.
    const std::string hostile = "Tom & \"Jerry\" <1>";
    const std::string escaped = "Tom &amp; &quot;Jerry&quot; &lt;1&gt;";
    struct Case {
        const char* name;
        std::string document;
        std::vector<std::string> expected;
    };
    // The id in the first case tries to close its attribute and open a new element. Font names
    // stand in element text but have their quotes escaped all the same, so one escaped form serves
    // for the parameter, font and option names.
    const Case cases[] = {
        {"parameter name and id", text(OzmlSnippet::checkBox(hostile, "1\"/><x a=\"", true)),
         {"<parameter name=\"" + escaped + "\" id=\"1&quot;/&gt;&lt;x a=&quot;\" factoryID=\"1\">"}},
        {"font names", text(OzmlSnippet::font("Font", "83", hostile, "A&B")),
         {"<font>" + escaped + "</font>", "<defaultFont>A&amp;B</defaultFont>"}},
        {"option names", text(OzmlSnippet::popUpMenu("M", "2", 1, 0, 0, {{hostile, 3}})),
         {"<entry name=\"" + escaped + "\" tag=\"3\"/>"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& line : c.expected) {
            EXPECT_NE(c.document.find(line), std::string::npos) << c.document;
        }
        // No document contains an element starting with x, so this text could only come from an id
        // written without escaping. The XML declaration does not match, because a question mark
        // follows its bracket.
        EXPECT_EQ(c.document.find("<x"), std::string::npos);
        // An escaped quote begins with an ampersand, so the name followed directly by a quote
        // would mean that the raw form also got through somewhere.
        EXPECT_EQ(c.document.find("Jerry\""), std::string::npos);
    }
}
