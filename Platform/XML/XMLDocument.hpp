#pragma once

#include "Platform/XML/XMLError.hpp"

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

// One node of an XMLDocument: an element, an attribute (as XPath selects them), a text node or
// anything else. A node is a light handle: it refers into its document, which must outlive it.
// Reading a document never changes it, so any number of threads may read the same document and
// its nodes at once.
class XMLNode {
public:
    enum class Kind { element, attribute, text, other };

    Kind kind() const;
    bool isElement() const { return kind() == Kind::element; }

    // The qualified name ("prefix:local" when the node has a namespace prefix) of an element or
    // attribute; empty for other nodes.
    std::string name() const;

    // An attribute's value, or the text of an element and all its descendants in document order.
    std::string stringValue() const;

    // The node written as XML text, with its descendants: what the document holds from its start
    // tag to its end tag (entities and characters escaped as XML needs them).
    std::string xml() const;

    // The name of an element or attribute without its namespace prefix, read in place; it lives as
    // long as the document. Empty for other nodes.
    std::string_view localName() const;
    // True for an element or attribute with this qualified name; compares without building the name.
    bool hasName(std::string_view name) const;

    // The value of the element's attribute with this qualified name; nothing when the element has
    // no such attribute or the node is not an element.
    std::optional<std::string> attribute(std::string_view name) const;
    // The same value read in place, without a copy; it lives as long as the document.
    std::optional<std::string_view> attributeView(std::string_view name) const;

    class ElementRange;
    // The element's child elements, in document order; only those with this qualified name in the
    // second form. Text, comments and other nodes are never returned. Empty for non-elements.
    // `elements` walks them in place; `childElements` collects them into a list.
    ElementRange elements() const;
    ElementRange elements(std::string_view name) const;
    std::vector<XMLNode> childElements() const;
    std::vector<XMLNode> childElements(std::string_view name) const;
    // The first child element with this name, or nothing.
    std::optional<XMLNode> firstChildElement(std::string_view name) const;
    // This element and the elements after it under the same parent, only those with this name: a
    // reader that has found the first such child goes on from there without scanning the rest again.
    ElementRange elementsFromHere(std::string_view name) const;

    // The element that holds this node (an attribute's owner element); nothing at the root, whose
    // parent is the document itself.
    std::optional<XMLNode> parentElement() const;

    // The nodes that an XPath 1.0 expression selects with this node as context, in document order.
    // Throws XMLError(badXPath) when the expression does not compile or does not yield a node set.
    std::vector<XMLNode> nodesForXPath(std::string_view expression) const;

    // True when both handles refer to the same node.
    bool operator==(const XMLNode& other) const { return node_ == other.node_; }

private:
    friend class XMLDocument;
    explicit XMLNode(void* node) : node_(node) {}

    void* node_;
};

// A forward range over child elements (all of them, or those of one name) that allocates nothing.
// Like a node, it and its iterators refer into the document, which must outlive them; so must the
// name they filter by.
class XMLNode::ElementRange {
public:
    class iterator {
    public:
        using value_type = XMLNode;
        using difference_type = std::ptrdiff_t;

        iterator() = default;
        XMLNode operator*() const { return XMLNode(node_); }
        iterator& operator++();
        iterator operator++(int) {
            iterator before = *this;
            ++*this;
            return before;
        }
        bool operator==(const iterator& other) const { return node_ == other.node_; }

    private:
        friend class ElementRange;
        iterator(void* node, std::optional<std::string_view> name) : node_(node), name_(name) {}

        void* node_ = nullptr;
        std::optional<std::string_view> name_;
    };

    // A range of no elements.
    ElementRange() = default;

    iterator begin() const;
    iterator end() const { return {}; }
    bool empty() const { return begin() == end(); }

private:
    friend class XMLNode;
    ElementRange(void* firstChild, std::optional<std::string_view> name) : firstChild_(firstChild), name_(name) {}

    void* firstChild_ = nullptr;
    std::optional<std::string_view> name_;
};

// A parsed XML document, in place of the platform's XML document class.
//
// Parsing is safe for outside data: entities are never expanded (a document that declares any is
// refused), no DTD or other resource is loaded, nothing touches the network, and size and nesting
// are bounded. Move-only; the nodes handed out stay valid while the document lives.
class XMLDocument {
public:
    // Large enough for any real project export, small enough that a hostile drop cannot exhaust memory.
    static constexpr std::size_t kDefaultMaxSizeBytes = 256u * 1024u * 1024u;
    // Real documents nest a few dozen levels; this keeps every recursive reader's stack bounded.
    static constexpr int kMaxElementDepth = 250;

    // Parses UTF-8 (or self-declared encoding) XML data. Throws XMLError: tooLarge when the data
    // exceeds maxSizeBytes, tooDeep, entityDeclared, or malformed (including empty data).
    static XMLDocument parse(std::string_view data, std::size_t maxSizeBytes = kDefaultMaxSizeBytes);
    // Parses the file at `path` as parse() parses bytes, reading it in pieces as the parse goes
    // rather than whole first. Throws XMLError as parse() does, and unreadable when the file
    // cannot be opened or read (a directory, a missing file, a read error).
    static XMLDocument parseFile(const std::filesystem::path& path, std::size_t maxSizeBytes = kDefaultMaxSizeBytes);

    XMLDocument(XMLDocument&&) noexcept;
    XMLDocument& operator=(XMLDocument&&) noexcept;
    ~XMLDocument();

    // The root element; nothing only for a document that has none.
    std::optional<XMLNode> rootElement() const;

    // An XPath 1.0 query with the document node as context; as XMLNode::nodesForXPath.
    std::vector<XMLNode> nodesForXPath(std::string_view expression) const;

private:
    struct Impl;
    explicit XMLDocument(std::unique_ptr<Impl> impl);

    std::unique_ptr<Impl> impl_;
};

}  // namespace vantrel
