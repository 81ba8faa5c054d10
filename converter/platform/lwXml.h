// The converter's XML layer over libxml2: a profile document parsed from bytes (no node
// auto-creation) and an inventory document built in memory (children created on demand).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

struct _xmlNode;
struct _xmlDoc;

namespace lwxml {

// Every failure of the layer: parse errors, missing nodes, the text-reading rule.
class XmlError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class XmlDocument;

// A handle to a node of a document. It owns nothing and stays valid while its document lives.
// A default-constructed handle is "none".
class XmlNode {
  public:
    XmlNode() = default;
    explicit XmlNode(_xmlNode* node) : node_(node) {}

    explicit operator bool() const { return node_ != nullptr; }
    bool operator==(const XmlNode& other) const { return node_ == other.node_; }

    bool IsElement() const;
    // Tag name of an element; "#text", "#cdata-section", "#comment" for the others.
    std::string NodeName() const;

    // The text of the only text or CDATA child; empty when there is no child at all. Anything
    // else throws XmlError("Element does not contain a single text node").
    std::string Text() const;
    // Text() without a copy, valid while the node stays as it is; none where Text() throws.
    std::optional<std::string_view> TextView() const;
    // Replaces the children by one text node (none when `text` is empty).
    void SetText(std::string_view text);
    // Text() as a value: no value (nullopt) when the text is empty. Throws where Text() throws.
    std::optional<std::string> Value() const;

    XmlNode NextSibling() const;
    XmlNode Parent() const;

    // The child list: every child node, elements and text alike, in document order.
    int ChildCount() const;
    XmlNode Child(int index) const;  // throws XmlError when out of range
    XmlNode FirstChild() const;
    // The first child element named exactly `name`. In a profile document a missing child
    // throws XmlError("Node \"name\" not found"); in an inventory document it is appended as
    // a new empty element, last.
    XmlNode ChildByName(std::string_view name) const;
    // Appends a new empty element, last, and gives it.
    XmlNode AddChild(std::string_view name) const;

  private:
    _xmlNode* node_ = nullptr;
};

class XmlDocument {
  public:
    ~XmlDocument();
    XmlDocument(const XmlDocument&) = delete;
    XmlDocument& operator=(const XmlDocument&) = delete;

    // Parses a whole document from its bytes; the declared encoding decides the decoding (no
    // declaration: UTF-8). Whitespace-only text nodes are dropped; every other text stays as
    // written, blanks included. Nothing but these bytes is
    // read: no DTD or external entity, no network. A document that declares an entity or keeps
    // an entity reference (a parameter-entity one in its doctype too) is refused. Throws XmlError
    // with the parser's message, line and column, and std::bad_alloc when libxml2 ran out of
    // memory. The result has node auto-creation off.
    static std::unique_ptr<XmlDocument> Parse(std::string_view bytes);

    // Decides, as each element at `depth` (the root is 1) ends, whether the tree keeps its
    // content. One it refuses stays as an empty element where it stood and its children are
    // freed at once, so the parts of a large document that nobody reads never pile up, while
    // every node around it stays as it would be without the filter (an element whose content
    // holds an ID attribute is kept whole). An element for which `keep` throws is kept.
    struct ElementFilter {
        int depth = 0;
        std::function<bool(const XmlNode& element)> keep;
    };
    static std::unique_ptr<XmlDocument> Parse(std::string_view bytes, const ElementFilter& filter);

    // The libxml2 options every parse uses, for measurements against the plain parser.
    static int ParserOptions();

    // A new, empty document (version "1.0", encoding "UTF-8") with node auto-creation on.
    static std::unique_ptr<XmlDocument> Create();

    bool NodeAutoCreate() const { return autoCreate_; }
    void SetNodeAutoCreate(bool on) { autoCreate_ = on; }

    // None when the document has no root yet.
    XmlNode DocumentElement() const;
    // Adds the root element; throws XmlError when there already is one.
    XmlNode AddRoot(std::string_view name);

    // The whole document: `<?xml version="1.0" encoding="UTF-8"?>`, then the elements without
    // indentation or whitespace between them.
    std::string SaveToString() const;

    // Keeps walks by position and lookups by name linear over a whole document; the layer's own.
    struct Cache;
    static Cache* CacheOf(const _xmlNode* node);

  private:
    explicit XmlDocument(_xmlDoc* doc, bool autoCreate);
    _xmlDoc* doc_;
    bool autoCreate_;
    std::unique_ptr<Cache> cache_;
};

}  // namespace lwxml
