/*
 * Exercises the XML document wrapper from parsing to queries: what it reads, what it refuses and
 * with which error kind, and how its nodes are walked, searched and written out again. Many cases
 * go through both the in-memory and the file entry point and must give the same result. The
 * refusal tests share two helpers that turn a thrown error into its kind, and the last test reads
 * one parsed document from several threads without a lock.
 */
#include "Platform/XML/XMLDocument.hpp"
#include "tests/Support/TemporaryFolder.hpp"

#include <gtest/gtest.h>
#include <csignal>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>

using namespace vantrel;

namespace {

std::vector<std::string> namesOf(const std::vector<XMLNode>& nodes) {
    std::vector<std::string> names;
    for (const XMLNode& node : nodes) {
        names.push_back(node.name());
    }
    return names;
}

// An empty result means the parse succeeded, so tables can list accepted and refused documents
// side by side. An exception other than XMLError passes through and fails the test.
std::optional<XMLError::Kind> parseFailure(const std::string& data, std::size_t limit = XMLDocument::kDefaultMaxSizeBytes) {
    try {
        XMLDocument::parse(data, limit);
    } catch (const XMLError& error) {
        return error.kind();
    }
    return std::nullopt;
}

// The same bytes read from a file of their own.
std::optional<XMLError::Kind> parseFileFailure(const std::string& data,
                                               std::size_t limit = XMLDocument::kDefaultMaxSizeBytes) {
    vantrel::testing::TemporaryFolder folder;
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before parseFile opens it. A named stream could leave the bytes in its buffer.
    std::ofstream(folder / "document.xml", std::ios::binary) << data;
    try {
        XMLDocument::parseFile(folder / "document.xml", limit);
    } catch (const XMLError& error) {
        return error.kind();
    }
    return std::nullopt;
}

}  // namespace

TEST(XMLDocument, ReadsElementsAttributesAndText) {
    const XMLDocument document = XMLDocument::parse(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE fcpxml>\n"
        "<fcpxml version=\"1.11\"><!-- note --><resources/>text<project name=\"Caf&#233; &amp; Bar\">"
        "<sequence/></project><project/><x:tag xmlns:x=\"urn:x\" x:kind=\"k\">a<b>b</b><![CDATA[<c>]]></x:tag>"
        "</fcpxml>");
    const auto root = document.rootElement();
    ASSERT_TRUE(root);
    EXPECT_EQ(root->name(), "fcpxml");
    EXPECT_EQ(root->attribute("version"), "1.11");
    EXPECT_EQ(root->attribute("missing"), std::nullopt);
    // The comment and the loose text between the elements do not count as child elements, and a
    // prefixed name keeps its prefix.
    EXPECT_EQ(namesOf(root->childElements()), (std::vector<std::string>{"resources", "project", "project", "x:tag"}));
    EXPECT_EQ(root->childElements("project").size(), 2u);
    const auto project = root->firstChildElement("project");
    ASSERT_TRUE(project);
    EXPECT_EQ(project->attribute("name"), "Caf\u00e9 & Bar");
    EXPECT_EQ(project->parentElement(), root);
    // Above the root stands only the document, which is not an element, so the walk upwards ends
    // here with an empty result.
    EXPECT_FALSE(root->parentElement());
    const auto tagged = root->firstChildElement("x:tag");
    ASSERT_TRUE(tagged);
    EXPECT_EQ(tagged->attribute("x:kind"), "k");
    // The string value joins the text of all descendants in document order: "a", then "b" from the
    // nested element, then the CDATA content "<c>" taken literally.
    EXPECT_EQ(tagged->stringValue(), "ab<c>");
    EXPECT_FALSE(root->firstChildElement("tag"));
}

// The parser reads the bytes in pieces: the encoding a document declares or marks, and characters
// that a piece boundary cuts in two, read the same as in one go.
// An element written out reads back as the same element: markup in its text and attributes stays
// escaped, so nothing of it turns into markup.
TEST(XMLDocument, WritesAnElementAsXMLThatReadsBack) {
    const auto document = XMLDocument::parse(
        R"(<root><project name="Q&amp;A &lt;raw&gt;"><note>5 &lt; 6 &amp; "quoted"</note><empty/></project></root>)");
    const auto project = document.rootElement()->firstChildElement("project");
    ASSERT_TRUE(project);
    // The second parse is itself a check: a bare ampersand or "<" left in the written text would
    // make it throw.
    const auto again = XMLDocument::parse(project->xml());
    EXPECT_EQ(again.rootElement()->attribute("name"), "Q&A <raw>");
    EXPECT_EQ(again.rootElement()->firstChildElement("note")->stringValue(), "5 < 6 & \"quoted\"");
    EXPECT_TRUE(again.rootElement()->firstChildElement("empty"));
}

TEST(XMLDocument, ReadsEveryEncodingWhateverThePieceBoundaries) {
    // The two bytes mark little-endian UTF-16. The loop then writes each character as its own byte
    // followed by a zero byte, which is right only for code points below 256: \xE9 becomes E9 00,
    // the letter é.
    std::string utf16 = "\xFF\xFE";
    for (const char c : std::string("<r name=\"Caf\xE9\"/>")) {
        utf16 += c;
        utf16 += '\0';
    }
    // Two-byte characters after an odd prefix, tens of kilobytes long: piece boundaries fall
    // inside characters again and again.
    std::string text;
    // 30000 characters of two bytes each give 60000 bytes of text.
    for (int i = 0; i < 30000; ++i) {
        text += "\u00e9";
    }
    struct Case {
        const char* name;
        std::string data;
        std::string expected;  // the name attribute, or the text when there is none
    };
    const Case cases[] = {
        {"UTF-8", "<r name=\"Caf\u00e9\"/>", "Caf\u00e9"},
        {"UTF-8 with a byte order mark", "\xEF\xBB\xBF<r name=\"Caf\u00e9\"/>", "Caf\u00e9"},
        {"UTF-16 with a byte order mark", utf16, "Caf\u00e9"},
        {"Latin-1 declared", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r name=\"Caf\xE9\"/>", "Caf\u00e9"},
        {"long UTF-8 text", "<r>x" + text + "</r>", "x" + text},
    };
    vantrel::testing::TemporaryFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One file serves all the cases, so it is truncated each time; the unnamed stream closes
        // it before parseFile reads it below.
        std::ofstream(folder / "document.xml", std::ios::binary | std::ios::trunc) << c.data;
        for (const XMLDocument& document : {XMLDocument::parse(c.data), XMLDocument::parseFile(folder / "document.xml")}) {
            const auto root = document.rootElement();
            ASSERT_TRUE(root);
            EXPECT_EQ(root->attribute("name").value_or(root->stringValue()), c.expected);
        }
    }
}

// The in-place readers the timeline walk uses must agree with the copying ones, also for values
// written with character and entity references, and for prefixed names.
TEST(XMLDocument, InPlaceReadersAgreeWithTheCopyingOnes) {
    const XMLDocument document = XMLDocument::parse(
        "<r xmlns:x=\"urn:x\"><a v=\"&lt;1&#x3e; &amp; &#233;&quot;\" empty=\"\"/>text<x:b x:k=\"k\"/><a/>"
        "<!-- c --><c/></r>");
    const auto root = document.rootElement();
    ASSERT_TRUE(root);
    const auto a = root->firstChildElement("a");
    ASSERT_TRUE(a);
    // The references decode one by one: &lt; and &#x3e; give the angle brackets around 1, &amp;
    // the ampersand, &#233; the é and &quot; the closing quote.
    EXPECT_EQ(a->attributeView("v"), "<1> & \u00e9\"");
    EXPECT_EQ(a->attributeView("v"), a->attribute("v"));
    // An attribute that is present but empty gives an empty string, which callers can tell from
    // the empty optional of a missing one.
    EXPECT_EQ(a->attributeView("empty"), "");
    EXPECT_EQ(a->attributeView("missing"), std::nullopt);

    std::vector<std::string> walked;
    for (const XMLNode element : root->elements()) {
        walked.push_back(element.name());
    }
    // Both ways give a, x:b, a, c: the text and the comment among the children are skipped.
    EXPECT_EQ(walked, namesOf(root->childElements()));
    EXPECT_EQ(std::distance(root->elements("a").begin(), root->elements("a").end()), 2);
    EXPECT_TRUE(root->elements("missing").empty());
    EXPECT_TRUE(a->elements().empty());

    const auto b = root->firstChildElement("x:b");
    ASSERT_TRUE(b);
    EXPECT_TRUE(b->hasName("x:b"));
    EXPECT_FALSE(b->hasName("b"));
    EXPECT_FALSE(b->hasName("x:"));
    EXPECT_EQ(b->localName(), "b");
    EXPECT_EQ(b->attributeView("x:k"), "k");
    // The comparison must cover the full length of both names: "ab" begins with the element's name
    // "a", and the empty name is a beginning of any name.
    EXPECT_FALSE(a->hasName("ab"));
    EXPECT_FALSE(a->hasName(""));
    // The view holds three bytes with a zero in the middle. A comparison that stopped at the zero,
    // as C string functions do, would see just "a" and match; the attribute lookup below has the
    // same trap with "v".
    EXPECT_FALSE(a->hasName(std::string_view("a\0b", 3)));
    EXPECT_EQ(a->attributeView(std::string_view("v\0w", 3)), std::nullopt);

    // From a found child on: that one and its later siblings of the name, nothing for a non-element.
    EXPECT_EQ(std::distance(a->elementsFromHere("a").begin(), a->elementsFromHere("a").end()), 2);
    // The walk starts at x:b, which is not an "a" itself, so only the second "a" after it counts;
    // the first one lies before it.
    EXPECT_EQ(std::distance(b->elementsFromHere("a").begin(), b->elementsFromHere("a").end()), 1);
    EXPECT_TRUE(a->elementsFromHere("c").begin() != a->elementsFromHere("c").end());
    EXPECT_TRUE(root->nodesForXPath("text()").front().elementsFromHere("a").empty());
    EXPECT_TRUE(XMLNode::ElementRange().empty());
    EXPECT_EQ(root->nodesForXPath("text()").front().stringValue(), "text");
}

TEST(XMLDocument, RunsRelativeXPathQueriesInDocumentOrder) {
    const XMLDocument document = XMLDocument::parse(
        "<r><a id=\"1\"><b ref=\"x\"/><a id=\"2\"><b ref=\"y\"/></a></a><b ref=\"z\"/></r>");
    const auto root = document.rootElement();
    ASSERT_TRUE(root);
    const auto firstA = root->firstChildElement("a");
    ASSERT_TRUE(firstA);

    std::vector<std::string> refs;
    // The leading dot ties the query to firstA. It finds x and, inside the nested a, y, but not z,
    // whose element is a sibling of firstA. Without the dot, "//b" would search from the
    // document's root.
    for (const XMLNode& node : firstA->nodesForXPath(".//b/@ref")) {
        EXPECT_EQ(node.kind(), XMLNode::Kind::attribute);
        ASSERT_TRUE(node.parentElement());
        EXPECT_EQ(node.parentElement()->name(), "b");
        refs.push_back(node.stringValue());
    }
    EXPECT_EQ(refs, (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(document.nodesForXPath("//a").size(), 2u);
    EXPECT_TRUE(root->nodesForXPath("./missing").empty());
    EXPECT_EQ(root->nodesForXPath(".//a[@id='2']/b").front().attribute("ref"), "y");

    struct Case { const char* name; const char* expression; };
    // The three queries fail at different stages: the first does not parse, the second runs but
    // yields a number instead of nodes, and the third calls a function that does not exist.
    // Callers see the same error kind for all.
    const Case badQueries[] = {
        {"does not compile", ".//a[@"},
        {"selects a number", "count(//a)"},
        {"unknown function", "nosuch(//a)"},
    };
    for (const Case& c : badQueries) {
        SCOPED_TRACE(c.name);
        try {
            root->nodesForXPath(c.expression);
            // ADD_FAILURE records the failure and lets the loop go on, so the remaining queries
            // are still tried; FAIL would leave the test here.
            ADD_FAILURE() << "expected XMLError";
        } catch (const XMLError& error) {
            EXPECT_EQ(error.kind(), XMLError::Kind::badXPath);
        }
    }
}

TEST(XMLDocument, RefusesUnsafeHugeAndMalformedDocuments) {
    std::string deep;
    // One level more than allowed, and below exactly the allowed number, so the pair pins the
    // limit from both sides. Both are well formed, which leaves the depth as the only reason to
    // refuse the first.
    for (int i = 0; i < XMLDocument::kMaxElementDepth + 1; ++i) {
        deep += "<a>";
    }
    for (int i = 0; i < XMLDocument::kMaxElementDepth + 1; ++i) {
        deep += "</a>";
    }
    std::string deepestAllowed;
    for (int i = 0; i < XMLDocument::kMaxElementDepth; ++i) {
        deepestAllowed += "<a>";
    }
    for (int i = 0; i < XMLDocument::kMaxElementDepth; ++i) {
        deepestAllowed += "</a>";
    }
    // Fully expanded, &c; is 10 times 10 times "lol", only 300 characters. The document is
    // therefore refused for declaring entities at all, not for the size they reach.
    const std::string laughs =
        "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY a \"lol\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
        "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">]><r>&c;</r>";
    const std::string externalEntity =
        "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY secret SYSTEM \"file:///etc/passwd\">]><r>&secret;</r>";
    // A parameter entity is used inside the DTD itself, before the root element, so the refusal
    // cannot wait until an entity turns up in the content.
    const std::string parameterEntity =
        "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY % p SYSTEM \"http://127.0.0.1:1/x.dtd\"> %p;]><r/>";

    struct Case {
        const char* name;
        std::string data;
        std::size_t limit;
        std::optional<XMLError::Kind> expected;
    };
    // The limit counts bytes and is inclusive: "<r>0123456789</r>" has 3 + 10 + 4 = 17 bytes, so
    // 16 refuses it and 17 accepts it. The plain doctype shows that a DOCTYPE without entity
    // declarations is still accepted.
    const Case cases[] = {
        {"empty", "", XMLDocument::kDefaultMaxSizeBytes, XMLError::Kind::malformed},
        {"not XML", "{\"a\": 1}", XMLDocument::kDefaultMaxSizeBytes, XMLError::Kind::malformed},
        {"unclosed element", "<fcpxml><project>", XMLDocument::kDefaultMaxSizeBytes, XMLError::Kind::malformed},
        {"two roots", "<a/><b/>", XMLDocument::kDefaultMaxSizeBytes, XMLError::Kind::malformed},
        {"undeclared entity", "<r>&nbsp;</r>", XMLDocument::kDefaultMaxSizeBytes, XMLError::Kind::malformed},
        {"over the size limit", "<r>0123456789</r>", 16, XMLError::Kind::tooLarge},
        {"at the size limit", "<r>0123456789</r>", 17, std::nullopt},
        {"nested too deeply", deep, XMLDocument::kDefaultMaxSizeBytes, XMLError::Kind::tooDeep},
        {"deepest allowed nesting", deepestAllowed, XMLDocument::kDefaultMaxSizeBytes, std::nullopt},
        {"entity expansion bomb", laughs, XMLDocument::kDefaultMaxSizeBytes, XMLError::Kind::entityDeclared},
        {"external entity", externalEntity, XMLDocument::kDefaultMaxSizeBytes, XMLError::Kind::entityDeclared},
        {"parameter entity", parameterEntity, XMLDocument::kDefaultMaxSizeBytes, XMLError::Kind::entityDeclared},
        {"plain doctype", "<!DOCTYPE fcpxml><fcpxml/>", XMLDocument::kDefaultMaxSizeBytes, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parseFailure(c.data, c.limit), c.expected);
        EXPECT_EQ(parseFileFailure(c.data, c.limit), c.expected);
    }
}

// A file is read in pieces as the parse goes; what it cannot be read as fails apart from what it
// says, and bytes that keep coming past the limit (a pipe, a file that grows) fail as too large.
TEST(XMLDocument, ReadsFilesAndRefusesWhatCannotBeRead) {
    vantrel::testing::TemporaryFolder folder;
    // Unlike parseFileFailure, this takes a path that already exists or is missing on purpose, so
    // it can be pointed at a folder or a pipe.
    const auto failure = [](const std::filesystem::path& path, std::size_t limit) -> std::optional<XMLError::Kind> {
        try {
            XMLDocument::parseFile(path, limit);
        } catch (const XMLError& error) {
            return error.kind();
        }
        return std::nullopt;
    };
    EXPECT_EQ(failure(folder / "missing.fcpxml", XMLDocument::kDefaultMaxSizeBytes), XMLError::Kind::unreadable);
    EXPECT_EQ(failure(folder.path(), XMLDocument::kDefaultMaxSizeBytes), XMLError::Kind::unreadable);

    const auto pipe = folder / "pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // The reader gives up at the limit and may close the pipe before the writer's last piece: that
    // write must fail rather than end this program with SIGPIPE.
    const auto previousHandler = std::signal(SIGPIPE, SIG_IGN);
    // Opening a pipe for writing blocks until someone opens it for reading, so the writer needs a
    // thread of its own. If parseFile returned without opening the pipe, the join below would
    // never finish.
    std::thread writer([&] { std::ofstream(pipe, std::ios::binary) << "<r>" << std::string(5000, 'x') << "</r>"; });
    // The writer offers 3 + 5000 + 4 = 5007 bytes against a limit of 1000. A pipe has no length to
    // ask for beforehand, so the limit has to be kept by counting what is read.
    EXPECT_EQ(failure(pipe, 1000), XMLError::Kind::tooLarge);
    // The join comes before the old signal handler returns, because the writer may still be
    // writing into the closed pipe until then.
    writer.join();
    std::signal(SIGPIPE, previousHandler);
}

TEST(XMLDocument, ErrorsCarryASentenceAndTheParserDetail) {
    try {
        XMLDocument::parse("<fcpxml>\n<project>\n</fcpxml>");
        FAIL() << "expected XMLError";
    } catch (const XMLError& error) {
        EXPECT_STREQ(error.what(), "The document is not valid XML.");
        // The end tag on the third line does not match the open project element, so that is the
        // line the parser's detail has to name.
        EXPECT_NE(error.detail().find("line 3"), std::string::npos) << error.detail();
    }
    try {
        // "<r/>" has four bytes, one over the limit.
        XMLDocument::parse("<r/>", 3);
        FAIL() << "expected XMLError";
    } catch (const XMLError& error) {
        EXPECT_STREQ(error.what(), "The document is too large to open.");
    }
}

TEST(XMLDocument, ServesReadersOnSeveralThreadsAtOnce) {
    std::string xml = "<fcpxml><project><sequence><spine>";
    for (int i = 0; i < 200; ++i) {
        xml += "<asset-clip name=\"c" + std::to_string(i) + "\"><audio-channel-source role=\"dialogue\"/></asset-clip>";
    }
    xml += "</spine></sequence></project></fcpxml>";
    const XMLDocument shared = XMLDocument::parse(xml);
    // Each thread adds to its own element and the vector never grows while they run, so no lock is
    // needed. The totals are read only after the joins.
    std::vector<std::size_t> counts(4, 0);
    std::vector<std::thread> readers;
    for (std::size_t t = 0; t < counts.size(); ++t) {
        // t is captured by value because the loop changes it while the threads run; the rest is
        // captured by reference and outlives them thanks to the joins.
        readers.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round) {
                counts[t] += shared.nodesForXPath("//asset-clip[audio-channel-source/@role='dialogue']").size();
                // Besides the shared document, each round parses one of its own, so parsing runs
                // at the same time as queries in other threads.
                counts[t] += XMLDocument::parse(xml).rootElement()->nodesForXPath(".//asset-clip").size();
            }
        });
    }
    for (std::thread& reader : readers) {
        reader.join();
    }
    for (std::size_t count : counts) {
        // Each round finds the 200 clips twice, once in the shared document and once in its own,
        // so 20 rounds make 20 * 400 = 8000 per thread.
        EXPECT_EQ(count, 20u * 400u);
    }
}
