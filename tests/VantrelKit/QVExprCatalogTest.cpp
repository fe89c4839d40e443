/*
 * Keeps the expression catalogue in step with the expression compiler and with the documents made
 * from it. A call is built from each catalogued signature and compiled, then the two sets of names
 * are compared, so an entry missing on either side fails. The remaining tests look for the same
 * entries in the generated Markdown and for the reference documents in the kit's bundle.
 */
#include "VantrelKit/QVExprCatalog.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

#include "VantrelKit/QVKitResources.hpp"
#include "VantrelKit/QVLinkExpr.hpp"

namespace vantrel {
namespace {

// A call of the function as its signature writes it, every argument a number.
std::string callFromSignature(const std::string& signature) {
    // The name is kept up to and including its opening parenthesis, and the arguments are counted
    // as commas plus one. A signature with two commas ends in (1, 1, 1).
    std::string call = signature.substr(0, signature.find('(') + 1);
    const auto arguments = std::count(signature.begin(), signature.end(), ',') + 1;
    for (long i = 0; i < arguments; ++i) call += i == 0 ? "1" : ", 1";
    return call + ")";
}

TEST(QVExprCatalog, ListsExactlyTheFunctionsTheLanguageCompilesWithTheirArgumentCounts) {
    std::set<std::string> catalogued;
    for (const auto& function : QVExprCatalogFunctions()) {
        catalogued.insert(function.name);
        std::string error;
        // Plain numbers are enough even for a function that needs points, because compiling checks
        // the number of arguments and leaves component counts to evaluation.
        EXPECT_TRUE(QVLinkExpr::compile(callFromSignature(function.signature), {}, &error))
            << function.signature << ": " << error;
    }
    const auto known = QVLinkExpr::functionNames();
    EXPECT_EQ(catalogued, std::set<std::string>(known.begin(), known.end()));
}

TEST(QVExprCatalog, MarkdownNamesLinksVariablesAndEverySignature) {
    const std::string markdown = QVExprCatalogMarkdown();
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(markdown.rfind("# Expression reference\n", 0), 0u);
    EXPECT_NE(markdown.find("`${Effect Name.Lane}`"), std::string::npos);
    EXPECT_NE(markdown.find("- `pi`:"), std::string::npos);
    for (const auto& function : QVExprCatalogFunctions()) {
        EXPECT_NE(markdown.find(std::string("- `") + function.signature + "`: " + function.summary + "\n"),
                  std::string::npos)
            << function.signature;
    }
}

TEST(QVKitResources, TheKitBundleHoldsTheSharedReferenceDocuments) {
    const auto bundle = QVKitBundle();
    ASSERT_TRUE(bundle);
    // The ids plug-ins register from the kit's bundle: the timeline documents, "visibility" and the
    // audio topics; each file names its id in its front matter.
    for (const char* id : {"timeline-basics", "basic-vs-advanced", "easing", "modulation", "animated-properties",
                           "multi-component-properties", "value-editing", "motion-blur", "snap-guides",
                           "constants-panel", "inspector-controls", "mini-viewer", "clip-space-and-wrapping", "guides",
                           "shortcuts", "presets", "lane-filter", "expressions", "visibility", "audio-pallix",
                           "audio-shader-directive"}) {
        // A missing file leaves the text empty, which fails the prefix test below and reports the
        // id.
        std::ifstream file(*bundle / "AIKnowledge" / (std::string(id) + ".md"));
        std::stringstream text;
        text << file.rdbuf();
        EXPECT_EQ(text.str().rfind(std::string("---\nid: ") + id + "\nsummary: ", 0), 0u) << id;
    }
}

}  // namespace
}  // namespace vantrel
