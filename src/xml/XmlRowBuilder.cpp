#include "XmlRowBuilder.h"

#include "CGoXML.h"
#include "XmlDocument.h"

#include <libxml/dict.h>

#include <climits>
#include <cstddef>
#include <cstring>
#include <vector>

namespace {

// Texts shorter than this fit, with their terminating NUL, in a text node's unused properties and nsDef pointers.
constexpr qsizetype kCompactBytes = offsetof(xmlNode, psvi) - offsetof(xmlNode, properties);
static_assert(offsetof(xmlNode, nsDef) == offsetof(xmlNode, properties) + sizeof(void*));

} // namespace

struct XmlRowBuilder::Impl
{
    XmlDocument doc;
    xmlNode* root = nullptr;
    xmlNode* row = nullptr;
    // The names, interned once in the document's dictionary as a parser interns them.
    const xmlChar* rowName = nullptr;
    std::vector<const xmlChar*> fieldNames;
    bool failed = false;

    const xmlChar* intern(const QString& name)
    {
        const QByteArray utf8 = name.toUtf8();
        return xmlDictLookup(doc->dict, reinterpret_cast<const xmlChar*>(utf8.constData()), static_cast<int>(utf8.size()));
    }

    xmlNode* element(xmlNode* parent, const xmlChar* name)
    {
        xmlNode* node = name != nullptr ? xmlNewDocNodeEatName(doc.get(), nullptr, const_cast<xmlChar*>(name), nullptr)
                                        : nullptr;
        if (node == nullptr || (parent != nullptr && xmlAddChild(parent, node) == nullptr)) {
            failed = true;
            return nullptr;
        }
        return node;
    }
};

XmlRowBuilder::XmlRowBuilder(const QString& root, const QString& row, const QStringList& fields)
    : d(std::make_unique<Impl>())
{
    d->doc.reset(xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0")));
    if (d->doc == nullptr || (d->doc->dict = xmlDictCreate()) == nullptr) {
        d->failed = true;
        return;
    }
    // With its declaration, as a parsed "<?xml version="1.0" encoding="UTF-8"?>" has it (-1 would mean none).
    d->doc->standalone = -2;
    d->doc->encoding = xmlStrdup(reinterpret_cast<const xmlChar*>("UTF-8"));
    d->rowName = d->intern(row);
    for (const QString& field : fields) {
        d->fieldNames.push_back(d->intern(field));
    }
    d->root = d->element(nullptr, d->intern(root));
    if (d->root != nullptr) {
        xmlDocSetRootElement(d->doc.get(), d->root);
    }
}

XmlRowBuilder::~XmlRowBuilder() = default;

void XmlRowBuilder::addRow()
{
    d->row = d->failed ? nullptr : d->element(d->root, d->rowName);
}

void XmlRowBuilder::addField(int k, const char* utf8, qsizetype length)
{
    if (d->row == nullptr || k < 0 || static_cast<std::size_t>(k) >= d->fieldNames.size() || length > INT_MAX) {
        return;
    }
    xmlNode* field = d->element(d->row, d->fieldNames[static_cast<std::size_t>(k)]);
    if (field == nullptr || length == 0) {
        return;
    }
    // A short text is kept inside its node, in the place a text node leaves unused, as libxml2's parser does with
    // XML_PARSE_COMPACT (its free and set functions know that form): one allocation fewer per field, for most.
    const bool compact = length < kCompactBytes;
    xmlNode* text = xmlNewDocTextLen(
        d->doc.get(), compact ? nullptr : reinterpret_cast<const xmlChar*>(utf8), static_cast<int>(length));
    if (text != nullptr && compact) {
        auto* inside = reinterpret_cast<xmlChar*>(&text->properties);
        std::memcpy(inside, utf8, static_cast<std::size_t>(length));
        inside[length] = 0;
        text->content = inside;
    }
    if (text == nullptr || xmlAddChild(field, text) == nullptr) {
        xmlFreeNode(text);
        d->failed = true;
    }
}

bool XmlRowBuilder::finish(CGoXML& doc)
{
    const bool built = !d->failed && d->root != nullptr;
    doc.adoptDocument(built ? d->doc.release() : nullptr);
    d = std::make_unique<Impl>();
    d->failed = true;
    return built;
}
