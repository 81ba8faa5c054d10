// The framework's XML DOM over libxml2: documents loaded from and saved to file items, and the
// node operations the configuration program uses.
#pragma once

#include <QString>

#include <memory>
#include <vector>

struct _xmlNode;
struct _xmlDoc;

namespace lwfw {

class FolderItem;
class XmlDocument;

// A handle to a node of a document; it owns nothing and stays valid while its document lives.
// A default-constructed handle is null; every operation on it throws NilObjectError.
class XmlNode {
  public:
    XmlNode() = default;

    bool IsNull() const { return node_ == nullptr; }
    explicit operator bool() const { return node_ != nullptr; }
    bool operator==(const XmlNode& other) const { return node_ == other.node_; }

    // An element's qualified name; "#text", "#cdata-section", "#comment" for those nodes.
    QString Name() const;
    // The text of a text or CDATA node; the empty text for every other node (an element, a
    // comment, a processing instruction).
    QString Value() const;

    // Every child node, elements and text alike, in document order. Visiting the children by
    // index in order takes linear time: the document remembers where the last lookup ended.
    int ChildCount() const;
    XmlNode FirstChild() const;      // null when there is none
    XmlNode Child(int index) const;  // throws XmlError when out of range
    // Appends `child` (moved from wherever it stood) as this element's last child and gives it;
    // text nodes side by side stay separate nodes. Throws XmlError when this is no element, or
    // the child is of another document, the document itself or an ancestor.
    XmlNode AppendChild(const XmlNode& child) const;

  private:
    friend class XmlDocument;
    explicit XmlNode(_xmlNode* node) : node_(node) {}
    _xmlNode* Checked() const;

    _xmlNode* node_ = nullptr;
};

class XmlDocument {
  public:
    // A new, empty document.
    XmlDocument();
    ~XmlDocument();
    XmlDocument(const XmlDocument&) = delete;
    XmlDocument& operator=(const XmlDocument&) = delete;

    // Replaces the content by the document read from `item`. Only the file's bytes are read:
    // no DTD or external entity, no network; a document that declares an entity or refers to
    // one is refused. Throws FileError or XmlError (with line and column), and std::bad_alloc
    // when libxml2 runs out of memory; the document is unchanged then.
    void LoadFromFile(const FolderItem& item);
    // Writes `<?xml version="1.0" encoding="UTF-8"?>` and the nodes, unindented, replacing the
    // file safely. Throws NilObjectError without a document element, FileError when writing fails.
    void SaveToFile(const FolderItem& item) const;

    XmlNode DocumentElement() const;  // null when there is none
    // New nodes of this document, standing nowhere until appended.
    XmlNode CreateElement(const QString& name);
    // Throws XmlError when the text holds a character that XML 1.0 cannot carry (a control
    // other than tab, LF and CR, U+FFFE, U+FFFF, a lone surrogate).
    XmlNode CreateTextNode(const QString& text);
    // Appends an element as the document element and gives it. Throws XmlError when there
    // already is one or `child` is no element of this document.
    XmlNode AppendChild(const XmlNode& child);

  private:
    friend class XmlNode;
    struct ChildCache;
    // The cache of the document that holds `node`; null for a node of no XmlDocument.
    static ChildCache* CacheOf(const _xmlNode* node);
    void FreeUnplacedNodes();

    _xmlDoc* doc_ = nullptr;
    // Child counts and lookup positions; dropped whenever a node moves.
    std::unique_ptr<ChildCache> cache_;
    // Created nodes; those still without a parent when the document goes are freed with it.
    std::vector<_xmlNode*> created_;
};

}  // namespace lwfw
