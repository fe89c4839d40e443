#include "Platform/XML/XMLDocument.hpp"

#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>
#include <libxml/xpath.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <mutex>
#include <optional>

namespace vantrel {

namespace {

xmlNodePtr asNode(void* node) { return static_cast<xmlNodePtr>(node); }

const char* asChars(const xmlChar* text) { return reinterpret_cast<const char*>(text); }

void ensureInitialised() {
    // libxml2 sets up its global tables here; doing it once up front keeps parsing thread-safe.
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

// True when the NUL-terminated text equals `name`, in one pass that never reads past the text's end:
// the names a walk asks for are short, and most tests fail at the first character. A NUL in `name`
// never matches, as the text cannot hold one.
bool equalsText(const xmlChar* text, std::string_view name) {
    const char* chars = asChars(text);
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (chars[i] != name[i] || chars[i] == 0) {
            return false;
        }
    }
    return chars[name.size()] == 0;
}

// Compares a node's qualified name without building a string for it.
bool hasQualifiedName(const xmlChar* localName, const xmlNs* ns, std::string_view name) {
    if (localName == nullptr) {
        return false;
    }
    if (ns != nullptr && ns->prefix != nullptr) {
        const std::string_view prefix(asChars(ns->prefix));
        if (!name.starts_with(prefix) || name.size() == prefix.size() || name[prefix.size()] != ':') {
            return false;
        }
        name.remove_prefix(prefix.size() + 1);
    }
    return equalsText(localName, name);
}

std::string qualifiedName(const xmlChar* localName, const xmlNs* ns) {
    if (localName == nullptr) {
        return {};
    }
    if (ns == nullptr || ns->prefix == nullptr) {
        return asChars(localName);
    }
    return std::string(asChars(ns->prefix)) + ":" + asChars(localName);
}

// The first element among node and its following siblings, of this name when one is given.
xmlNodePtr elementFrom(xmlNodePtr node, std::optional<std::string_view> name) {
    for (; node != nullptr; node = node->next) {
        if (node->type == XML_ELEMENT_NODE && (!name || hasQualifiedName(node->name, node->ns, *name))) {
            return node;
        }
    }
    return nullptr;
}

// Parsing leaves every attribute value as one text node (see joinAttributeValues), so it is read
// in place.
std::string_view attributeValue(const xmlAttr* attribute) {
    const xmlNode* text = attribute->children;
    return text != nullptr && text->content != nullptr ? std::string_view(asChars(text->content)) : std::string_view();
}

// libxml2 may keep an attribute value in pieces (text around character or entity references);
// joined into one text node as the element is made, every value can be read without a copy.
void joinAttributeValues(xmlNodePtr element) {
    for (xmlAttrPtr attribute = element->properties; attribute != nullptr; attribute = attribute->next) {
        xmlNodePtr pieces = attribute->children;
        if (pieces == nullptr || (pieces->next == nullptr && pieces->type == XML_TEXT_NODE)) {
            continue;
        }
        xmlChar* joined = xmlNodeListGetString(element->doc, pieces, 1);
        xmlNodePtr text = xmlNewDocText(element->doc, joined != nullptr ? joined : BAD_CAST "");
        xmlFree(joined);
        if (text == nullptr) {
            continue;
        }
        xmlFreeNodeList(pieces);
        text->parent = reinterpret_cast<xmlNodePtr>(attribute);
        attribute->children = text;
        attribute->last = text;
    }
}

// Silence libxml2's own printing; every failure becomes an XMLError for the caller to report.
void ignoreStructuredError(void*, xmlErrorPtr) {}
void ignoreGenericError(void*, const char*, ...) {}

// libxml2 keeps its error handlers per thread, so each thread that reads a document sets them.
void silenceLibraryMessages() {
    thread_local bool silenced = false;
    if (!silenced) {
        xmlSetGenericErrorFunc(nullptr, &ignoreGenericError);
        xmlSetStructuredErrorFunc(nullptr, &ignoreStructuredError);
        silenced = true;
    }
}

std::vector<xmlNodePtr> evaluateXPath(xmlDocPtr document, xmlNodePtr context, std::string_view expression) {
    silenceLibraryMessages();
    const std::string text(expression);
    if (text.size() != std::strlen(text.c_str())) {
        throw XMLError(XMLError::Kind::badXPath, "expression holds a NUL character");
    }
    std::unique_ptr<xmlXPathContext, decltype(&xmlXPathFreeContext)> xpath(xmlXPathNewContext(document),
                                                                          &xmlXPathFreeContext);
    if (!xpath) {
        throw XMLError(XMLError::Kind::badXPath, "no memory for an XPath context");
    }
    xpath->node = context;
    xpath->error = &ignoreStructuredError;
    std::unique_ptr<xmlXPathObject, decltype(&xmlXPathFreeObject)> result(
        xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(text.c_str()), xpath.get()), &xmlXPathFreeObject);
    if (!result) {
        throw XMLError(XMLError::Kind::badXPath, "XPath expression failed: " + text);
    }
    if (result->type != XPATH_NODESET) {
        throw XMLError(XMLError::Kind::badXPath, "XPath expression does not select nodes: " + text);
    }
    std::vector<xmlNodePtr> nodes;
    const xmlNodeSet* set = result->nodesetval;
    if (set != nullptr) {
        nodes.reserve(static_cast<std::size_t>(set->nodeNr));
        for (int i = 0; i < set->nodeNr; ++i) {
            xmlNodePtr node = set->nodeTab[i];
            // Namespace nodes in a node set are copies owned by the result, not tree nodes.
            if (node != nullptr && node->type != XML_NAMESPACE_DECL) {
                nodes.push_back(node);
            }
        }
    }
    return nodes;
}

// What the SAX hooks found while parsing; reached through the parser context's _private field.
struct ParseGuard {
    int depth = 0;
    std::optional<XMLError::Kind> refusal;
    std::string refusalDetail;
};

ParseGuard& guardOf(void* context) {
    return *static_cast<ParseGuard*>(static_cast<xmlParserCtxtPtr>(context)->_private);
}

void refuse(void* context, XMLError::Kind kind, std::string detail) {
    ParseGuard& guard = guardOf(context);
    if (!guard.refusal) {
        guard.refusal = kind;
        guard.refusalDetail = std::move(detail);
    }
    xmlStopParser(static_cast<xmlParserCtxtPtr>(context));
}

// Entity declarations are refused outright: not registering them would only turn every reference
// into an undefined-entity error further on, and an entity-bearing document is never a real export.
void refuseEntityDeclaration(void* context, const xmlChar* name, int, const xmlChar*, const xmlChar*, xmlChar*) {
    refuse(context, XMLError::Kind::entityDeclared,
           std::string("entity declared: ") + (name != nullptr ? asChars(name) : "?"));
}

void refuseUnparsedEntityDeclaration(void* context, const xmlChar* name, const xmlChar*, const xmlChar*,
                                     const xmlChar*) {
    refuse(context, XMLError::Kind::entityDeclared,
           std::string("unparsed entity declared: ") + (name != nullptr ? asChars(name) : "?"));
}

void startElementWithinDepth(void* context, const xmlChar* localName, const xmlChar* prefix, const xmlChar* uri,
                             int namespaceCount, const xmlChar** namespaces, int attributeCount, int defaultedCount,
                             const xmlChar** attributes) {
    ParseGuard& guard = guardOf(context);
    if (++guard.depth > XMLDocument::kMaxElementDepth) {
        refuse(context, XMLError::Kind::tooDeep,
               "elements nested deeper than " + std::to_string(XMLDocument::kMaxElementDepth));
        return;
    }
    xmlSAX2StartElementNs(context, localName, prefix, uri, namespaceCount, namespaces, attributeCount,
                          defaultedCount, attributes);
    if (xmlNodePtr element = static_cast<xmlParserCtxtPtr>(context)->node;
        element != nullptr && element->type == XML_ELEMENT_NODE && attributeCount > 0) {
        joinAttributeValues(element);
    }
}

void endElementWithinDepth(void* context, const xmlChar* localName, const xmlChar* prefix, const xmlChar* uri) {
    --guardOf(context).depth;
    xmlSAX2EndElementNs(context, localName, prefix, uri);
}

std::string describeParserError(xmlParserCtxtPtr context) {
    const xmlError* error = xmlCtxtGetLastError(context);
    if (error == nullptr || error->message == nullptr) {
        return "parser reported no detail";
    }
    std::string message = error->message;
    while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) {
        message.pop_back();
    }
    return "line " + std::to_string(error->line) + ": " + message;
}

}  // namespace

struct XMLDocument::Impl {
    explicit Impl(xmlDocPtr parsed) : document(parsed) {}
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;
    ~Impl() {
        if (document != nullptr) {
            xmlFreeDoc(document);
        }
    }

    xmlDocPtr document;
};

XMLNode::Kind XMLNode::kind() const {
    switch (asNode(node_)->type) {
    case XML_ELEMENT_NODE: return Kind::element;
    case XML_ATTRIBUTE_NODE: return Kind::attribute;
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE: return Kind::text;
    default: return Kind::other;
    }
}

std::string XMLNode::name() const {
    xmlNodePtr node = asNode(node_);
    if (node->type == XML_ELEMENT_NODE) {
        return qualifiedName(node->name, node->ns);
    }
    if (node->type == XML_ATTRIBUTE_NODE) {
        const auto* attribute = reinterpret_cast<const xmlAttr*>(node);
        return qualifiedName(attribute->name, attribute->ns);
    }
    return {};
}

std::string XMLNode::xml() const {
    xmlNodePtr node = asNode(node_);
    std::unique_ptr<xmlBuffer, void (*)(xmlBufferPtr)> buffer(xmlBufferCreate(), xmlBufferFree);
    if (!node || !buffer || xmlNodeDump(buffer.get(), node->doc, node, 0, 0) < 0) {
        return {};
    }
    return std::string(reinterpret_cast<const char*>(xmlBufferContent(buffer.get())),
                       static_cast<std::size_t>(xmlBufferLength(buffer.get())));
}

std::string XMLNode::stringValue() const {
    xmlNodePtr node = asNode(node_);
    if (node->type == XML_ATTRIBUTE_NODE) {
        return std::string(attributeValue(reinterpret_cast<const xmlAttr*>(node)));
    }
    xmlChar* content = xmlNodeGetContent(node);
    std::string value = content != nullptr ? asChars(content) : "";
    xmlFree(content);
    return value;
}

std::optional<std::string> XMLNode::attribute(std::string_view name) const {
    if (const auto value = attributeView(name)) {
        return std::string(*value);
    }
    return std::nullopt;
}

std::optional<std::string_view> XMLNode::attributeView(std::string_view name) const {
    xmlNodePtr node = asNode(node_);
    if (node->type != XML_ELEMENT_NODE) {
        return std::nullopt;
    }
    for (const xmlAttr* attribute = node->properties; attribute != nullptr; attribute = attribute->next) {
        if (hasQualifiedName(attribute->name, attribute->ns, name)) {
            return attributeValue(attribute);
        }
    }
    return std::nullopt;
}

std::string_view XMLNode::localName() const {
    xmlNodePtr node = asNode(node_);
    if ((node->type == XML_ELEMENT_NODE || node->type == XML_ATTRIBUTE_NODE) && node->name != nullptr) {
        return asChars(node->name);
    }
    return {};
}

bool XMLNode::hasName(std::string_view name) const {
    xmlNodePtr node = asNode(node_);
    if (node->type == XML_ELEMENT_NODE) {
        return hasQualifiedName(node->name, node->ns, name);
    }
    if (node->type == XML_ATTRIBUTE_NODE) {
        const auto* attribute = reinterpret_cast<const xmlAttr*>(node);
        return hasQualifiedName(attribute->name, attribute->ns, name);
    }
    return false;
}

XMLNode::ElementRange XMLNode::elements() const {
    xmlNodePtr node = asNode(node_);
    return ElementRange(node->type == XML_ELEMENT_NODE ? node->children : nullptr, std::nullopt);
}

XMLNode::ElementRange XMLNode::elements(std::string_view name) const {
    xmlNodePtr node = asNode(node_);
    return ElementRange(node->type == XML_ELEMENT_NODE ? node->children : nullptr, name);
}

std::vector<XMLNode> XMLNode::childElements() const {
    const ElementRange range = elements();
    return {range.begin(), range.end()};
}

std::vector<XMLNode> XMLNode::childElements(std::string_view name) const {
    const ElementRange range = elements(name);
    return {range.begin(), range.end()};
}

XMLNode::ElementRange::iterator XMLNode::ElementRange::begin() const {
    return iterator(elementFrom(asNode(firstChild_), name_), name_);
}

XMLNode::ElementRange::iterator& XMLNode::ElementRange::iterator::operator++() {
    node_ = elementFrom(asNode(node_)->next, name_);
    return *this;
}

XMLNode::ElementRange XMLNode::elementsFromHere(std::string_view name) const {
    xmlNodePtr node = asNode(node_);
    return ElementRange(node->type == XML_ELEMENT_NODE ? node : nullptr, name);
}

std::optional<XMLNode> XMLNode::firstChildElement(std::string_view name) const {
    const ElementRange range = elements(name);
    if (range.empty()) {
        return std::nullopt;
    }
    return *range.begin();
}

std::optional<XMLNode> XMLNode::parentElement() const {
    xmlNodePtr parent = asNode(node_)->parent;
    if (parent == nullptr || parent->type != XML_ELEMENT_NODE) {
        return std::nullopt;
    }
    return XMLNode(parent);
}

std::vector<XMLNode> XMLNode::nodesForXPath(std::string_view expression) const {
    xmlNodePtr node = asNode(node_);
    std::vector<XMLNode> result;
    for (xmlNodePtr found : evaluateXPath(node->doc, node, expression)) {
        result.push_back(XMLNode(found));
    }
    return result;
}

XMLDocument::XMLDocument(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
XMLDocument::XMLDocument(XMLDocument&&) noexcept = default;
XMLDocument& XMLDocument::operator=(XMLDocument&&) noexcept = default;
XMLDocument::~XMLDocument() = default;

namespace {

// Hands the parser the next piece of the bytes left in the string_view `context`.
int readPiece(void* context, char* buffer, int length) {
    auto& rest = *static_cast<std::string_view*>(context);
    const std::size_t count = std::min(rest.size(), static_cast<std::size_t>(std::max(length, 0)));
    std::memcpy(buffer, rest.data(), count);
    rest.remove_prefix(count);
    return static_cast<int>(count);
}

// Why reading the input failed, when it did; this comes before anything the parser made of the
// pieces it got.
struct ReadFailure {
    std::optional<XMLError::Kind> kind;
    std::string detail;
};

// An open file read in pieces, counting what it hands out against the size limit: a file that
// grows past it while it is read fails like one that was too large from the start.
struct FilePieces {
    std::string name;  // the path, for messages
    int descriptor = -1;
    std::size_t limit = 0;
    std::size_t read = 0;
    ReadFailure failure;

    ~FilePieces() {
        if (descriptor >= 0) {
            ::close(descriptor);
        }
    }
};

int readFilePiece(void* context, char* buffer, int length) {
    auto& file = *static_cast<FilePieces*>(context);
    for (;;) {
        const ssize_t count = ::read(file.descriptor, buffer, static_cast<std::size_t>(std::max(length, 0)));
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            file.failure = {XMLError::Kind::unreadable, file.name + ": " + std::strerror(errno)};
            return -1;
        }
        file.read += static_cast<std::size_t>(count);
        if (file.read > file.limit) {
            file.failure = {XMLError::Kind::tooLarge, file.name + ": more than " + std::to_string(file.limit) + " bytes"};
            return -1;
        }
        return static_cast<int>(count);
    }
}

using DocumentPointer = std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)>;

// Throws the reading's own failure, when there was one.
void throwIfReadFailed(const ReadFailure* failure) {
    if (failure != nullptr && failure->kind) {
        throw XMLError(*failure->kind, failure->detail);
    }
}

// Parses what `read` hands out from `source`, piece by piece; `failure` (when given) is where
// `read` records why it stopped.
DocumentPointer parseFrom(xmlInputReadCallback read, void* source, const ReadFailure* failure) {
    ensureInitialised();
    silenceLibraryMessages();
    // A context made over the reader (rather than xmlCtxtReadIO, which resets the context's
    // settings) lets the parse skip the ID table; see below.
    std::unique_ptr<xmlParserCtxt, decltype(&xmlFreeParserCtxt)> context(
        xmlCreateIOParserCtxt(nullptr, nullptr, read, nullptr, source, XML_CHAR_ENCODING_NONE), &xmlFreeParserCtxt);
    if (!context || context->sax == nullptr) {
        throwIfReadFailed(failure);
        throw XMLError(XMLError::Kind::malformed, "no memory for a parser");
    }
    ParseGuard guard;
    context->_private = &guard;
    context->sax->entityDecl = &refuseEntityDeclaration;
    context->sax->unparsedEntityDecl = &refuseUnparsedEntityDeclaration;
    context->sax->startElementNs = &startElementWithinDepth;
    context->sax->endElementNs = &endElementWithinDepth;

    // No entity substitution, no DTD loading, no network: only what the bytes themselves say.
    // Short texts (most attribute values) are kept inside their nodes instead of in allocations of
    // their own; libxml2 then forbids changing those nodes, and nothing here changes a parsed tree
    // apart from joinAttributeValues, which replaces whole nodes.
    const int options =
        XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOCDATA | XML_PARSE_COMPACT;
    xmlCtxtUseOptions(context.get(), options);
    // Nothing here finds elements by ID; checking every attribute of a document that declares a
    // document type for being one costs a twelfth of the whole parse.
    context->loadsubset |= XML_SKIP_IDS;
    xmlParseDocument(context.get());
    DocumentPointer document(context->myDoc, &xmlFreeDoc);
    context->myDoc = nullptr;
    throwIfReadFailed(failure);
    if (guard.refusal) {
        throw XMLError(*guard.refusal, guard.refusalDetail);
    }
    if (document == nullptr || !context->wellFormed) {
        throw XMLError(XMLError::Kind::malformed, describeParserError(context.get()));
    }
    return document;
}

}  // namespace

XMLDocument XMLDocument::parse(std::string_view data, std::size_t maxSizeBytes) {
    const std::size_t limit = std::min<std::size_t>(maxSizeBytes, INT_MAX);
    if (data.size() > limit) {
        throw XMLError(XMLError::Kind::tooLarge,
                       std::to_string(data.size()) + " bytes, limit " + std::to_string(limit));
    }
    if (data.empty()) {
        throw XMLError(XMLError::Kind::malformed, "line 1: the document is empty");
    }
    // The parser reads the bytes in pieces as it goes: a context over memory would first copy the
    // whole document.
    std::string_view unread = data;  // outlives the parse, which reads from it
    return XMLDocument(std::make_unique<Impl>(parseFrom(&readPiece, &unread, nullptr).release()));
}

XMLDocument XMLDocument::parseFile(const std::filesystem::path& path, std::size_t maxSizeBytes) {
    FilePieces file;
    file.name = path.string();
    file.limit = std::min<std::size_t>(maxSizeBytes, INT_MAX);
    file.descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat status {};
    if (file.descriptor < 0 || ::fstat(file.descriptor, &status) != 0) {
        throw XMLError(XMLError::Kind::unreadable, path.string() + ": " + std::strerror(errno));
    }
    if (S_ISDIR(status.st_mode)) {
        throw XMLError(XMLError::Kind::unreadable, path.string() + ": " + std::strerror(EISDIR));
    }
    if (S_ISREG(status.st_mode) && static_cast<std::uintmax_t>(status.st_size) > file.limit) {
        throw XMLError(XMLError::Kind::tooLarge,
                       std::to_string(status.st_size) + " bytes, limit " + std::to_string(file.limit));
    }
    auto document = parseFrom(&readFilePiece, &file, &file.failure);
    return XMLDocument(std::make_unique<Impl>(document.release()));
}

std::optional<XMLNode> XMLDocument::rootElement() const {
    xmlNodePtr root = xmlDocGetRootElement(impl_->document);
    if (root == nullptr) {
        return std::nullopt;
    }
    return XMLNode(root);
}

std::vector<XMLNode> XMLDocument::nodesForXPath(std::string_view expression) const {
    std::vector<XMLNode> result;
    for (xmlNodePtr found : evaluateXPath(impl_->document, reinterpret_cast<xmlNodePtr>(impl_->document), expression)) {
        result.push_back(XMLNode(found));
    }
    return result;
}

}  // namespace vantrel
