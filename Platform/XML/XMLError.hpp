#pragma once

#include <stdexcept>
#include <string>

namespace vantrel {

// A document that cannot be read, or an XPath query that cannot run. what() is a sentence for the
// user; detail() carries the parser's own message and position, for the log only.
class XMLError : public std::runtime_error {
public:
    enum class Kind {
        malformed,       // not well-formed XML (includes empty data)
        tooLarge,        // more bytes than the caller allows
        tooDeep,         // elements nested deeper than XMLDocument::kMaxElementDepth
        entityDeclared,  // the document declares entities, which are never expanded
        badXPath,        // the query does not compile or does not select nodes
        unreadable,      // the file cannot be opened or read
    };

    XMLError(Kind kind, std::string detail);

    Kind kind() const { return kind_; }
    const std::string& detail() const { return detail_; }

private:
    Kind kind_;
    std::string detail_;
};

}  // namespace vantrel
