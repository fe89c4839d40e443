/*
 * Builds each parameter document by joining strings: a fixed header, an opening parameter line,
 * the lines for that kind of parameter and the closing tags. The document functions differ in the
 * factory they name and the body lines they pass to one shared assembler, which turns the finished
 * text into bytes. Names and other free text are escaped at the point where they are joined in.
 */
#include "Vantrel_Quen_FCP/Captions/OzmlSnippet.hpp"

#include "Vantrel_Quen_FCP/FCPXML/FCPXMLBuilder.hpp"
#include "Vantrel_Quen_FCP/FCPXML/FCPXMLNumbers.hpp"

namespace vantrel::OzmlSnippet {

namespace {

using FCPXMLBuilder::escapeXML;
using FCPXMLNumbers::shortestText;

// The factoryID of 1 refers to the factory element with id 1 that channelHeader writes, so the two
// must change together.
std::string openingLine(const std::string& name, const std::string& id) {
    return "<parameter name=\"" + escapeXML(name) + "\" id=\"" + escapeXML(id) + "\" factoryID=\"1\">\n";
}

// Only the name and id are escaped on the way through; the lines must arrive as finished XML, each
// with its own tab and line feed.
Document document(const char* factory, const std::string& name, const std::string& id, const std::string& lines) {
    const std::string text = channelHeader(factory) + openingLine(name, id) + lines + "</parameter>\n</ozml>\n";
    return Document(text.begin(), text.end());
}

std::string flagsLine(std::int64_t flags) { return "\t<flags>" + std::to_string(flags) + "</flags>\n"; }

// Default and value get the same number. A pop-up menu, where the two can differ, writes its own
// curve.
std::string curveLines(double value, double minimum, double maximum) {
    const std::string number = shortestText(value);
    return "\t<curve type=\"1\" default=\"" + number + "\" value=\"" + number + "\">\n\t\t<min>" +
           shortestText(minimum) + "</min>\n\t\t<max>" + shortestText(maximum) + "</max>\n\t</curve>\n";
}

}  // namespace

std::string channelHeader(const std::string& factoryUUID) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE ozxmlscene>\n<ozml version=\"5.14\">\n"
           "<factory id=\"1\" uuid=\"" +
           factoryUUID +
           "\">\n\t<description>Channel</description>\n\t<manufacturer>Apple</manufacturer>\n\t<version>1</version>\n"
           "</factory>\n";
}

Document constantChannel(const std::string& name, std::int64_t id, double value) {
    return document(kValueChannelFactory, name, std::to_string(id), flagsLine(kDefaultFlags) + curveLines(value, -6, 8));
}

Document scalarChannel(const std::string& name, const std::string& id, std::int64_t flags, double value) {
    // Only the bound that the value passes is moved: 250 gives 0 to 250, and -20 gives -20 to 100.
    const double minimum = value < 0 ? value : 0;
    const double maximum = value > 100 ? value : 100;
    return document(kValueChannelFactory, name, id, flagsLine(flags) + curveLines(value, minimum, maximum));
}

Document checkBox(const std::string& name, const std::string& id, bool on) {
    const std::string value = on ? "1.0" : "0.0";
    // The curve of a check box closes itself, as it carries no minimum or maximum.
    return document(kValueChannelFactory, name, id,
                    flagsLine(kDefaultFlags) + "\t<curve type=\"0\" default=\"" + value + "\" value=\"" + value +
                        "\"/>\n");
}

Document filterEnable(const std::string& name, const std::string& id, std::int64_t flags) {
    // The flags are written as given, so a caller that wants kFilterDisabledBit cleared must do
    // that first.
    return document(kFilterEnableFactory, name, id, flagsLine(flags) + "\t<foldFlags>131076</foldFlags>\n");
}

Document font(const std::string& name, const std::string& id, const std::string& fontName,
              const std::string& defaultFontName) {
    return document(kFontFactory, name, id,
                    "\t<font>" + escapeXML(fontName) + "</font>\n\t<defaultFont>" + escapeXML(defaultFontName) +
                        "</defaultFont>\n");
}

Document popUpMenu(const std::string& name, const std::string& id, std::int64_t flags, std::int64_t defaultTag,
                   std::int64_t valueTag, const std::vector<PublishedParameter::DropdownOption>& options) {
    // Tags are written as whole numbers, without the ".0" of the other curves, and the chosen tag
    // is not checked against the options.
    std::string lines = flagsLine(flags) + "\t<curve type=\"0\" default=\"" + std::to_string(defaultTag) +
                        "\" value=\"" + std::to_string(valueTag) +
                        "\">\n\t\t<min>0</min>\n\t\t<max>4294967295</max>\n\t</curve>\n";
    for (const auto& option : options) {
        // The entries follow the curve inside the same parameter element; an empty list leaves the
        // curve alone.
        lines += "\t<entry name=\"" + escapeXML(option.name) + "\" tag=\"" + std::to_string(option.tag) + "\"/>\n";
    }
    return document(kValueChannelFactory, name, id, lines);
}

}  // namespace vantrel::OzmlSnippet
