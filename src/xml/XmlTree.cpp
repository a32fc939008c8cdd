/*
 * Helpers over libxml2 nodes: reading text, comparing names, checking text and names before they
 * enter a document, and measuring entity expansion. appendText() and ExpansionCounter both run on
 * walk(), which keeps its own stack and lets a visitor choose the list to descend into, be it an
 * element's children or an entity's replacement nodes. Entity references stay as nodes in the
 * tree, so whoever needs their text must look the entity up through entityOf(). Names are compared
 * as written, prefix included, and not by namespace URI.
 */
#include "XmlTree.h"

#include <libxml/entities.h>

#include <cstring>
#include <unordered_map>
#include <vector>

namespace XmlTree {

namespace {

// Deeper nesting than libxml2 itself parses (256 elements, 40 entity levels) is not followed.
constexpr std::size_t MaxWalkDepth = 1024;

// Null when the node belongs to no document or the entity is not declared there; callers test for
// it.
const xmlEntity* entityOf(const xmlNode* ref)
{
    return ref->doc != nullptr ? xmlGetDocEntity(ref->doc, ref->name) : nullptr;
}

const char* str(const xmlChar* s)
{
    return reinterpret_cast<const char*>(s);
}

// Walks a node list and its descendants in document order, calling visit(node) on every node;
// visit returns the children list to descend into (null to skip it).
template <typename Visit> void walk(const xmlNode* first, Visit&& visit)
{
    std::vector<const xmlNode*> resume; // where to go on once a child list ends
    const xmlNode* node = first;
    for (;;) {
        // A loop rather than a single test, because the stored place may itself be null when the
        // parent was the last sibling.
        while (node == nullptr) {
            if (resume.empty()) {
                return;
            }
            node = resume.back();
            resume.pop_back();
        }
        const xmlNode* down = visit(node);
        // At the depth limit the children are skipped and the walk goes on with the next sibling,
        // so text below that level is left out.
        if (down != nullptr && resume.size() < MaxWalkDepth) {
            resume.push_back(node->next);
            node = down;
        } else {
            node = node->next;
        }
    }
}

// Works out how large a document's entity references would become, without building the expanded
// text. entitySize() and listSize() call each other, and m_sizes keeps each entity's result, so
// repeated references cost one lookup. With a 10 long, b holding ten references to a and c ten to
// b, the sizes are 10, 100 and 1000, each computed once. Sizes are UTF-8 bytes, as strlen counts
// them. The value limit + 1 stands for "too big", so the limit must be well below the largest
// size_t.
class ExpansionCounter
{
public:
    explicit ExpansionCounter(std::size_t limit)
        : m_limit(limit)
    {}

    // Characters the replacement text of ent stands for, nested references expanded.
    std::size_t entitySize(const xmlEntity* ent, int depth)
    {
        if (ent->etype == XML_INTERNAL_PREDEFINED_ENTITY) {
            return ent->content != nullptr ? std::strlen(str(ent->content)) : 0;
        }
        if (ent->etype != XML_INTERNAL_GENERAL_ENTITY) {
            return 0; // external entities are never loaded
        }
        // Bounds the recursion through nested entities; a deeper chain counts as too big.
        if (depth > 64) {
            return m_limit + 1;
        }
        // The entry goes in before the children are measured. If a refers to b and b back to a,
        // the inner lookup finds this provisional value and ends the recursion.
        auto [it, inserted] = m_sizes.try_emplace(ent, m_limit + 1); // a reference loop counts as too big
        if (!inserted) {
            return it->second;
        }
        // Inside an entity plain text counts as well, as all of it is inserted at each reference.
        // where is null so that the reported node is one in the document, not one within an
        // entity.
        const std::size_t size = listSize(ent->children, depth + 1, false, nullptr);
        // Looked up again instead of written through it, because nested entities may have been
        // inserted meanwhile and a rehash invalidates iterators.
        m_sizes[ent] = size;
        return size;
    }

    // Characters of a node list and its descendants: every reference's replacement text, plus the
    // plain text unless refsOnly. Attribute values of elements count too.
    std::size_t listSize(const xmlNode* first, int depth, bool refsOnly, const xmlNode** where)
    {
        std::size_t total = 0;
        auto add = [&](std::size_t n, const xmlNode* at) {
            // Adds with a ceiling. With a limit of 100, a total of 90 plus 20 becomes 101 and
            // stays there. Testing n first keeps an oversized n out of the sum.
            total = (n > m_limit || total + n > m_limit) ? m_limit + 1 : total + n;
            if (total > m_limit && where != nullptr && *where == nullptr) {
                *where = at;
            }
        };
        walk(first, [&](const xmlNode* node) -> const xmlNode* {
            // Past the limit the remaining siblings are still stepped over, but nothing more is
            // measured or descended into.
            if (total > m_limit) {
                return nullptr;
            }
            switch (node->type) {
            case XML_TEXT_NODE:
            case XML_CDATA_SECTION_NODE:
                if (!refsOnly && node->content != nullptr) {
                    add(std::strlen(str(node->content)), node);
                }
                return nullptr;
            case XML_ENTITY_REF_NODE:
                if (const xmlEntity* ent = entityOf(node)) {
                    add(entitySize(ent, depth), node);
                }
                return nullptr;
            case XML_ELEMENT_NODE:
                for (const xmlAttr* a = node->properties; a != nullptr; a = a->next) {
                    // where is passed on, so a value that exceeds the limit alone reports the node
                    // inside the attribute. If only the running sum exceeds it, the element is
                    // reported.
                    add(listSize(a->children, depth, refsOnly, where), node);
                }
                return node->children;
            default:
                return nullptr;
            }
        });
        return total;
    }

private:
    std::size_t m_limit;
    std::unordered_map<const xmlEntity*, std::size_t> m_sizes;
};

} // namespace

void appendText(const xmlNode* first, std::string& out)
{
    // Replacement nodes of an internal entity are walked as if they stood in place of the
    // reference. Predefined entities such as &amp; have their character in content instead.
    // Comments and processing instructions add nothing.
    walk(first, [&](const xmlNode* node) -> const xmlNode* {
        switch (node->type) {
        case XML_TEXT_NODE:
        case XML_CDATA_SECTION_NODE:
            if (node->content != nullptr) {
                out += str(node->content);
            }
            return nullptr;
        case XML_ELEMENT_NODE:
            return node->children;
        case XML_ENTITY_REF_NODE:
            if (const xmlEntity* ent = entityOf(node)) {
                if (ent->etype == XML_INTERNAL_GENERAL_ENTITY) {
                    return ent->children;
                }
                if (ent->etype == XML_INTERNAL_PREDEFINED_ENTITY && ent->content != nullptr) {
                    out += str(ent->content);
                }
            }
            return nullptr;
        default:
            return nullptr;
        }
    });
}

QString textContent(const xmlNode* node)
{
    const xmlNode* first = node->children;
    if (first == nullptr) {
        return QString(QLatin1String(""));
    }
    // An only child that is text, the usual shape of a field, is decoded straight from the node
    // without the copy through std::string.
    if (first == node->last && first->type == XML_TEXT_NODE) {
        return QString::fromUtf8(str(first->content));
    }
    std::string text;
    appendText(first, text);
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

namespace {

// True when the NUL-terminated s begins with text; *rest gets what follows it.
bool startsWith(const char* s, std::string_view text, const char** rest)
{
    for (char c : text) {
        if (*s != c) { // also stops at the terminator, which no name holds
            return false;
        }
        ++s;
    }
    *rest = s;
    return true;
}

} // namespace

bool nameIs(const xmlNode* node, std::string_view qname)
{
    // Called for every sibling a path step walks: compare in place, without measuring the names.
    const char* rest = nullptr;
    // A prefixed node needs the same prefix in qname: x:a matches "x:a" but not "a". The test for
    // the terminator after each part stops "Row" from matching an element named Rows.
    if (node->ns != nullptr && node->ns->prefix != nullptr) {
        const std::size_t colon = qname.find(':');
        if (colon == std::string_view::npos || !startsWith(str(node->ns->prefix), qname.substr(0, colon), &rest) ||
            *rest != '\0') {
            return false;
        }
        qname.remove_prefix(colon + 1);
    }
    return startsWith(str(node->name), qname, &rest) && *rest == '\0';
}

std::string qualifiedName(const xmlNode* node)
{
    std::string name;
    if (node->ns != nullptr && node->ns->prefix != nullptr) {
        name += str(node->ns->prefix);
        name += ':';
    }
    name += str(node->name);
    return name;
}

xmlAttr* findAttribute(const xmlNode* element, std::string_view qname)
{
    for (xmlAttr* a = element->properties; a != nullptr; a = a->next) {
        // The cast works because xmlAttr and xmlNode share their leading fields up to ns, and
        // nameIs() reads just name and ns. A helper that reads later fields, such as content,
        // could not be used this way.
        if (nameIs(reinterpret_cast<const xmlNode*>(a), qname)) {
            return a;
        }
    }
    return nullptr;
}

bool hasElementChild(const xmlNode* node)
{
    for (const xmlNode* c = node->children; c != nullptr; c = c->next) {
        if (c->type == XML_ELEMENT_NODE) {
            return true;
        }
    }
    return false;
}

// Accepts the characters XML 1.0 allows, judged on UTF-16 units; empty text passes. The first
// range test settles nearly all ordinary text.
bool isXmlText(const QString& text)
{
    const QChar* p = text.constData();
    const QChar* end = p + text.size();
    for (; p != end; ++p) {
        const char16_t c = p->unicode();
        if (c >= 0x20 && c < 0xD800) {
            continue;
        }
        if (c == 0x9 || c == 0xA || c == 0xD || (c >= 0xE000 && c <= 0xFFFD)) {
            continue;
        }
        // Characters above U+FFFF count as a pair: U+1F600 is D83D DE00 and passes, while either
        // half alone fails. The test against end keeps the look ahead inside the text.
        if (QChar::isHighSurrogate(c) && p + 1 != end && (p + 1)->isLowSurrogate()) {
            ++p;
            continue;
        }
        return false;
    }
    return true;
}

QString withoutNonXmlCharacters(const QString& text)
{
    if (isXmlText(text)) {
        return text;
    }
    QString kept;
    kept.reserve(text.size());
    const QChar* p = text.constData();
    const QChar* end = p + text.size();
    for (; p != end; ++p) {
        const char16_t c = p->unicode();
        // Pairs are tested first and copied whole, since each half would be dropped alone. "a",
        // U+0001, "b" becomes "ab".
        if (QChar::isHighSurrogate(c) && p + 1 != end && (p + 1)->isLowSurrogate()) {
            kept.append(*p).append(*(p + 1));
            ++p;
        } else if (!QChar::isSurrogate(c) && isXmlText(QString(*p))) {
            kept.append(*p);
        }
    }
    return kept;
}

std::optional<QByteArray> storableValue(const QString& text)
{
    // UTF-8 needs at least one byte for each UTF-16 unit, so a text with too many units is turned
    // down before any conversion. The second test catches texts that grow, as "é" does from one
    // unit to two bytes.
    if (text.size() > MaxValueBytes || !isXmlText(text)) {
        return std::nullopt;
    }
    QByteArray utf8 = text.toUtf8();
    if (utf8.size() > MaxValueBytes) {
        return std::nullopt;
    }
    return utf8;
}

// The root element has depth 1 and its children 2; null and the document itself give 0. In a
// detached subtree the count ends at its topmost node.
int depth(const xmlNode* node)
{
    int d = 0;
    for (; node != nullptr && node->type != XML_DOCUMENT_NODE; node = node->parent) {
        ++d;
    }
    return d;
}

bool isXmlName(std::string_view name)
{
    if (name.empty() || name.size() > MaxNameBytes) {
        return false;
    }
    bool ascii = true;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (c >= 0x80) {
            ascii = false;
            break;
        }
        const bool start = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':';
        const bool other = (c >= '0' && c <= '9') || c == '-' || c == '.';
        // Digits, '-' and '.' may not come first: "row-1" passes and "1row" fails. The colon
        // counts as an ordinary name character.
        if (!start && (i == 0 || !other)) {
            return false;
        }
    }
    if (ascii) {
        return true;
    }
    const std::string copy(name); // libxml2 wants it NUL-terminated
    // xmlValidateName stops at the first NUL and would judge only the part before it.
    if (copy.find('\0') != std::string::npos) {
        return false;
    }
    // Only names with a non-ASCII byte get here; the whole name is checked again, and 0 means
    // valid.
    return xmlValidateName(reinterpret_cast<const xmlChar*>(copy.c_str()), 0) == 0;
}

// Returns the total size of all references in the document's content and attributes, or limit + 1
// once it exceeds limit. In that case *where is the node at which the limit was passed; otherwise
// it is null. where itself must not be null.
std::size_t entityExpansion(const xmlDoc* doc, std::size_t limit, const xmlNode** where)
{
    *where = nullptr;
    if (doc->intSubset == nullptr && doc->extSubset == nullptr) {
        return 0; // without declarations a document cannot hold entity references
    }
    ExpansionCounter counter(limit);
    // refsOnly leaves the document's own text out, so a large document without references measures
    // 0.
    return counter.listSize(doc->children, 0, true, where);
}

} // namespace XmlTree
