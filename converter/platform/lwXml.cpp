#include "platform/lwXml.h"

#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>

namespace lwxml {

namespace {

// No NOBLANKS: it also drops blanks inside a text; OnCharacters keeps blank-only nodes from
// being built instead.
constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_COMPACT;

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
    bool outOfMemory = false;
    const XmlDocument::ElementFilter* filter = nullptr;
    // Blanks that would start a text node of their own: held back until it is known whether
    // text follows them, since a node of blanks alone is dropped anyway.
    std::string pendingBlanks;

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
    if (error->code == XML_ERR_NO_MEMORY && !state->failed)
        state->outOfMemory = true;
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

// Errors raised outside a parser context (the encoding layer, the tree and the writer) go to
// the thread's handler, or to stderr without one; catch them for the duration of one call and
// give the previous handler back afterwards.
class ThreadErrorScope {
  public:
    ThreadErrorScope(void* context, xmlStructuredErrorFunc handler)
        : previous_(xmlStructuredError), previousContext_(xmlStructuredErrorContext) {
        xmlSetStructuredErrorFunc(context, handler);
    }
    ~ThreadErrorScope() { xmlSetStructuredErrorFunc(previousContext_, previous_); }
    ThreadErrorScope(const ThreadErrorScope&) = delete;
    ThreadErrorScope& operator=(const ThreadErrorScope&) = delete;

  private:
    xmlStructuredErrorFunc previous_;
    void* previousContext_;
};

// Building and saving a document: libxml2 reports exhausted memory only through the thread's
// handler, and may go on with a node or an output cut short, so any such report fails the call.
class MemoryWatch {
  public:
    MemoryWatch() : scope_(this, OnError) {}
    // Throws std::bad_alloc when libxml2 ran out of memory since the watch began.
    void Check() const {
        if (outOfMemory_)
            throw std::bad_alloc();
    }

  private:
    static void OnError(void* self, xmlErrorPtr error) {
        if (error && error->code == XML_ERR_NO_MEMORY)
            static_cast<MemoryWatch*>(self)->outOfMemory_ = true;
    }
    bool outOfMemory_ = false;
    ThreadErrorScope scope_;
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
struct NodeDeleter {
    void operator()(xmlNodePtr node) const { xmlFreeNode(node); }
};
struct XmlFreeDeleter {
    void operator()(void* p) const { xmlFree(p); }
};

// A new element of `doc`, not yet in the tree; std::bad_alloc when libxml2 ran out of memory.
xmlNodePtr NewElement(xmlDocPtr doc, const std::string& tag) {
    MemoryWatch watch;
    std::unique_ptr<xmlNode, NodeDeleter> created(xmlNewDocNode(doc, nullptr, Xc(tag), nullptr));
    if (!created)
        throw std::bad_alloc();
    watch.Check();
    return created.release();
}

// Space, tab, LF and CR, as bits of a mask indexed by the character.
bool IsBlank(xmlChar c) {
    constexpr unsigned long long kBlanks =
        (1ULL << ' ') | (1ULL << '\t') | (1ULL << '\n') | (1ULL << '\r');
    return c <= ' ' && ((kBlanks >> c) & 1);
}

bool IsWhitespaceOnly(const xmlChar* s) {
    if (!s)
        return true;
    for (; *s; ++s)
        if (!IsBlank(*s))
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

// Held-back blanks longer than this become a node at once (dropped again if nothing else
// joins it), so the parser's own length checks see the same text either way.
constexpr std::size_t kMaxPendingBlanks = 4096;

void FlushBlanks(void* ctx, ParseState* state) {
    if (state->pendingBlanks.empty())
        return;
    xmlSAX2Characters(ctx, reinterpret_cast<const xmlChar*>(state->pendingBlanks.data()),
                      static_cast<int>(state->pendingBlanks.size()));
    state->pendingBlanks.clear();
}

// Text is kept exactly as written; only a node that would hold nothing but blanks is never
// built. Most of a profile's text is indentation, and building each of those nodes only to
// drop it again would cost a good share of the parse.
void OnCharacters(void* ctx, const xmlChar* ch, int len) {
    auto ctxt = static_cast<xmlParserCtxtPtr>(ctx);
    ParseState* state = StateOf(ctx);
    if (!state || !ctxt->node) {
        xmlSAX2Characters(ctx, ch, len);
        return;
    }
    const xmlNodePtr last = ctxt->node->last;
    const bool startsNode = !last || last->type != XML_TEXT_NODE;
    if (startsNode && std::all_of(ch, ch + len, IsBlank)) {
        // Blanks read straight from the input with markup right behind them (indentation,
        // nearly always) are dropped at once; others wait for what follows.
        const xmlParserInputPtr input = ctxt->input;
        if (input && (ch == input->cur || ch + len == input->cur) && ch[len] == '<') {
            state->pendingBlanks.clear();
            return;
        }
        state->pendingBlanks.append(reinterpret_cast<const char*>(ch),
                                    static_cast<std::size_t>(len));
        if (state->pendingBlanks.size() > kMaxPendingBlanks)
            FlushBlanks(ctx, state);
        return;
    }
    FlushBlanks(ctx, state);
    xmlSAX2Characters(ctx, ch, len);
}

// Anything but text ends a run of blanks: it would have been a node of its own.
void DropBlanks(void* ctx) {
    if (ParseState* state = StateOf(ctx))
        state->pendingBlanks.clear();
}

void OnStartElement(void* ctx, const xmlChar* localName, const xmlChar* prefix, const xmlChar* uri,
                    int nbNamespaces, const xmlChar** namespaces, int nbAttributes, int nbDefaulted,
                    const xmlChar** attributes) {
    DropBlanks(ctx);
    xmlSAX2StartElementNs(ctx, localName, prefix, uri, nbNamespaces, namespaces, nbAttributes,
                          nbDefaulted, attributes);
}

void OnComment(void* ctx, const xmlChar* value) {
    DropBlanks(ctx);
    xmlSAX2Comment(ctx, value);
}

void OnProcessingInstruction(void* ctx, const xmlChar* target, const xmlChar* data) {
    DropBlanks(ctx);
    xmlSAX2ProcessingInstruction(ctx, target, data);
}

void OnCData(void* ctx, const xmlChar* value, int len) {
    DropBlanks(ctx);
    xmlSAX2CDataBlock(ctx, value, len);
}

void OnReference(void* ctx, const xmlChar* name) {
    DropBlanks(ctx);
    xmlSAX2Reference(ctx, name);
}

// Freeing an attribute that is an ID takes it out of the document's ID table, so a later
// duplicate would go unreported; such an element keeps its children.
bool HoldsId(xmlNodePtr node) {
    for (xmlNodePtr c = node->children; c; c = c->next) {
        if (c->type != XML_ELEMENT_NODE)
            continue;
        for (xmlAttrPtr a = c->properties; a; a = a->next)
            if (a->atype == XML_ATTRIBUTE_ID)
                return true;
        if (HoldsId(c))
            return true;
    }
    return false;
}

// Each element is tidied as it ends, while its children are still in the processor's cache;
// nothing is added to an element after its end.
void OnEndElement(void* ctx, const xmlChar* localName, const xmlChar* prefix, const xmlChar* uri) {
    auto ctxt = static_cast<xmlParserCtxtPtr>(ctx);
    ParseState* state = StateOf(ctx);
    DropBlanks(ctx);
    xmlNodePtr ended = ctxt->node;
    if (state && ended && !TidyChildren(ended))
        state->keptEntityReference = true;
    const bool filtered = state && state->filter && ended && ctxt->nodeNr == state->filter->depth;
    xmlSAX2EndElementNs(ctx, localName, prefix, uri);
    if (!filtered || state->failed || !ended->children)
        return;
    bool keep = true;
    try {
        keep = state->filter->keep(XmlNode(ended));
    } catch (...) {
        // Nothing may unwind through the parser; an element the filter cannot judge stays.
    }
    if (keep || (ctxt->myDoc && ctxt->myDoc->ids && HoldsId(ended)))
        return;
    // The element itself stays, empty, where it stood: text on either side of it stays two
    // texts, as it would be without the filter.
    xmlNodePtr children = ended->children;
    ended->children = nullptr;
    ended->last = nullptr;
    xmlFreeNodeList(children);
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
        MemoryWatch watch;
        xmlNodeSetContentLen(n, reinterpret_cast<const xmlChar*>(text.data()),
                             static_cast<int>(text.size()));
        watch.Check();
        return;
    }
    if (auto* cache = XmlDocument::CacheOf(n))
        cache->ChildrenChanged(n, HasElementChild(n));
    RemoveChildren(n);
    if (text.empty())
        return;
    MemoryWatch watch;
    // A plain text node: the text is never read as markup or entity references.
    std::unique_ptr<xmlNode, NodeDeleter> t(xmlNewDocTextLen(
        n->doc, reinterpret_cast<const xmlChar*>(text.data()), static_cast<int>(text.size())));
    if (!t)
        throw std::bad_alloc();
    watch.Check();
    xmlAddChild(n, t.release());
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
    xmlNodePtr child = NewElement(n->doc, tag);
    xmlAddChild(n, child);
    if (auto* cache = XmlDocument::CacheOf(n)) {
        cache->ChildrenChanged(n, false);
        const auto indexed = cache->byName.find(n);
        if (indexed != cache->byName.end())
            indexed->second.emplace(tag, child);  // an earlier one of that name stays first
    }
    return XmlNode(child);
}

int XmlDocument::ParserOptions() {
    return kParseOptions;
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
    std::unique_ptr<xmlParserCtxt, ContextDeleter> ctxt;
    {
        MemoryWatch watch;
        ctxt.reset(xmlNewParserCtxt());
        watch.Check();
    }
    if (!ctxt || !ctxt->sax)
        throw std::bad_alloc();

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
    sax->startElementNs = OnStartElement;
    sax->endElementNs = OnEndElement;
    sax->characters = OnCharacters;
    sax->ignorableWhitespace = OnCharacters;
    sax->comment = OnComment;
    sax->processingInstruction = OnProcessingInstruction;
    sax->cdataBlock = OnCData;
    sax->reference = OnReference;

    std::unique_ptr<xmlDoc, DocDeleter> doc;
    {
        ThreadErrorScope scope(&state, OnThreadError);
        // An empty view may have no buffer at all; the parser then reports "Document is empty".
        const char* data = bytes.empty() ? "" : bytes.data();
        // The parser takes the bytes in chunks as it goes, so no whole copy of them is made.
        MemoryReader reader{data, bytes.size()};
        doc.reset(xmlCtxtReadIO(ctxt.get(), MemoryReader::Read, nullptr, &reader, nullptr, nullptr,
                                kParseOptions));
    }
    state.ctxt = nullptr;
    if (state.outOfMemory)
        throw std::bad_alloc();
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
    MemoryWatch watch;
    std::unique_ptr<xmlDoc, DocDeleter> doc(xmlNewDoc(BAD_CAST "1.0"));
    if (!doc)
        throw std::bad_alloc();
    doc->encoding = xmlStrdup(BAD_CAST "UTF-8");
    if (!doc->encoding)
        throw std::bad_alloc();
    return std::unique_ptr<XmlDocument>(new XmlDocument(doc.release(), true));
}

XmlNode XmlDocument::DocumentElement() const {
    return XmlNode(xmlDocGetRootElement(doc_));
}

XmlNode XmlDocument::AddRoot(std::string_view name) {
    if (xmlDocGetRootElement(doc_))
        throw XmlError("The document already has a root element");
    const std::string tag(name);
    xmlNodePtr root = NewElement(doc_, tag);
    xmlDocSetRootElement(doc_, root);
    return XmlNode(root);
}

std::string XmlDocument::SaveToString() const {
    xmlChar* buffer = nullptr;
    int size = 0;
    MemoryWatch watch;
    xmlDocDumpFormatMemoryEnc(doc_, &buffer, &size, "UTF-8", 0);
    std::unique_ptr<xmlChar, XmlFreeDeleter> owned(buffer);
    watch.Check();
    if (!buffer)
        throw XmlError("Could not write the XML document");
    return std::string(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(size));
}

}  // namespace lwxml
