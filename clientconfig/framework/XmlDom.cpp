#include "framework/XmlDom.h"

#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>  // xmlCreateMemoryParserCtxt
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "framework/Errors.h"
#include "framework/FolderItem.h"

namespace lwfw {

namespace {

const xmlChar* Xml(const QByteArray& utf8) {
    return reinterpret_cast<const xmlChar*>(utf8.constData());
}

QString FromXml(const xmlChar* text) {
    return text ? QString::fromUtf8(reinterpret_cast<const char*>(text)) : QString();
}

// What one parse reports: the first error libxml2 raises (warnings are ignored) and whether
// the document was refused for declaring or using an entity.
struct ParseReport {
    std::string error;
    int line = 0;
    int column = 0;
    std::string refused;
    // libxml2 often has no memory left for the message either, and then gives none.
    bool outOfMemory = false;
};

// libxml2 spreads some messages over lines ("Input is not proper UTF-8, indicate encoding !"
// and then the bytes); the error box shows one line.
std::string OneLine(const std::string& text) {
    std::string line;
    bool blank = false;
    for (const char c : text) {
        if (c == '\n' || c == '\r' || c == ' ' || c == '\t') {
            blank = true;
            continue;
        }
        if (blank && !line.empty()) {
            line += ' ';
        }
        blank = false;
        line += c;
    }
    return line.empty() ? "unknown error" : line;
}

void OnStructuredError(void* userData, xmlErrorPtr error) {
    auto* report = static_cast<ParseReport*>(userData);
    if (error != nullptr && error->code == XML_ERR_NO_MEMORY) {
        report->outOfMemory = true;
    }
    if (error == nullptr || error->level < XML_ERR_ERROR || !report->error.empty()) {
        return;
    }
    report->error = OneLine(error->message ? error->message : "");
    report->line = error->line;
    report->column = error->int2;
}

// libxml2's few unstructured messages; everything that fails a parse also comes as a
// structured error, so these are only kept off stderr.
void OnGenericError(void*, const char*, ...) {}

// Routes libxml2's messages to `report` for as long as it lives, never to stderr.
class ErrorCapture {
  public:
    explicit ErrorCapture(ParseReport* report)
        : oldStructured_(xmlStructuredError),
          oldStructuredContext_(xmlStructuredErrorContext),
          oldGeneric_(xmlGenericError),
          oldGenericContext_(xmlGenericErrorContext) {
        xmlSetStructuredErrorFunc(report, OnStructuredError);
        xmlSetGenericErrorFunc(nullptr, OnGenericError);
    }
    ~ErrorCapture() {
        xmlSetStructuredErrorFunc(oldStructuredContext_, oldStructured_);
        xmlSetGenericErrorFunc(oldGenericContext_, oldGeneric_);
    }
    ErrorCapture(const ErrorCapture&) = delete;
    ErrorCapture& operator=(const ErrorCapture&) = delete;

  private:
    xmlStructuredErrorFunc oldStructured_;
    void* oldStructuredContext_;
    xmlGenericErrorFunc oldGeneric_;
    void* oldGenericContext_;
};

void Refuse(void* ctx, const std::string& why) {
    auto* ctxt = static_cast<xmlParserCtxtPtr>(ctx);
    auto* report = static_cast<ParseReport*>(ctxt->_private);
    if (report->refused.empty()) {
        report->refused = why;
        report->line = xmlSAX2GetLineNumber(ctxt);
        report->column = xmlSAX2GetColumnNumber(ctxt);
    }
    xmlStopParser(ctxt);
}

// Entities are refused outright: their expansion is the one way a small file can make the
// parser build something huge, and a settings file has no use for them.
void OnEntityDecl(void* ctx, const xmlChar* name, int, const xmlChar*, const xmlChar*, xmlChar*) {
    Refuse(ctx, "the document declares the entity \"" +
                    std::string(reinterpret_cast<const char*>(name)) + "\"");
}

void OnUnparsedEntityDecl(void* ctx, const xmlChar* name, const xmlChar*, const xmlChar*,
                          const xmlChar*) {
    OnEntityDecl(ctx, name, 0, nullptr, nullptr, nullptr);
}

// Every parameter entity is undeclared here (declarations are refused), but after an external
// identifier libxml2 only warns about a reference to one.
xmlEntityPtr OnParameterEntity(void* ctx, const xmlChar* name) {
    Refuse(ctx, "the document refers to the parameter entity \"" +
                    std::string(reinterpret_cast<const char*>(name)) + "\"");
    return nullptr;
}

void OnReference(void* ctx, const xmlChar* name) {
    Refuse(ctx, "the document refers to the entity \"" +
                    std::string(reinterpret_cast<const char*>(name)) + "\"");
}

[[noreturn]] void ThrowParseFailure(const std::string& path, const std::string& why, int line,
                                    int column) {
    std::string message = "Cannot read the XML document \"" + path + "\"";
    if (line > 0) {
        message += " at line " + std::to_string(line) + ", column " + std::to_string(column);
    }
    throw XmlError(message + ": " + why);
}

xmlDocPtr Parse(const QByteArray& bytes, const std::string& path) {
    if (bytes.isEmpty()) {
        ThrowParseFailure(path, "the file is empty", 0, 0);
    }
    ParseReport report;
    ErrorCapture capture(&report);
    xmlParserCtxtPtr ctxt = xmlCreateMemoryParserCtxt(bytes.constData(), int(bytes.size()));
    if (ctxt == nullptr) {
        throw std::bad_alloc();  // the bytes are there, so only an allocation can have failed
    }
    // Only the given bytes count: no network, no DTD loaded, entities never substituted.
    xmlCtxtUseOptions(ctxt, XML_PARSE_NONET);
    ctxt->_private = &report;
    ctxt->sax->entityDecl = OnEntityDecl;
    ctxt->sax->unparsedEntityDecl = OnUnparsedEntityDecl;
    ctxt->sax->reference = OnReference;
    ctxt->sax->getParameterEntity = OnParameterEntity;

    xmlParseDocument(ctxt);
    xmlDocPtr doc = ctxt->myDoc;
    const bool outOfMemory = report.outOfMemory || ctxt->errNo == XML_ERR_NO_MEMORY;
    const bool ok =
        ctxt->wellFormed && report.error.empty() && report.refused.empty() && !outOfMemory;
    ctxt->myDoc = nullptr;
    xmlFreeParserCtxt(ctxt);
    if (!ok) {
        xmlFreeDoc(doc);
        // Whatever else was reported may only be a consequence; the handler for unhandled
        // errors says "Out of memory." for this one.
        if (outOfMemory) {
            throw std::bad_alloc();
        }
        if (!report.refused.empty()) {
            ThrowParseFailure(path, report.refused, report.line, report.column);
        }
        ThrowParseFailure(path, report.error.empty() ? "not well-formed" : report.error,
                          report.line, report.column);
    }
    return doc;
}

// libxml2 writes any text it is given, but a control character, U+FFFE/U+FFFF or a lone
// surrogate makes a file that no parser reads back, and a NUL would cut the text short; such
// text is refused before anything is written.
void CheckXmlText(const QString& text) {
    qsizetype position = 0;  // in characters, as the user counts them
    for (qsizetype i = 0; i < text.size(); ++i) {
        ++position;
        const char16_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() &&
            QChar::isLowSurrogate(text[i + 1].unicode())) {
            ++i;  // a pair stands for a character beyond U+FFFF, which XML allows
            continue;
        }
        const bool allowed = c == 0x09 || c == 0x0A || c == 0x0D || (c >= 0x20 && c < 0xD800) ||
                             (c >= 0xE000 && c <= 0xFFFD);
        if (!allowed) {
            char code[8];
            std::snprintf(code, sizeof code, "%04X", unsigned(c));
            throw XmlError(std::string("The text cannot be stored in an XML document: ") +
                           (QChar::isSurrogate(c) ? "it holds the lone surrogate U+"
                                                  : "it holds the character U+") +
                           code + " at position " + std::to_string(position) +
                           ", which XML does not allow");
        }
    }
}

bool IsAncestorOrSelf(xmlNodePtr candidate, xmlNodePtr node) {
    for (; node != nullptr; node = node->parent) {
        if (node == candidate) {
            return true;
        }
    }
    return false;
}

}  // namespace

// Where the last lookup by index ended and the last count, for one parent each.
struct XmlDocument::ChildCache {
    xmlNodePtr countOf = nullptr;
    int count = 0;
    xmlNodePtr cursorOf = nullptr;
    int cursorIndex = 0;
    xmlNodePtr cursor = nullptr;

    void Clear() { *this = ChildCache(); }
};

XmlDocument::ChildCache* XmlDocument::CacheOf(const _xmlNode* node) {
    return node->doc != nullptr ? static_cast<ChildCache*>(node->doc->_private) : nullptr;
}

// XmlNode

xmlNodePtr XmlNode::Checked() const {
    if (node_ == nullptr) {
        throw NilObjectError("An XML node was used that does not exist");
    }
    return node_;
}

QString XmlNode::Name() const {
    const xmlNodePtr node = Checked();
    switch (node->type) {
        case XML_TEXT_NODE:
            return QStringLiteral("#text");
        case XML_CDATA_SECTION_NODE:
            return QStringLiteral("#cdata-section");
        case XML_COMMENT_NODE:
            return QStringLiteral("#comment");
        default:
            break;
    }
    QString name = FromXml(node->name);
    if (node->type == XML_ELEMENT_NODE && node->ns != nullptr && node->ns->prefix != nullptr) {
        name = FromXml(node->ns->prefix) + u':' + name;
    }
    return name;
}

QString XmlNode::Value() const {
    const xmlNodePtr node = Checked();
    if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
        return FromXml(node->content);
    }
    return QString();
}

int XmlNode::ChildCount() const {
    const xmlNodePtr node = Checked();
    XmlDocument::ChildCache* cache = XmlDocument::CacheOf(node);
    if (cache != nullptr && cache->countOf == node) {
        return cache->count;
    }
    int count = 0;
    for (xmlNodePtr child = node->children; child != nullptr; child = child->next) {
        ++count;
    }
    if (cache != nullptr) {
        cache->countOf = node;
        cache->count = count;
    }
    return count;
}

XmlNode XmlNode::FirstChild() const {
    return XmlNode(Checked()->children);
}

XmlNode XmlNode::Child(int index) const {
    const xmlNodePtr node = Checked();
    XmlDocument::ChildCache* cache = XmlDocument::CacheOf(node);
    xmlNodePtr child = node->children;
    int at = 0;
    // Walking on from the last lookup, in either direction, when that is nearer than the start.
    if (cache != nullptr && cache->cursorOf == node && index >= 0 &&
        std::abs(index - cache->cursorIndex) < index) {
        child = cache->cursor;
        at = cache->cursorIndex;
    }
    for (; child != nullptr && at > index; --at) {
        child = child->prev;
    }
    for (; child != nullptr && at < index; ++at) {
        child = child->next;
    }
    if (index < 0 || child == nullptr) {
        throw XmlError("No child node at index " + std::to_string(index));
    }
    if (cache != nullptr) {
        cache->cursorOf = node;
        cache->cursorIndex = index;
        cache->cursor = child;
    }
    return XmlNode(child);
}

XmlNode XmlNode::AppendChild(const XmlNode& child) const {
    const xmlNodePtr parent = Checked();
    const xmlNodePtr node = child.Checked();
    if (parent->type != XML_ELEMENT_NODE) {
        throw XmlError("Only an element can take child nodes");
    }
    if (node->doc != parent->doc || node->type == XML_DOCUMENT_NODE) {
        throw XmlError("The node belongs to another document");
    }
    if (IsAncestorOrSelf(node, parent)) {
        throw XmlError("A node cannot be appended to itself or below itself");
    }
    if (XmlDocument::ChildCache* cache = XmlDocument::CacheOf(parent)) {
        cache->Clear();
    }
    xmlUnlinkNode(node);
    // Linked by hand: xmlAddChild would merge adjacent text nodes and free the appended one.
    node->parent = parent;
    node->prev = parent->last;
    node->next = nullptr;
    if (parent->last != nullptr) {
        parent->last->next = node;
    } else {
        parent->children = node;
    }
    parent->last = node;
    return XmlNode(node);
}

// XmlDocument

XmlDocument::XmlDocument() : cache_(std::make_unique<ChildCache>()) {
    doc_ = xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0"));
    if (doc_ == nullptr) {
        throw std::bad_alloc();
    }
    doc_->_private = cache_.get();
}

XmlDocument::~XmlDocument() {
    FreeUnplacedNodes();
    xmlFreeDoc(doc_);
}

void XmlDocument::FreeUnplacedNodes() {
    // Freeing a node frees what it holds, so the tops of the loose trees are picked out before
    // anything is freed; a held node's parent must not be read once that parent is gone.
    std::vector<xmlNodePtr> tops;
    for (xmlNodePtr node : created_) {
        if (node->parent == nullptr) {
            tops.push_back(node);
        }
    }
    created_.clear();
    for (xmlNodePtr node : tops) {
        xmlFreeNode(node);
    }
}

void XmlDocument::LoadFromFile(const FolderItem& item) {
    const xmlDocPtr loaded = Parse(item.ReadContents(), item.NativePath());
    FreeUnplacedNodes();
    xmlFreeDoc(doc_);
    doc_ = loaded;
    cache_->Clear();
    doc_->_private = cache_.get();
}

void XmlDocument::SaveToFile(const FolderItem& item) const {
    if (xmlDocGetRootElement(doc_) == nullptr) {
        throw NilObjectError("The XML document has no document element to save");
    }
    xmlChar* buffer = nullptr;
    int size = 0;
    {
        ParseReport report;
        ErrorCapture capture(&report);
        xmlDocDumpMemoryEnc(doc_, &buffer, &size, "UTF-8");
        if (buffer == nullptr) {
            throw XmlError("Cannot write the XML document \"" + item.NativePath() +
                           "\": " + (report.error.empty() ? "out of memory" : report.error));
        }
    }
    const QByteArray bytes(reinterpret_cast<const char*>(buffer), size);
    xmlFree(buffer);
    item.ReplaceContents(bytes);
}

XmlNode XmlDocument::DocumentElement() const {
    return XmlNode(xmlDocGetRootElement(doc_));
}

XmlNode XmlDocument::CreateElement(const QString& name) {
    const QByteArray utf8 = name.toUtf8();
    const xmlNodePtr node = xmlNewDocNode(doc_, nullptr, Xml(utf8), nullptr);
    if (node == nullptr) {
        throw std::bad_alloc();
    }
    created_.push_back(node);
    return XmlNode(node);
}

XmlNode XmlDocument::CreateTextNode(const QString& text) {
    CheckXmlText(text);
    const QByteArray utf8 = text.toUtf8();
    const xmlNodePtr node = xmlNewDocText(doc_, Xml(utf8));
    if (node == nullptr) {
        throw std::bad_alloc();
    }
    created_.push_back(node);
    return XmlNode(node);
}

XmlNode XmlDocument::AppendChild(const XmlNode& child) {
    const xmlNodePtr node = child.Checked();
    if (node->type != XML_ELEMENT_NODE || node->doc != doc_) {
        throw XmlError("Only an element of this document can be its document element");
    }
    if (xmlDocGetRootElement(doc_) != nullptr) {
        throw XmlError("The XML document already has a document element");
    }
    cache_->Clear();
    xmlUnlinkNode(node);
    xmlDocSetRootElement(doc_, node);
    return XmlNode(node);
}

}  // namespace lwfw
