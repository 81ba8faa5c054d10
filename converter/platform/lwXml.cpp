#include "platform/lwXml.h"

#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>

namespace lwxml {

namespace {

const char* const kNotSingleText = "Element does not contain a single text node";

std::string ToString(const xmlChar* s) {
    return s ? std::string(reinterpret_cast<const char*>(s)) : std::string();
}

const xmlChar* Xc(const std::string& s) {
    return reinterpret_cast<const xmlChar*>(s.c_str());
}

// What one parse collects: the first error decides the message.
struct ParseState {
    xmlParserCtxtPtr ctxt = nullptr;
    std::string firstError;
    bool failed = false;
    bool keptEntityReference = false;
    const XmlDocument::ElementFilter* filter = nullptr;

    void Fail(std::string message, int line, int column) {
        if (failed)
            return;
        failed = true;
        // libxml2's messages may span lines ("...encoding !\nBytes: ..."); keep one line.
        for (char& c : message)
            if (c == '\n' || c == '\r')
                c = ' ';
        while (!message.empty() && message.back() == ' ')
            message.pop_back();
        if (line <= 0 && ctxt && ctxt->input) {
            line = ctxt->input->line;
            column = ctxt->input->col;
        }
        firstError =
            message + " (line " + std::to_string(line) + ", column " + std::to_string(column) + ")";
    }

    void FailHere(const std::string& message) {
        int line = 0, column = 0;
        if (ctxt && ctxt->input) {
            line = ctxt->input->line;
            column = ctxt->input->col;
        }
        Fail(message, line, column);
    }
};

// libxml2 reports an undeclared parameter entity as a warning when the document has an external
// subset (its declaration could be there) and as an error otherwise; either way it stays a
// reference that was not expanded.
bool IsParameterEntityReference(const xmlError* error) {
    return (error->code == XML_WAR_UNDECLARED_ENTITY || error->code == XML_ERR_UNDECLARED_ENTITY) &&
           error->message && std::string_view(error->message).starts_with("PEReference:") &&
           error->str1;
}

void Collect(ParseState* state, const xmlError* error) {
    if (!state || !error || error->level == XML_ERR_NONE)
        return;
    if (IsParameterEntityReference(error)) {
        state->Fail("The document keeps the parameter-entity reference \"%" +
                        ToString(BAD_CAST error->str1) +
                        ";\" that was not expanded; entities are not allowed",
                    error->line, error->int2);
        return;
    }
    if (error->level == XML_ERR_WARNING)
        return;
    // For parser errors int2 holds the column.
    state->Fail(error->message ? error->message : "XML parse error", error->line, error->int2);
}

ParseState* StateOf(void* ctx) {
    auto ctxt = static_cast<xmlParserCtxtPtr>(ctx);
    return ctxt ? static_cast<ParseState*>(ctxt->_private) : nullptr;
}

void OnContextError(void* userData, xmlErrorPtr error) {
    Collect(StateOf(userData), error);
}

void OnThreadError(void* state, xmlErrorPtr error) {
    Collect(static_cast<ParseState*>(state), error);
}

// Entities are refused the moment they are declared, before anything could expand them.
void RefuseEntity(void* ctx, const xmlChar* name) {
    auto ctxt = static_cast<xmlParserCtxtPtr>(ctx);
    if (ParseState* state = StateOf(ctx))
        state->FailHere("The document declares the entity \"" + ToString(name) +
                        "\"; entities are not allowed");
    xmlStopParser(ctxt);
}

void OnEntityDecl(void* ctx, const xmlChar* name, int, const xmlChar*, const xmlChar*, xmlChar*) {
    RefuseEntity(ctx, name);
}

void OnUnparsedEntityDecl(void* ctx, const xmlChar* name, const xmlChar*, const xmlChar*,
                          const xmlChar*) {
    RefuseEntity(ctx, name);
}

// Nothing outside the given bytes is ever read.
void OnExternalSubset(void*, const xmlChar*, const xmlChar*, const xmlChar*) {}

xmlParserInputPtr OnResolveEntity(void* ctx, const xmlChar*, const xmlChar* systemId) {
    auto ctxt = static_cast<xmlParserCtxtPtr>(ctx);
    if (ParseState* state = StateOf(ctx))
        state->FailHere("The document refers to the external resource \"" + ToString(systemId) +
                        "\"; external resources are not read");
    xmlStopParser(ctxt);
    return nullptr;
}

// Errors raised outside the context (the encoding layer) go to the thread's handler; catch
// them for the duration of one parse and give the previous handler back afterwards.
class ThreadErrorScope {
  public:
    explicit ThreadErrorScope(ParseState* state)
        : previous_(xmlStructuredError), previousContext_(xmlStructuredErrorContext) {
        xmlSetStructuredErrorFunc(state, OnThreadError);
    }
    ~ThreadErrorScope() { xmlSetStructuredErrorFunc(previousContext_, previous_); }
    ThreadErrorScope(const ThreadErrorScope&) = delete;
    ThreadErrorScope& operator=(const ThreadErrorScope&) = delete;

  private:
    xmlStructuredErrorFunc previous_;
    void* previousContext_;
};

// Hands the parser the caller's bytes a chunk at a time.
struct MemoryReader {
    const char* next;
    std::size_t left;

    static int Read(void* context, char* buffer, int size) {
        auto* self = static_cast<MemoryReader*>(context);
        const std::size_t n = std::min(self->left, static_cast<std::size_t>(size));
        std::memcpy(buffer, self->next, n);
        self->next += n;
        self->left -= n;
        return static_cast<int>(n);
    }
};

struct ContextDeleter {
    void operator()(xmlParserCtxtPtr ctxt) const { xmlFreeParserCtxt(ctxt); }
};
struct DocDeleter {
    void operator()(xmlDocPtr doc) const { xmlFreeDoc(doc); }
};

bool IsWhitespaceOnly(const xmlChar* s) {
    if (!s)
        return true;
    for (; *s; ++s)
        if (*s != ' ' && *s != '\t' && *s != '\n' && *s != '\r')
            return false;
    return true;
}

// Drops the whitespace-only text nodes among an element's children; gives false when one of
// them is an entity reference that survived.
bool TidyChildren(xmlNodePtr node) {
    for (xmlNodePtr child = node->children; child;) {
        xmlNodePtr next = child->next;
        if (child->type == XML_ENTITY_REF_NODE)
            return false;
        if (child->type == XML_TEXT_NODE && IsWhitespaceOnly(child->content)) {
            xmlUnlinkNode(child);
            xmlFreeNode(child);
        }
        child = next;
    }
    return true;
}

// Each element is tidied as it ends, while its children are still in the processor's cache;
// nothing is added to an element after its end.
void OnEndElement(void* ctx, const xmlChar* localName, const xmlChar* prefix, const xmlChar* uri) {
    auto ctxt = static_cast<xmlParserCtxtPtr>(ctx);
    ParseState* state = StateOf(ctx);
    xmlNodePtr ended = ctxt->node;
    if (state && ended && !TidyChildren(ended))
        state->keptEntityReference = true;
    const bool filtered = state && state->filter && ended && ctxt->nodeNr == state->filter->depth;
    xmlSAX2EndElementNs(ctx, localName, prefix, uri);
    if (!filtered || state->failed)
        return;
    bool keep = true;
    try {
        keep = state->filter->keep(XmlNode(ended));
    } catch (...) {
        // Nothing may unwind through the parser; an element the filter cannot judge stays.
    }
    if (!keep) {
        // The parser is done with the element: it only appends to the parent from here on.
        xmlUnlinkNode(ended);
        xmlFreeNode(ended);
        // The parent's last child may be a text node again, and what the parser remembers of
        // the last text it built belongs to the freed element: text that follows must be
        // joined on as new, never written at that remembered length.
        ctxt->nodelen = 0;
        ctxt->nodemem = 0;
    }
}

bool DeclaresEntities(xmlDocPtr doc) {
    for (xmlDtdPtr dtd : {doc->intSubset, doc->extSubset}) {
        if (!dtd)
            continue;
        for (xmlNodePtr n = dtd->children; n; n = n->next)
            if (n->type == XML_ENTITY_DECL)
                return true;
    }
    return false;
}

void RemoveChildren(xmlNodePtr node) {
    while (xmlNodePtr child = node->children) {
        xmlUnlinkNode(child);
        xmlFreeNode(child);
    }
}

xmlNodePtr Require(_xmlNode* node) {
    if (!node)
        throw XmlError("Operation on a nil XML node");
    return node;
}

}  // namespace

bool XmlNode::IsElement() const {
    return node_ && node_->type == XML_ELEMENT_NODE;
}

std::string XmlNode::NodeName() const {
    xmlNodePtr n = Require(node_);
    switch (n->type) {
        case XML_ELEMENT_NODE:
            if (n->ns && n->ns->prefix)
                return ToString(n->ns->prefix) + ":" + ToString(n->name);
            return ToString(n->name);
        case XML_TEXT_NODE:
            return "#text";
        case XML_CDATA_SECTION_NODE:
            return "#cdata-section";
        case XML_COMMENT_NODE:
            return "#comment";
        case XML_DOCUMENT_NODE:
            return "#document";
        default:
            return ToString(n->name);
    }
}

std::optional<std::string_view> XmlNode::TextView() const {
    const auto view = [](const xmlChar* s) {
        return s ? std::string_view(reinterpret_cast<const char*>(s)) : std::string_view();
    };
    xmlNodePtr n = Require(node_);
    if (n->type != XML_ELEMENT_NODE)
        return view(n->content);
    xmlNodePtr child = n->children;
    if (!child)
        return std::string_view();
    if (child->next || (child->type != XML_TEXT_NODE && child->type != XML_CDATA_SECTION_NODE))
        return std::nullopt;
    return view(child->content);
}

std::string XmlNode::Text() const {
    const std::optional<std::string_view> text = TextView();
    if (!text)
        throw XmlError(kNotSingleText);
    return std::string(*text);
}

struct XmlDocument::Cache {
    struct Cursor {
        int index = 0;
        xmlNodePtr node = nullptr;
    };
    // Where the last walk by position over each long child list ended, so that reading a list
    // child by child from 0 stays linear even while its items' own children are read too.
    std::unordered_map<xmlNodePtr, Cursor> cursors;
    std::unordered_map<xmlNodePtr, int> counts;
    // First child element of each name, for parents with many children (Program0, Program1,
    // ... are each looked up by name as they are written).
    std::unordered_map<xmlNodePtr, std::unordered_map<std::string, xmlNodePtr>> byName;

    void ChildrenChanged(xmlNodePtr parent, bool elementsRemoved) {
        cursors.erase(parent);
        counts.erase(parent);
        if (elementsRemoved) {
            // Freed nodes must not stay behind as keys.
            cursors.clear();
            counts.clear();
            byName.clear();
        }
    }
};

XmlDocument::Cache* XmlDocument::CacheOf(const _xmlNode* node) {
    auto owner = node->doc ? static_cast<const XmlDocument*>(node->doc->_private) : nullptr;
    return owner ? owner->cache_.get() : nullptr;
}

namespace {

// Child lists shorter than this are simply walked.
constexpr int kIndexAfterChildren = 32;

bool HasElementChild(xmlNodePtr n) {
    for (xmlNodePtr c = n->children; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE)
            return true;
    return false;
}

}  // namespace

void XmlNode::SetText(std::string_view text) {
    xmlNodePtr n = Require(node_);
    if (n->type != XML_ELEMENT_NODE) {
        xmlNodeSetContentLen(n, reinterpret_cast<const xmlChar*>(text.data()),
                             static_cast<int>(text.size()));
        return;
    }
    if (auto* cache = XmlDocument::CacheOf(n))
        cache->ChildrenChanged(n, HasElementChild(n));
    RemoveChildren(n);
    if (text.empty())
        return;
    // A plain text node: the text is never read as markup or entity references.
    xmlNodePtr t = xmlNewDocTextLen(n->doc, reinterpret_cast<const xmlChar*>(text.data()),
                                    static_cast<int>(text.size()));
    if (!t || !xmlAddChild(n, t)) {
        xmlFreeNode(t);
        throw XmlError("Out of memory setting the text of an XML element");
    }
}

std::optional<std::string> XmlNode::Value() const {
    std::string text = Text();
    if (text.empty())
        return std::nullopt;
    return text;
}

XmlNode XmlNode::NextSibling() const {
    return XmlNode(Require(node_)->next);
}

XmlNode XmlNode::Parent() const {
    xmlNodePtr parent = Require(node_)->parent;
    // The document itself is not a node of the tree here.
    if (!parent || parent->type == XML_DOCUMENT_NODE)
        return XmlNode();
    return XmlNode(parent);
}

int XmlNode::ChildCount() const {
    xmlNodePtr n = Require(node_);
    auto* cache = XmlDocument::CacheOf(n);
    if (cache) {
        const auto known = cache->counts.find(n);
        if (known != cache->counts.end())
            return known->second;
    }
    int count = 0;
    for (xmlNodePtr c = n->children; c; c = c->next)
        ++count;
    if (cache && count >= kIndexAfterChildren)
        cache->counts.emplace(n, count);
    return count;
}

XmlNode XmlNode::Child(int index) const {
    xmlNodePtr n = Require(node_);
    auto* cache = XmlDocument::CacheOf(n);
    xmlNodePtr c = n->children;
    int i = 0;
    XmlDocument::Cache::Cursor* cursor = nullptr;
    if (cache && index >= kIndexAfterChildren) {
        cursor = &cache->cursors[n];
        if (cursor->node && cursor->index <= index) {
            c = cursor->node;
            i = cursor->index;
        }
    }
    for (; c && i < index; ++i)
        c = c->next;
    if (index < 0 || !c)
        throw XmlError("List index out of bounds (" + std::to_string(index) + ")");
    if (cursor)
        *cursor = {index, c};
    return XmlNode(c);
}

XmlNode XmlNode::FirstChild() const {
    return XmlNode(Require(node_)->children);
}

namespace {

// The first child element named `wanted`, or nullptr. Large child lists get an index the first
// time a name is missing from them, so appending many children by name stays linear.
xmlNodePtr FindChildElement(xmlNodePtr n, const std::string& wanted, XmlDocument::Cache* cache) {
    if (cache) {
        const auto indexed = cache->byName.find(n);
        if (indexed != cache->byName.end()) {
            const auto found = indexed->second.find(wanted);
            return found == indexed->second.end() ? nullptr : found->second;
        }
    }
    int scanned = 0;
    for (xmlNodePtr c = n->children; c; c = c->next, ++scanned)
        if (c->type == XML_ELEMENT_NODE && xmlStrEqual(c->name, Xc(wanted)))
            return c;
    if (cache && scanned >= kIndexAfterChildren) {
        auto& index = cache->byName[n];
        for (xmlNodePtr c = n->children; c; c = c->next)
            if (c->type == XML_ELEMENT_NODE)
                index.emplace(ToString(c->name), c);
    }
    return nullptr;
}

}  // namespace

XmlNode XmlNode::ChildByName(std::string_view name) const {
    xmlNodePtr n = Require(node_);
    const std::string wanted(name);
    if (xmlNodePtr found = FindChildElement(n, wanted, XmlDocument::CacheOf(n)))
        return XmlNode(found);
    auto owner = n->doc ? static_cast<const XmlDocument*>(n->doc->_private) : nullptr;
    if (owner && owner->NodeAutoCreate())
        return AddChild(name);
    throw XmlError("Node \"" + wanted + "\" not found");
}

XmlNode XmlNode::AddChild(std::string_view name) const {
    xmlNodePtr n = Require(node_);
    const std::string tag(name);
    xmlNodePtr child = xmlNewDocNode(n->doc, nullptr, Xc(tag), nullptr);
    if (!child || !xmlAddChild(n, child)) {
        xmlFreeNode(child);
        throw XmlError("Could not add the XML element \"" + tag + "\"");
    }
    if (auto* cache = XmlDocument::CacheOf(n)) {
        cache->ChildrenChanged(n, false);
        const auto indexed = cache->byName.find(n);
        if (indexed != cache->byName.end())
            indexed->second.emplace(tag, child);  // an earlier one of that name stays first
    }
    return XmlNode(child);
}

XmlDocument::XmlDocument(_xmlDoc* doc, bool autoCreate)
    : doc_(doc), autoCreate_(autoCreate), cache_(std::make_unique<Cache>()) {
    // ChildByName finds its document, and so the auto-create flag, through here.
    doc_->_private = this;
}

XmlDocument::~XmlDocument() {
    xmlFreeDoc(doc_);
}

std::unique_ptr<XmlDocument> XmlDocument::Parse(std::string_view bytes) {
    return Parse(bytes, ElementFilter{});
}

std::unique_ptr<XmlDocument> XmlDocument::Parse(std::string_view bytes,
                                                const ElementFilter& filter) {
    if (bytes.size() > static_cast<std::size_t>(INT_MAX))
        throw XmlError("The document is too large to parse");
    std::unique_ptr<xmlParserCtxt, ContextDeleter> ctxt(xmlNewParserCtxt());
    if (!ctxt || !ctxt->sax)
        throw XmlError("Out of memory creating the XML parser");

    ParseState state;
    state.ctxt = ctxt.get();
    if (filter.keep)
        state.filter = &filter;
    ctxt->_private = &state;
    xmlSAXHandlerPtr sax = ctxt->sax;
    sax->serror = OnContextError;
    sax->entityDecl = OnEntityDecl;
    sax->unparsedEntityDecl = OnUnparsedEntityDecl;
    sax->externalSubset = OnExternalSubset;
    sax->resolveEntity = OnResolveEntity;
    sax->endElementNs = OnEndElement;

    std::unique_ptr<xmlDoc, DocDeleter> doc;
    {
        ThreadErrorScope scope(&state);
        // An empty view may have no buffer at all; the parser then reports "Document is empty".
        const char* data = bytes.empty() ? "" : bytes.data();
        // The parser takes the bytes in chunks as it goes, so no whole copy of them is made.
        MemoryReader reader{data, bytes.size()};
        // NOBLANKS only spares building most whitespace nodes; OnEndElement drops the others.
        doc.reset(xmlCtxtReadIO(ctxt.get(), MemoryReader::Read, nullptr, &reader, nullptr, nullptr,
                                XML_PARSE_NONET | XML_PARSE_NOBLANKS | XML_PARSE_COMPACT));
    }
    state.ctxt = nullptr;
    if (!state.failed && (!doc || !ctxt->wellFormed))
        state.Fail("The document is not well-formed", 0, 0);
    if (state.failed)
        throw XmlError(state.firstError);

    xmlNodePtr root = xmlDocGetRootElement(doc.get());
    if (!root)
        throw XmlError("The document has no root element");
    if (DeclaresEntities(doc.get()))
        throw XmlError("The document declares entities; entities are not allowed");
    if (state.keptEntityReference)
        throw XmlError(
            "The document keeps an entity reference that was not expanded; entities are not "
            "allowed");

    return std::unique_ptr<XmlDocument>(new XmlDocument(doc.release(), false));
}

std::unique_ptr<XmlDocument> XmlDocument::Create() {
    std::unique_ptr<xmlDoc, DocDeleter> doc(xmlNewDoc(BAD_CAST "1.0"));
    if (!doc)
        throw XmlError("Out of memory creating an XML document");
    doc->encoding = xmlStrdup(BAD_CAST "UTF-8");
    return std::unique_ptr<XmlDocument>(new XmlDocument(doc.release(), true));
}

XmlNode XmlDocument::DocumentElement() const {
    return XmlNode(xmlDocGetRootElement(doc_));
}

XmlNode XmlDocument::AddRoot(std::string_view name) {
    if (xmlDocGetRootElement(doc_))
        throw XmlError("The document already has a root element");
    const std::string tag(name);
    xmlNodePtr root = xmlNewDocNode(doc_, nullptr, Xc(tag), nullptr);
    if (!root)
        throw XmlError("Could not add the XML element \"" + tag + "\"");
    xmlDocSetRootElement(doc_, root);
    return XmlNode(root);
}

std::string XmlDocument::SaveToString() const {
    xmlChar* buffer = nullptr;
    int size = 0;
    xmlDocDumpFormatMemoryEnc(doc_, &buffer, &size, "UTF-8", 0);
    if (!buffer)
        throw XmlError("Could not write the XML document");
    std::string out(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(size));
    xmlFree(buffer);
    return out;
}

}  // namespace lwxml
