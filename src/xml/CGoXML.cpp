/*
 * Holds one XML document in a libxml2 tree and lets callers read, change and save it through path
 * queries. Initialize() picks a parser generation, an Open call parses text or a file with it, and
 * the other methods then find their nodes with the shared selector. Edits that remove or add
 * elements also tell the selector's index, so that later queries match the tree. Lookups that find
 * nothing answer with an empty value, false or -1, whereas opening without a parser, or asking for
 * the markup without a document, throws.
 */
#include "CGoXML.h"

#include "AtomicFile.h"
#include "ParseErrorReporter.h"
#include "PathSelector.h"
#include "RaisedError.h"
#include "XmlParser.h"
#include "XmlParserRegistry.h"
#include "XmlPath.h"
#include "XmlSerializer.h"
#include "XmlTree.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStringEncoder>

#include <libxml/parser.h>

#include <algorithm>
#include <climits>
#include <set>

namespace {

// The parse error of the first generation's string parser that sends the text through a file.
constexpr std::int32_t RetryThroughFileCode = static_cast<std::int32_t>(0xC00CE56F);

const char* probeProgId(int generation)
{
    switch (generation) {
    case 3:
        return "Msxml2.DOMDocument.3.0";
    case 2:
        return "Msxml2.DOMDocument.2.6";
    case 1:
        return "Msxml.DOMDocument";
    default:
        return "";
    }
}

// The pointer borrows the array's bytes, so the array must outlive its use; the same goes for
// view().
const xmlChar* xml(const QByteArray& utf8)
{
    return reinterpret_cast<const xmlChar*>(utf8.constData());
}

std::string_view view(const QByteArray& utf8)
{
    return {utf8.constData(), static_cast<std::size_t>(utf8.size())};
}

// Frees every child of node.
void removeChildren(xmlNode* node)
{
    // The links are cleared before the nodes are freed, so the element does not point at freed
    // memory.
    xmlNode* child = node->children;
    node->children = nullptr;
    node->last = nullptr;
    if (child != nullptr) {
        xmlFreeNodeList(child);
    }
}

// Replaces every child of node with one text node (none for an empty value).
void setText(xmlNode* node, const QByteArray& utf8)
{
    removeChildren(node);
    if (!utf8.isEmpty()) {
        // The text node takes the value literally: "&" is stored as it is and escaped when the
        // document is written, so the value must not be escaped beforehand.
        xmlAddChild(node, xmlNewDocTextLen(node->doc, xml(utf8), static_cast<int>(utf8.size())));
    }
}

// Adds or replaces an attribute; false for an invalid name or value.
bool setAttribute(xmlNode* node, const QString& attributeName, const QString& attributeValue)
{
    const QByteArray name = attributeName.toUtf8();
    const std::optional<QByteArray> value = XmlTree::storableValue(attributeValue);
    if (!XmlTree::isXmlName(view(name)) || !value) {
        return false;
    }
    if (xmlAttr* existing = XmlTree::findAttribute(node, view(name))) {
        // The attribute's own namespace is passed on, so a prefixed attribute is replaced where it
        // stands and no second one without the prefix appears.
        return xmlSetNsProp(node, existing->ns, existing->name, xml(*value)) != nullptr;
    }
    return xmlSetProp(node, xml(name), xml(*value)) != nullptr;
}

} // namespace

// The state behind CGoXML. The reporter is borrowed and may be null; a parserVersion of 0 means
// that no parser can be created. Even the const methods of CGoXML parse into the path kept here
// and use the selector, so two calls on one object must not run at the same time.
struct CGoXML::Impl
{
    ParseErrorReporter* reporter;
    std::shared_ptr<const XmlParserRegistry> registry;
    QString tempFolder;
    int parserVersion = 0;
    XmlDocument doc;
    PathSelector selector; // in step with doc
    XmlPath path;          // reused by every call, to spare allocations

    // Generations 2 and 3 share one prefix, so both ask the registry for "Msxml2.DOMDocument";
    // generation 1 asks for "Msxml.DOMDocument". Any other generation gives null.
    std::unique_ptr<XmlParser> createParserObject(const QString& name) const
    {
        QString prefix;
        if (parserVersion == 1) {
            prefix = QStringLiteral("Msxml");
        } else if (parserVersion == 2 || parserVersion == 3) {
            prefix = QStringLiteral("Msxml2");
        } else {
            return nullptr;
        }
        return registry->create(prefix + QLatin1Char('.') + name);
    }

    // Tests by creating a parser and dropping it at once.
    bool isParserAvailable(int generation) const
    {
        return registry->create(QString::fromLatin1(probeProgId(generation))) != nullptr;
    }

    // Goes from the newest generation to the oldest and takes the first one that can be created,
    // or 0 when none can.
    int detectParserVersion() const
    {
        for (int generation : {3, 2, 1}) {
            if (isParserAvailable(generation)) {
                return generation;
            }
        }
        return 0;
    }

    // Every change of document goes through here. The selector is reset first, while the old tree
    // still exists, because the assignment frees that tree.
    void setDocument(XmlDocument newDoc)
    {
        selector.reset();
        doc = std::move(newDoc);
    }

    xmlNode* root() const { return doc != nullptr ? xmlDocGetRootElement(doc.get()) : nullptr; }

    // The first element the path selects; null on no match, no document or a malformed path.
    xmlNode* select(const QString& query)
    {
        if (root() == nullptr || !path.parse(query)) {
            return nullptr;
        }
        return selector.first(doc.get(), path);
    }

    QString tempFilePath() const
    {
        QString folder = tempFolder;
        // The application's folder is known only while a QCoreApplication exists; without one the
        // current folder is used.
        if (folder.isEmpty()) {
            folder =
                QCoreApplication::instance() != nullptr ? QCoreApplication::applicationDirPath() : QDir::currentPath();
        }
        return QDir(folder).filePath(QStringLiteral("tempgoxml.xml"));
    }

    bool openDocument(bool fromString, const QString& source, bool verbose, CGoXML& self);
};

// Parses a string or a file into a new document. The old document is gone whatever the outcome, so
// after a failure or an exception there is none.
bool CGoXML::Impl::openDocument(bool fromString, const QString& source, bool verbose, CGoXML& self)
{
    std::unique_ptr<XmlParser> parser = createParserObject(QStringLiteral("DOMDocument"));
    setDocument(nullptr); // the previous document goes before anything is parsed
    if (parser == nullptr) {
        throw RaisedError(RaisedError::ObjectNotSet,
                          QStringLiteral("CGoXML"),
                          QStringLiteral("Variable de objeto o bloque With no establecida"));
    }
    XmlDocument loaded = fromString ? parser->loadString(source) : parser->loadFile(source);
    if (loaded != nullptr) {
        setDocument(std::move(loaded));
        return true;
    }
    // A reference into the parser, which therefore has to stay alive until the error has been
    // shown.
    const XmlParseError& error = parser->parseError();
    // The retry opens a file, so fromString is false the second time and this branch cannot be
    // entered again.
    if (error.errorCode == RetryThroughFileCode && fromString && parserVersion == 1) {
        const QString tempPath = tempFilePath();
        {
            // The inner block closes the file, and so flushes it, before it is read back.
            QFile file(tempPath);
            if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
                QStringEncoder toSystem(QStringEncoder::System);
                file.write(toSystem(source));
            }
        }
        // Removes the temporary file once the return expression below has been evaluated, and also
        // when that throws. It refers to tempPath, which is declared earlier and so outlives it.
        struct RemoveAfter
        {
            const QString& path;
            ~RemoveAfter() { QFile::remove(path); }
        } removeAfter{tempPath};
        // The nested call reports its own error when verbose, so nothing is shown for the first
        // attempt.
        return self.OpenFromFile(tempPath, verbose);
    }
    if (verbose && reporter != nullptr) {
        reporter->showParseError(error);
    }
    return false;
}

CGoXML::CGoXML(ParseErrorReporter* reporter, std::shared_ptr<const XmlParserRegistry> registry, QString tempFolder)
    : d(std::make_unique<Impl>())
{
    d->reporter = reporter;
    // A null registry means the standard one.
    d->registry = registry != nullptr ? std::move(registry) : XmlParserRegistry::standard();
    d->tempFolder = std::move(tempFolder);
}

CGoXML::~CGoXML() = default;

// Throws without a document, unlike the query methods, which answer with an empty result.
QString CGoXML::XML() const
{
    if (d->doc == nullptr) {
        throw RaisedError(RaisedError::ObjectNotSet,
                          QStringLiteral("CGoXML"),
                          QStringLiteral("Variable de objeto o bloque With no establecida"));
    }
    return XmlSerializer::documentMarkup(d->doc.get());
}

// Takes 0 for the version, 1 for the encoding and 2 for the standalone flag; any other number
// gives no value.
std::optional<QString> CGoXML::XMLDocumentInfo(int xdiDesiredInfo) const
{
    const xmlDoc* doc = d->doc.get();
    if (doc == nullptr || xdiDesiredInfo < 0 || xdiDesiredInfo > 2) {
        return std::nullopt;
    }
    auto text = [](const xmlChar* s) -> std::optional<QString> {
        if (s == nullptr) {
            return std::nullopt;
        }
        return QString::fromUtf8(reinterpret_cast<const char*>(s));
    };
    // libxml2 sets -1 when there is no declaration and -2 when a declaration lacks the standalone
    // part. With -2 the version and the encoding are still answered, while the flag has no value.
    if (doc->standalone != -1) { // the declaration is the document's first node
        switch (xdiDesiredInfo) {
        case 0:
            return text(doc->version);
        case 1:
            return text(doc->encoding);
        default:
            if (doc->standalone == 0 || doc->standalone == 1) {
                return QString::fromLatin1(doc->standalone == 1 ? "yes" : "no");
            }
            return std::nullopt;
        }
    }
    // Without a declaration the first node answers, when it is an element with such an attribute.
    const xmlNode* first = doc->children;
    // The very first node decides: a document that opens with a comment gives no value here, even
    // if its root has such an attribute.
    if (first == nullptr || first->type != XML_ELEMENT_NODE) {
        return std::nullopt;
    }
    static const char* const names[] = {"version", "encoding", "standalone"};
    const xmlAttr* attr = XmlTree::findAttribute(first, names[xdiDesiredInfo]);
    if (attr == nullptr) {
        return std::nullopt;
    }
    // An attribute begins with the same fields as a node and keeps its value as child nodes, so it
    // can be read like one.
    return XmlTree::textContent(reinterpret_cast<const xmlNode*>(attr));
}

int CGoXML::XMLParserVersion() const
{
    return d->parserVersion;
}

// A path that matches nothing and a malformed one both give an empty string.
QString CGoXML::ReadNodeXML(const QString& strQueryString) const
{
    xmlNode* node = d->select(strQueryString);
    return node != nullptr ? XmlSerializer::nodeMarkup(node) : QString();
}

// Takes 99 as a request for the newest generation available. For any other number the result is
// that number or 0, without falling back to a different generation. It has to run before the first
// Open call, since version 0 makes that call throw. A document already held is kept.
int CGoXML::Initialize(int pavDesiredVersion)
{
    if (pavDesiredVersion == 99) {
        d->parserVersion = d->detectParserVersion();
    } else {
        d->parserVersion = d->isParserAvailable(pavDesiredVersion) ? pavDesiredVersion : 0;
    }
    return d->parserVersion;
}

bool CGoXML::OpenFromFile(const QString& strFileName, bool bolVerboseError)
{
    return d->openDocument(false, strFileName, bolVerboseError, *this);
}

bool CGoXML::OpenFromString(const QString& strSource, bool bolVerboseError)
{
    return d->openDocument(true, strSource, bolVerboseError, *this);
}

// Takes ownership of doc, so the caller must not free it; null just drops the current document.
void CGoXML::adoptDocument(xmlDoc* doc)
{
    d->setDocument(XmlDocument(doc));
}

// Gives -1 without a root element or for a malformed path, which keeps these cases apart from 0,
// no match. A count too large for an int is cut to INT_MAX.
int CGoXML::NodeCount(const QString& strQueryString) const
{
    if (d->root() == nullptr || !d->path.parse(strQueryString)) {
        return -1;
    }
    const std::int64_t count = d->selector.count(d->doc.get(), d->path);
    return count > INT_MAX ? INT_MAX : static_cast<int>(count);
}

// No value means that no element matched; an element that is merely empty gives an empty string.
std::optional<QString> CGoXML::ReadNode(const QString& strQueryString) const
{
    const xmlNode* node = d->select(strQueryString);
    if (node == nullptr) {
        return std::nullopt;
    }
    return XmlTree::textContent(node);
}

// Gives one entry for each matched element, so positions line up with the matches. An element
// without such a child has an entry without a value, and where several children share the name the
// first one is read.
std::vector<std::optional<QString>> CGoXML::ReadChildTexts(const QString& strQueryString,
                                                           const QString& strChildName) const
{
    std::vector<std::optional<QString>> texts;
    const QByteArray child = strChildName.toUtf8();
    if (d->root() == nullptr || !XmlTree::isXmlName(view(child)) || !d->path.parse(strQueryString)) {
        return texts;
    }
    std::vector<xmlNode*> parents;
    d->selector.all(d->doc.get(), d->path, parents);
    texts.reserve(parents.size());
    for (const xmlNode* parent : parents) {
        const xmlNode* c = parent->children;
        while (c != nullptr && (c->type != XML_ELEMENT_NODE || !XmlTree::nameIs(c, view(child)))) {
            c = c->next;
        }
        texts.push_back(c != nullptr ? std::optional<QString>(XmlTree::textContent(c)) : std::nullopt);
    }
    return texts;
}

// Passes empty names on, which switches the counting off, and drops the count that comes back.
bool CGoXML::ReadChildTexts(
    const QString& strQueryString,
    const QStringList& strChildNames,
    const std::function<void(std::size_t i, const std::vector<std::optional<QStringView>>& texts)>& visit) const
{
    return ReadChildTexts(strQueryString,
                          strChildNames,
                          QString(),
                          QString(),
                          [&visit](std::size_t i, const std::vector<std::optional<QStringView>>& texts, int) {
                              visit(i, texts);
                          });
}

// Reads several named children of every matched element in one pass and can also count the
// grandchildren of one more child. False means an invalid name or path or no root element, and
// visit has then not been called; true with no calls means that nothing matched.
bool CGoXML::ReadChildTexts(
    const QString& strQueryString,
    const QStringList& strChildNames,
    const QString& strCountedName,
    const QString& strGrandchildName,
    const std::function<void(std::size_t i, const std::vector<std::optional<QStringView>>& texts, int count)>& visit)
    const
{
    // No counted name: nothing is counted (the count is 0).
    const QByteArray counted = strCountedName.toUtf8();
    const QByteArray grandchild = strGrandchildName.toUtf8();
    const bool counting = !counted.isEmpty();
    // The grandchild's name matters only when counting, so it is not checked otherwise.
    if (counting && (!XmlTree::isXmlName(view(counted)) || !XmlTree::isXmlName(view(grandchild)))) {
        return false;
    }
    std::vector<QByteArray> names;
    names.reserve(static_cast<std::size_t>(strChildNames.size()));
    for (const QString& name : strChildNames) {
        names.push_back(name.toUtf8());
        // An XML name has at least one character, which the first-letter test below relies on.
        if (!XmlTree::isXmlName(view(names.back()))) {
            return false;
        }
    }
    if (d->root() == nullptr || !d->path.parse(strQueryString)) {
        return false;
    }
    std::vector<xmlNode*> parents;
    // All matches are gathered before the first visit, so visit may run other queries on this
    // object. It must not remove elements, as parents holds plain pointers to them.
    d->selector.all(d->doc.get(), d->path, parents);
    const std::size_t n = names.size();
    // With distinct names a child matches one at most, and children mostly come in the order of the names.
    const bool distinct = std::set<QByteArray>(names.begin(), names.end()).size() == n;

    // Per record: each child's UTF-8 text (in place when it is one text node, else gathered into joined[k]),
    // then all of them decoded into one reused buffer that the views point into.
    std::vector<const xmlNode*> found(n);
    // One string per name, because the views in utf8 point into them until the whole record is
    // decoded.
    std::vector<std::string> joined(n);
    std::vector<QByteArrayView> utf8(n);
    std::vector<std::optional<QStringView>> texts(n);
    QString buffer;
    // Each text is decoded on its own, with no state carried over from the one before, and a
    // leading byte order mark is kept as a character instead of being dropped.
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    for (std::size_t i = 0; i < parents.size(); ++i) {
        std::fill(found.begin(), found.end(), nullptr);
        // Names still without a child; at 0, and with the counted child found or not wanted, the
        // walk stops early.
        std::size_t left = n;
        std::size_t expected = 0;
        const xmlNode* countedNode = nullptr;
        bool countLeft = counting;
        // One walk over the element's children serves every name.
        for (const xmlNode* c = parents[i]->children; c != nullptr && (left > 0 || countLeft); c = c->next) {
            if (c->type != XML_ELEMENT_NODE) {
                continue;
            }
            // Most children differ from most names in their first letter; only a prefixed name needs the full test.
            const bool prefixed = c->ns != nullptr && c->ns->prefix != nullptr;
            bool matched = false;
            for (std::size_t tried = 0; tried < n && left > 0; ++tried) {
                // Starts at the name after the last match and wraps round. With three names and
                // the second just matched, expected is 2 and the order is 2, 0, 1. With no names
                // the loop does not run, so there is no division by zero.
                const std::size_t k = (expected + tried) % n;
                // A name that already has its child is passed over, so the first child of each
                // name wins.
                if (found[k] == nullptr && (prefixed || c->name[0] == static_cast<xmlChar>(names[k][0])) &&
                    XmlTree::nameIs(c, view(names[k]))) {
                    found[k] = c;
                    --left;
                    matched = true;
                    // When the list repeats a name, the search goes on so that one child fills
                    // every place with that name.
                    if (distinct) {
                        expected = k + 1;
                        break;
                    }
                }
            }
            // A child that has just filled a listed name is not taken as the counted one as well.
            if (countLeft && !matched && (prefixed || c->name[0] == static_cast<xmlChar>(counted[0])) &&
                XmlTree::nameIs(c, view(counted))) {
                countedNode = c;
                countLeft = false;
            }
        }
        int count = 0;
        if (countedNode != nullptr) {
            // Only direct element children of the first counted child are counted; without such a
            // child the count stays 0.
            for (const xmlNode* g = countedNode->children; g != nullptr; g = g->next) {
                count += g->type == XML_ELEMENT_NODE && XmlTree::nameIs(g, view(grandchild)) ? 1 : 0;
            }
        }
        qsizetype total = 0;
        for (std::size_t k = 0; k < n; ++k) {
            const xmlNode* c = found[k];
            if (c == nullptr) {
                utf8[k] = QByteArrayView();
                continue;
            }
            const xmlNode* first = c->children;
            if (first == nullptr) {
                // An empty element still counts as found, so its text is empty rather than absent.
                utf8[k] = QByteArrayView("");
            } else if (first == c->last && first->type == XML_TEXT_NODE) {
                // Points straight at libxml2's own zero-terminated text, with no copy made.
                utf8[k] = QByteArrayView(reinterpret_cast<const char*>(first->content));
            } else {
                joined[k].clear();
                XmlTree::appendText(first, joined[k]);
                utf8[k] = QByteArrayView(joined[k].data(), static_cast<qsizetype>(joined[k].size()));
            }
            // An upper limit for the decoded length: "ñ" has 2 bytes and becomes 1 unit, and a
            // four-byte character becomes 2 units.
            total += utf8[k].size();
        }
        // UTF-8 never takes fewer bytes than UTF-16 takes code units: the buffer cannot move while decoding.
        buffer.resize(total);
        QChar* const start = buffer.data();
        QChar* out = start;
        for (std::size_t k = 0; k < n; ++k) {
            if (found[k] == nullptr) {
                texts[k].reset();
                continue;
            }
            // Returns the position after the last character written, which is where the next text
            // begins.
            QChar* const end = decoder.appendToBuffer(out, utf8[k]);
            texts[k] = QStringView(out, end - out);
            out = end;
        }
        // The views point into buffer, which the next record overwrites, so visit must copy what
        // it wants to keep.
        visit(i, texts, count);
    }
    return true;
}

// A missing element and a missing attribute look the same to the caller: both give no value.
std::optional<QString> CGoXML::ReadAttribute(const QString& strQueryString, const QString& strAttributeName) const
{
    const xmlNode* node = d->select(strQueryString);
    if (node == nullptr) {
        return std::nullopt;
    }
    // The temporary UTF-8 array lives until the end of this statement, long enough for the lookup.
    const xmlAttr* attr = XmlTree::findAttribute(node, view(strAttributeName.toUtf8()));
    if (attr == nullptr) {
        return std::nullopt;
    }
    return XmlTree::textContent(reinterpret_cast<const xmlNode*>(attr));
}

// Deleting the root element is possible and leaves a document without one, in which queries find
// nothing and Save() refuses to write.
bool CGoXML::DeleteNode(const QString& strQueryString)
{
    xmlNode* node = d->select(strQueryString);
    if (node == nullptr) {
        return false;
    }
    // The index is told while the node is still in its place; after that it is unlinked before
    // being freed, as xmlFreeNode() does not detach it from its neighbours.
    d->selector.index().removing(node);
    xmlUnlinkNode(node);
    xmlFreeNode(node);
    return true;
}

// Replaces everything inside the element, child elements included, with the value as text. A value
// that cannot be stored changes nothing.
bool CGoXML::WriteNode(const QString& strQueryString, const QString& vntNewNodeValue)
{
    xmlNode* node = d->select(strQueryString);
    const std::optional<QByteArray> value = node != nullptr ? XmlTree::storableValue(vntNewNodeValue) : std::nullopt;
    if (!value) {
        return false;
    }
    // The index has to hear of the child elements before setText() frees them; plain text needs no
    // notice.
    if (XmlTree::hasElementChild(node)) {
        d->selector.index().childrenRemoving(node);
    }
    setText(node, *value);
    return true;
}

bool CGoXML::WriteAttribute(const QString& strQueryString,
                            const QString& strAttributeName,
                            const QString& vntNewAttributeValue)
{
    xmlNode* node = d->select(strQueryString);
    return node != nullptr && setAttribute(node, strAttributeName, vntNewAttributeValue);
}

// An empty element gains a CDATA section, a lone section has its content replaced, and any other
// lone child is removed first.
bool CGoXML::WriteCDataSection(const QString& strQueryString, const QString& vntNewCDataValue)
{
    xmlNode* node = d->select(strQueryString);
    const std::optional<QByteArray> storable =
        node != nullptr ? XmlTree::storableValue(vntNewCDataValue) : std::nullopt;
    if (!storable) {
        return false;
    }
    const QByteArray& value = *storable;
    xmlNode* only = node->children;
    if (only != nullptr) {
        if (only->next != nullptr) {
            return false; // two or more children: left as they are
        }
        if (only->type == XML_CDATA_SECTION_NODE) {
            xmlNodeSetContentLen(only, xml(value), static_cast<int>(value.size()));
            return true;
        }
        if (only->type == XML_ELEMENT_NODE) {
            d->selector.index().childrenRemoving(node);
        }
        removeChildren(node);
    }
    xmlAddChild(node, xmlNewCDataBlock(node->doc, xml(value), static_cast<int>(value.size())));
    return true;
}

// Adds a new element, with an optional value and attribute, as a last child. With relationship 0
// it goes to the end of the match's parent, not right beside the match; with 1 it goes inside the
// match. Any other number leaves parent null and fails.
bool CGoXML::InsertNode(const QString& strQueryString,
                        const QString& strNewNodeName,
                        const std::optional<QString>& vntNewNodeValue,
                        const QString& strNewAttributeName,
                        const std::optional<QString>& vntNewAttributeValue,
                        int norRelationship)
{
    xmlNode* match = d->select(strQueryString);
    if (match == nullptr) {
        return false;
    }
    xmlNode* parent = nullptr;
    if (norRelationship == 0) {
        parent = match->parent;
    } else if (norRelationship == 1) {
        parent = match;
    }
    const QByteArray name = strNewNodeName.toUtf8();
    // A missing value counts as an empty one and gives an element without text, while a value that
    // cannot be stored fails the call.
    const std::optional<QByteArray> value =
        vntNewNodeValue ? XmlTree::storableValue(*vntNewNodeValue) : std::optional<QByteArray>(QByteArray());
    // The name, the value and the parent are all checked before the element is created, so a
    // refusal leaves nothing to free.
    if (!XmlTree::isXmlName(view(name)) || !value) {
        return false;
    }
    // A document holds one root element: nothing is added beside it. Nor is anything nested
    // deeper than a document may be to open again.
    if (parent == nullptr || parent->type == XML_DOCUMENT_NODE || XmlTree::depth(parent) >= XmlTree::MaxDepth) {
        return false;
    }
    xmlNode* element = xmlNewDocNode(d->doc.get(), nullptr, xml(name), nullptr);
    if (element == nullptr) {
        return false;
    }
    setText(element, *value);
    xmlAddChild(parent, element);
    // The index is told after the element is attached, the reverse of the order used for removal.
    d->selector.index().appended(parent, element);
    // Only the value's presence counts: a value with no valid name fails, the element staying.
    return !vntNewAttributeValue || setAttribute(element, strNewAttributeName, *vntNewAttributeValue);
}

// Collects the markup of child elements whose names are not in known. Each result is paired with
// the position of its parent among the matches, and parents without such children are left out.
// With a and b known, the children a, x, b yield just the markup of x.
std::vector<std::pair<std::size_t, QStringList>> CGoXML::ForeignChildrenXML(const QString& strQueryString,
                                                                            const QStringList& known) const
{
    std::vector<std::pair<std::size_t, QStringList>> found;
    if (d->root() == nullptr || !d->path.parse(strQueryString)) {
        return found;
    }
    std::vector<QByteArray> names;
    for (const QString& name : known) {
        names.push_back(name.toUtf8());
    }
    std::vector<xmlNode*> parents;
    d->selector.all(d->doc.get(), d->path, parents);
    for (std::size_t i = 0; i < parents.size(); ++i) {
        QStringList markup;
        // Children mostly come in the order known lists them: the next name is tried first.
        std::size_t next = 0;
        for (xmlNode* c = parents[i]->children; c != nullptr; c = c->next) {
            if (c->type != XML_ELEMENT_NODE) {
                continue;
            }
            // Moves on only when the expected name matches. A repeated or misplaced child fails
            // this test and is looked up in the whole list below.
            if (next < names.size() && XmlTree::nameIs(c, view(names[next]))) {
                ++next;
                continue;
            }
            const bool listed = std::any_of(
                names.begin(), names.end(), [c](const QByteArray& name) { return XmlTree::nameIs(c, view(name)); });
            if (!listed) {
                markup.append(XmlSerializer::nodeMarkup(c));
            }
        }
        if (!markup.isEmpty()) {
            found.emplace_back(i, std::move(markup));
        }
    }
    return found;
}

// Parses the markup as a document of its own and adds a copy of its root as the last child of the
// first match. Markup that is not well formed, or that declares a document type, is refused and
// changes nothing.
bool CGoXML::AppendElementXML(const QString& strQueryString, const QString& markup)
{
    xmlNode* parent = d->select(strQueryString);
    if (parent == nullptr || XmlTree::depth(parent) >= XmlTree::MaxDepth) {
        return false;
    }
    const QByteArray bytes = markup.toUtf8();
    // No network, no DTD: the markup is one element read out of a document, nothing more is fetched for it.
    const XmlDocument fragment(
        xmlReadMemory(bytes.constData(), static_cast<int>(bytes.size()), nullptr, "UTF-8", XML_PARSE_NONET));
    // An element's markup declares no document type.
    xmlNode* source =
        fragment != nullptr && fragment->intSubset == nullptr ? xmlDocGetRootElement(fragment.get()) : nullptr;
    if (source == nullptr) {
        return false;
    }
    // A deep copy made for this document: the fragment frees its own tree on return, so its nodes
    // cannot simply be moved over.
    xmlNode* element = xmlDocCopyNode(source, d->doc.get(), 1);
    if (element == nullptr) {
        return false;
    }
    xmlAddChild(parent, element);
    d->selector.index().appended(parent, element);
    return true;
}

// A missing attribute still counts as success; false means that the element was not found.
bool CGoXML::DeleteAttribute(const QString& strQueryString, const QString& strAttributeName)
{
    xmlNode* node = d->select(strQueryString);
    if (node == nullptr) {
        return false;
    }
    if (xmlAttr* attr = XmlTree::findAttribute(node, view(strAttributeName.toUtf8()))) {
        xmlRemoveProp(attr);
    }
    return true;
}

// Checks that the current markup would load again with the chosen parser. The tree it produces is
// thrown away and the document stays as it is.
bool CGoXML::Reparse() const
{
    if (d->doc == nullptr) {
        return false;
    }
    std::unique_ptr<XmlParser> parser = d->createParserObject(QStringLiteral("DOMDocument"));
    return parser != nullptr && parser->loadString(XML()) != nullptr;
}

QString CGoXML::StorableText(const QString& text)
{
    return XmlTree::withoutNonXmlCharacters(text);
}

bool CGoXML::Save(const QString& strFileName)
{
    // A document without its root element would not open again.
    if (d->root() == nullptr) {
        return false;
    }
    // On every early or failed return this object's destructor removes the temporary file, and the
    // file on disk keeps its old content.
    AtomicFile file(strFileName);
    if (!file.open()) {
        return false;
    }
    // The serializer hands over the text piece by piece, and commit() is reached only when every
    // piece was written.
    const bool written = XmlSerializer::writeDocument(
        d->doc.get(), [&](const char* data, std::size_t size) { return file.write(data, size); });
    return written && file.commit();
}
